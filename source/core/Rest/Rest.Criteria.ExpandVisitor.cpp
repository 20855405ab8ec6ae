/*
 * Handles $expand items, each of which must be a member path. One visitor adds eager fetch aliases
 * so that single-valued associations load in the same query; the other gathers the properties the
 * JSON writer should expand.
 */
#include "Rest.Criteria.ExpandVisitor.h"

#include "Rest.Query.Exceptions.h"

namespace Rest {

void TQueryExpandItemVisitor::Unhandled(const TQueryExpression& node) {
    throw EQueryUnsupportedExpand(node.ClassName());
}

void TQueryAliasExpandVisitor::Member(const TMemberExpression& node) {
    std::string alias;
    // Each call passes the previous step's alias and keeps the one returned, so for A/B, B is
    // joined under A's alias.
    const auto step = [&](const TRestNavigationProperty& navProp) {
        if (navProp.IsList()) return false;
        alias = FAliases.AddOrSet(alias, OrmMemberName(navProp), Orm::TFetchMode::Eager, navProp);
        return true;
    };
    for (const TRestNavigationProperty* navProp : node.NavProps()) {
        if (!step(*navProp)) return;
    }
    if (const auto* last = dynamic_cast<const TRestNavigationProperty*>(&node.FinalProp())) step(*last);
}

void TQueryExpandVisitor::Member(const TMemberExpression& node) {
    const TRestProperty& last = node.FinalProp();
    const auto* simple = dynamic_cast<const TRestSimpleProperty*>(&last);
    // A path ending in a plain value is refused; the set also merges items repeated across paths.
    if (simple != nullptr && simple->GetTypeKind() != TXTypeKind::xtStream) throw EQueryInvalidExpand(last.Name());
    FExpandProps.insert(node.NavProps().begin(), node.NavProps().end());
    FExpandProps.insert(&last);
}

}  // namespace Rest
