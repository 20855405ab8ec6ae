#pragma once

#include <unordered_set>

#include "Rest.Criteria.AliasVisitor.h"
#include "Rest.Query.Expression.h"

namespace Rest {

// Base of the visitors of $expand items: an item must be a property path.
class TQueryExpandItemVisitor : public TQueryVisitor {
protected:
    void Unhandled(const TQueryExpression& node) override;
};

// Makes the criteria load the single-valued associations an item names in the same query:
// each step gets an eager alias (upgrading one a filter made); a step into a list ends it.
class TQueryAliasExpandVisitor : public TQueryExpandItemVisitor {
public:
    explicit TQueryAliasExpandVisitor(TQueryAliases& aliases) : FAliases(aliases) {}
    void Member(const TMemberExpression& node) override;

private:
    TQueryAliases& FAliases;
};

// Collects the properties the items name, for the writer to expand: every navigation
// property along each path, and its last property, which must be one that can be expanded
// (a navigation or a stream property).
class TQueryExpandVisitor : public TQueryExpandItemVisitor {
public:
    void Member(const TMemberExpression& node) override;
    const std::unordered_set<const TRestProperty*>& ExpandProps() const { return FExpandProps; }

private:
    std::unordered_set<const TRestProperty*> FExpandProps;
};

}  // namespace Rest
