/*
 * Rewrites a parsed query filter into a copy whose property paths are resolved to mapped member
 * names and association aliases. The visitor walks the tree on its stack base and copies literals
 * and operators unchanged. For each member path, it registers every navigation step in
 * TQueryAliases. AddOrSet reuses the alias of a path seen before in any letter case. Aliases are
 * numbered in visiting order, so the first path met is a1.
 */
#include "Rest.Criteria.AliasVisitor.h"

#include "Base.Text.h"

namespace Rest {

std::string OrmMemberName(const TRestProperty& prop) {
    const Orm::TRttiOptimization* member = prop.MemberInfo();
    // Without mapping information the property's own name is used.
    return member != nullptr ? member->MemberName() : prop.Name();
}

std::string TQueryAliasInfo::FullPath() const {
    // The queried entity's own members have an empty alias, so their path is the bare member name.
    return FPathAlias.empty() ? FPathMember : FPathAlias + "." + FPathMember;
}

std::string TQueryAliases::AddOrSet(std::string_view pathAlias, std::string_view pathMember, Orm::TFetchMode fetchMode,
                                    const TRestNavigationProperty& navProp) {
    TQueryAliasInfo wanted{std::string(pathAlias), std::string(pathMember), {}, fetchMode, &navProp};
    const std::string fullPath = wanted.FullPath();
    for (TQueryAliasInfo& info : FItems) {
        // A path met before keeps its alias and takes the latest fetch mode and navigation
        // property.
        if (Base::SameText(info.FullPath(), fullPath)) {
            info.FFetchMode = fetchMode;
            info.FNavProp = &navProp;
            return info.FAlias;
        }
    }
    // New aliases count from one: with two paths recorded, the next is "a3".
    wanted.FAlias = "a" + std::to_string(FItems.size() + 1);
    return FItems.emplace_back(std::move(wanted)).FAlias;
}

template <class T>
void TQueryAliasVisitor::CopyBinary(const TBinaryExpression& node) {
    // Left is translated before right, so paths on the left get the lower alias numbers.
    TQueryExpressionPtr left = Translate(node.Left());
    TQueryExpressionPtr right = Translate(node.Right());
    Push(std::make_unique<T>(node.Oper(), std::move(left), std::move(right)));
}

template <class T>
void TQueryAliasVisitor::CopyLiteral(const T& node) {
    Push(std::make_unique<T>(node.Value()));
}

template <class T>
void TQueryAliasVisitor::CopyUnary(const TUnaryExpression& node) {
    Push(std::make_unique<T>(node.Oper(), Translate(node.Expression())));
}

void TQueryAliasVisitor::NullLiteral(const TNullLiteralExpression&) {
    Push(std::make_unique<TNullLiteralExpression>());
}

void TQueryAliasVisitor::StringLiteral(const TStringLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::DateTimeLiteral(const TDateTimeLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::GuidLiteral(const TGuidLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::DoubleLiteral(const TDoubleLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::IntegerLiteral(const TIntegerLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::Int64Literal(const TInt64LiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::BooleanLiteral(const TBooleanLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::EnumerationLiteral(const TEnumerationLiteralExpression& node) { CopyLiteral(node); }

void TQueryAliasVisitor::Logical(const TLogicalExpression& node) { CopyBinary<TLogicalExpression>(node); }

void TQueryAliasVisitor::Comparison(const TComparisonExpression& node) { CopyBinary<TComparisonExpression>(node); }

void TQueryAliasVisitor::Arithmetic(const TArithmeticExpression& node) { CopyBinary<TArithmeticExpression>(node); }

void TQueryAliasVisitor::ArithmeticUnary(const TArithmeticUnaryExpression& node) {
    CopyUnary<TArithmeticUnaryExpression>(node);
}

void TQueryAliasVisitor::BooleanUnary(const TBooleanUnaryExpression& node) { CopyUnary<TBooleanUnaryExpression>(node); }

void TQueryAliasVisitor::Parenthesis(const TParenthesisExpression& node) {
    Push(std::make_unique<TParenthesisExpression>(Translate(node.Expression())));
}

void TQueryAliasVisitor::Member(const TMemberExpression& node) {
    std::string alias;
    // Each step's alias becomes the path alias of the next. For Customer then Country, "Customer"
    // gets a1 and "a1.Country" gets a2, and the final property is resolved under a2. With no
    // navigation steps the alias stays empty.
    for (const TRestNavigationProperty* navProp : node.NavProps()) {
        alias = FAliases.AddOrSet(alias, OrmMemberName(*navProp), Orm::TFetchMode::Default, *navProp);
    }
    Push(std::make_unique<TResolvedMemberExpression>(alias, OrmMemberName(node.FinalProp()), node.FinalProp()));
}

void TQueryAliasVisitor::MethodCall(const TMethodCallExpression& node) {
    std::vector<TQueryExpressionPtr> arguments;
    // Arguments are translated in order, so alias numbering follows their position.
    for (const TQueryExpressionPtr& argument : node.Arguments()) arguments.push_back(Translate(*argument));
    Push(std::make_unique<TMethodCallExpression>(node.Method(), std::move(arguments), node.Position()));
}

void TQueryAliasVisitor::ResolvedMember(const TResolvedMemberExpression& node) {
    // An already resolved member is copied as it is, without recording an alias.
    Push(std::make_unique<TResolvedMemberExpression>(node.Alias(), node.Member(), node.Prop()));
}

}  // namespace Rest
