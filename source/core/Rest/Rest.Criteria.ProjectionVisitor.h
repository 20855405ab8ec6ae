#pragma once

#include <memory>

#include "Orm.Criteria.Projections.h"
#include "Rest.Query.Expression.h"

namespace Rest {

// Translates a value of a condition or an ordering into a projection: a member of the
// mapping, a constant sent as a statement parameter, NULL, or a function of the SQL
// dialect. Anything else (arithmetic, negation, not, comparisons, logic) is refused.
class TQueryProjectionVisitor : public TStackQueryVisitor<std::unique_ptr<Orm::TSimpleProjection>> {
public:
    void NullLiteral(const TNullLiteralExpression& node) override;
    void StringLiteral(const TStringLiteralExpression& node) override;
    void DateTimeLiteral(const TDateTimeLiteralExpression& node) override;
    void GuidLiteral(const TGuidLiteralExpression& node) override;
    void DoubleLiteral(const TDoubleLiteralExpression& node) override;
    void IntegerLiteral(const TIntegerLiteralExpression& node) override;
    void Int64Literal(const TInt64LiteralExpression& node) override;
    void BooleanLiteral(const TBooleanLiteralExpression& node) override;
    void EnumerationLiteral(const TEnumerationLiteralExpression& node) override;
    void Parenthesis(const TParenthesisExpression& node) override;
    void MethodCall(const TMethodCallExpression& node) override;
    void ResolvedMember(const TResolvedMemberExpression& node) override;

    // The projections of a method call's arguments, in order.
    Orm::TSimpleProjections Arguments(const TMethodCallExpression& node);

protected:
    void Unhandled(const TQueryExpression& node) override;

private:
    void PushConstant(Base::TValue value);
};

}  // namespace Rest
