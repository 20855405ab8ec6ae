/*
 * Turns a parsed filter expression into an ORM criterion by visiting its nodes and pushing one
 * criterion per node onto the visitor's stack. Boolean structure (and, or, not, parentheses,
 * literals) is handled here and recurses through Translate. The operands of comparisons and the
 * arguments of boolean method calls go to the embedded projection visitor instead. Any node kind
 * without a handler reaches Unhandled and aborts the translation with an exception naming that
 * node's class.
 */
#include "Rest.Criteria.CriterionVisitor.h"

#include "Rest.Query.Exceptions.h"

namespace Rest {

using Orm::TExpression;
using Orm::TProjections;

namespace {

// Only eq and ne can test against null: "Name eq null" gives IS NULL on Name, and "null ne Name"
// gives IS NOT NULL on Name; lt, like and every other operator throw.
Orm::TCriterion NullTest(const TQueryOperator& oper, std::unique_ptr<Orm::TSimpleProjection> projection) {
    switch (oper.FOperatorType) {
        case TOperatorType::opEq: return TExpression::IsNull(std::move(projection));
        case TOperatorType::opNe: return TExpression::IsNotNull(std::move(projection));
        default: throw EQueryInvalidOperatorError(oper.FName);
    }
}

// A null literal is recognised by the projection type the projection visitor builds for it, not by
// the parse node.
bool IsNull(const Orm::TSimpleProjection& projection) {
    return dynamic_cast<const Orm::TNullProjection*>(&projection) != nullptr;
}

}  // namespace

// Constant truth: 0 = 0 holds for every row, 0 < 0 for none.
void TQueryCriterionVisitor::BooleanLiteral(const TBooleanLiteralExpression& node) {
    if (node.Value()) {
        Push(TExpression::Eq(TProjections::Literal(int64_t{0}), TProjections::Literal(int64_t{0})));
    } else {
        Push(TExpression::Lt(TProjections::Literal(int64_t{0}), TProjections::Literal(int64_t{0})));
    }
}

void TQueryCriterionVisitor::Logical(const TLogicalExpression& node) {
    const TOperatorType type = node.Oper().FOperatorType;
    // The operator is checked before either side is translated, so a bad operator fails without
    // visiting the operands.
    if (type != TOperatorType::opAnd && type != TOperatorType::opOr) {
        throw EQueryInvalidOperatorError(node.Oper().FName);
    }
    // Left is translated before right, each recursively through this visitor, so nested logic such
    // as (a or b) and c is built from the inside out.
    Orm::TCriterion left = Translate(node.Left());
    Orm::TCriterion right = Translate(node.Right());
    Push(type == TOperatorType::opAnd ? TExpression::And(std::move(left), std::move(right))
                                      : TExpression::Or(std::move(left), std::move(right)));
}

void TQueryCriterionVisitor::Comparison(const TComparisonExpression& node) {
    auto right = FProjectionVisitor.Translate(node.Right());
    auto left = FProjectionVisitor.Translate(node.Left());
    // When either side is the null literal, the comparison becomes a null test on the other side.
    // The left side is checked first, so null eq null tests the right-hand null projection.
    if (IsNull(*left)) return Push(NullTest(node.Oper(), std::move(right)));
    if (IsNull(*right)) return Push(NullTest(node.Oper(), std::move(left)));
    switch (node.Oper().FOperatorType) {
        case TOperatorType::opLt: return Push(TExpression::Lt(std::move(left), std::move(right)));
        case TOperatorType::opGt: return Push(TExpression::Gt(std::move(left), std::move(right)));
        case TOperatorType::opLe: return Push(TExpression::Le(std::move(left), std::move(right)));
        case TOperatorType::opGe: return Push(TExpression::Ge(std::move(left), std::move(right)));
        case TOperatorType::opEq: return Push(TExpression::Eq(std::move(left), std::move(right)));
        case TOperatorType::opNe: return Push(TExpression::Not(TExpression::Eq(std::move(left), std::move(right))));
        case TOperatorType::opLike: return Push(TExpression::Like(std::move(left), std::move(right)));
        // Firebird has no ILIKE: both sides in upper case compared with LIKE mean the same.
        case TOperatorType::opILike:
            return Push(TExpression::Like(TProjections::Upper(std::move(left)), TProjections::Upper(std::move(right))));
        default: throw EQueryInvalidOperatorError(node.Oper().FName);
    }
}

void TQueryCriterionVisitor::Parenthesis(const TParenthesisExpression& node) { Push(Translate(node.Expression())); }

void TQueryCriterionVisitor::MethodCall(const TMethodCallExpression& node) {
    const TQueryMethod& method = node.Method();
    // Only methods marked boolean can stand as a condition; any other method is rejected with the
    // call's position in the query.
    if (!method.FIsBoolean) throw EQueryNoBooleanMethodError(method.FSQLFunctionName, node.Position());
    // The arguments become projections in call order, so an argument may be a member, a constant,
    // null or another function, but not a comparison.
    Push(TExpression::SqlFunction(method.FSQLFunctionName, FProjectionVisitor.Arguments(node)));
}

void TQueryCriterionVisitor::BooleanUnary(const TBooleanUnaryExpression& node) {
    Push(TExpression::Not(Translate(node.Expression())));
}

// Reached by every node kind this visitor does not override.
void TQueryCriterionVisitor::Unhandled(const TQueryExpression& node) {
    throw EQueryUnsupportedCondition(node.ClassName());
}

}  // namespace Rest
