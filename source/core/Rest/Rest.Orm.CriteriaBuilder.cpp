/*
 * Turns one request's solved query options into Orm criteria. Each filter and ordering expression
 * goes first through the alias visitor, which maps property paths to association aliases, then
 * through the criterion or projection visitor; expansions add aliases to the same alias list.
 * Results wait in the builder's lists until every option has been translated, then aliases,
 * conditions, orders and paging go to the criteria in that order.
 */
#include "Rest.Orm.CriteriaBuilder.h"

namespace Rest {

TRestCriteriaBuilder::TRestCriteriaBuilder(const TRestQueryInfo& queryInfo)
    : FQueryInfo(queryInfo), FExpandVisitor(FAliasVisitor.Aliases()) {}

void TRestCriteriaBuilder::UpdateCriteria(Orm::TCriteria& criteria) {
    // An empty query returns before the Solved check, so it never needs parsing.
    if (FQueryInfo.IsEmpty()) return;
    if (!FQueryInfo.Solved()) throw EQueryInternalError("Query options applied before they were parsed");
    for (const TQueryExpressionPtr& filter : FQueryInfo.Filters()) {
        FCriterionList.push_back(FCriterionVisitor.Translate(*FAliasVisitor.Translate(*filter)));
    }
    for (const TQueryOrderInfo& order : FQueryInfo.Orders()) {
        auto projection = FProjectionVisitor.Translate(*FAliasVisitor.Translate(*order.FExpression));
        FOrderList.push_back(std::make_unique<Orm::TOrder>(std::move(projection), order.FAscending));
    }
    for (const TQueryExpandInfo& item : FQueryInfo.ExpandItems()) item.FExpression->Accept(FExpandVisitor);

    // Nothing reaches the criteria before every option has been translated.
    for (const TQueryAliasInfo& alias : FAliasVisitor.Aliases().Items()) {
        criteria.CreateAlias(alias.FullPath(), alias.FAlias, alias.FFetchMode);
    }
    for (Orm::TCriterion& condition : FCriterionList) criteria.Add(std::move(condition));
    // Cleared after the moves, so a later call does not add moved-from entries again.
    FCriterionList.clear();
    for (auto& order : FOrderList) criteria.AddOrder(std::move(order));
    FOrderList.clear();
    if (FQueryInfo.HasTop()) criteria.Take(FQueryInfo.Top());
    if (FQueryInfo.HasSkip()) criteria.Skip(FQueryInfo.Skip());
}

}  // namespace Rest
