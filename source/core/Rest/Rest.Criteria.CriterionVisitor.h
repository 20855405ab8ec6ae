#pragma once

#include "Orm.Criteria.Expression.h"
#include "Rest.Criteria.ProjectionVisitor.h"
#include "Rest.Query.Expression.h"

namespace Rest {

// Translates a filter into a condition of the criteria. Comparisons with null become
// IS NULL and IS NOT NULL; ne becomes not (a = b), so that a row where either side is NULL
// never matches it. A bare value or member is no condition and is refused.
class TQueryCriterionVisitor : public TStackQueryVisitor<Orm::TCriterion> {
public:
    void BooleanLiteral(const TBooleanLiteralExpression& node) override;
    void Logical(const TLogicalExpression& node) override;
    void Comparison(const TComparisonExpression& node) override;
    void Parenthesis(const TParenthesisExpression& node) override;
    void MethodCall(const TMethodCallExpression& node) override;
    void BooleanUnary(const TBooleanUnaryExpression& node) override;

protected:
    void Unhandled(const TQueryExpression& node) override;

private:
    TQueryProjectionVisitor FProjectionVisitor;
};

}  // namespace Rest
