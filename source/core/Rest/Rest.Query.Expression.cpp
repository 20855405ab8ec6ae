/*
 * Builds the operator table and the nodes of parsed query trees, and sends each node to its
 * visitor method. The operators sit in one static array ordered like TOperatorType, so
 * QueryOperator indexes it directly while FindQueryOperator scans it by name in any letter case.
 * Each compound node's constructor works out its depth from its children's depths, so every node
 * knows the height of its subtree without a walk. Accept on each concrete node calls the single
 * visitor method for its own class; TQueryVisitor and TStackQueryVisitor are built on that double
 * dispatch.
 */
#include "Rest.Query.Expression.h"

#include <algorithm>
#include <array>
#include <typeinfo>

#include "Base.Text.h"

namespace Rest {

namespace {

// The flags follow from the type's place in TOperatorType: opMul to opSub (1 to 5) are arithmetic,
// opLt to opNe plus like and ilike are relational, and and/or are logical. The ranges don't
// overlap, so each binary operator gets exactly one kind, and like and ilike become comparisons.
constexpr TQueryOperator Binary(const char* name, TOperatorPrecedence precedence, TOperatorType type) {
    using enum TOperatorType;
    const bool logical = type == opAnd || type == opOr;
    const bool arithmetic = type >= opMul && type <= opSub;
    const bool relational = (type >= opLt && type <= opNe) || type == opLike || type == opILike;
    return {name, precedence, type, true, logical, arithmetic, relational};
}

// In the order of TOperatorType, so that an operator is found by its type at once.
const std::array<TQueryOperator, 16>& Operators() {
    using enum TOperatorType;
    using P = TOperatorPrecedence;
    // Built once, on the first call. The entries must stay in the order of TOperatorType because
    // QueryOperator indexes by the enum value; a new enum value without its entry at the same
    // place would shift every later lookup. Only not has FIsBinary false.
    static const std::array<TQueryOperator, 16> operators = {
        TQueryOperator{"not", P::Unary, opNot, false, true, false, false},
        Binary("mul", P::Multiplicative, opMul),
        Binary("div", P::Multiplicative, opDiv),
        Binary("mod", P::Multiplicative, opMod),
        Binary("add", P::Additive, opAdd),
        Binary("sub", P::Additive, opSub),
        Binary("lt", P::Relational, opLt),
        Binary("gt", P::Relational, opGt),
        Binary("le", P::Relational, opLe),
        Binary("ge", P::Relational, opGe),
        Binary("eq", P::Equality, opEq),
        Binary("ne", P::Equality, opNe),
        Binary("and", P::ConditionalAnd, opAnd),
        Binary("or", P::ConditionalOr, opOr),
        Binary("like", P::Equality, opLike),
        Binary("ilike", P::Equality, opILike),
    };
    return operators;
}

}  // namespace

const TQueryOperator* FindQueryOperator(std::string_view name) {
    // No operator name is longer than five letters: anything longer is no operator.
    if (name.size() > 5) return nullptr;
    // Most words a parser asks about are member names: the length rejects them cheaply.
    for (const TQueryOperator& oper : Operators()) {
        if (oper.FName.size() == name.size() && Base::SameText(oper.FName, name)) return &oper;
    }
    return nullptr;
}

// For example opEq has value 10 and entry 10 is eq.
const TQueryOperator& QueryOperator(TOperatorType type) { return Operators()[static_cast<size_t>(type)]; }

// typeid on a polymorphic object gives its dynamic type, so the concrete node class is named, not
// TQueryExpression.
std::string TQueryExpression::ClassName() const { return Base::TypeName(typeid(*this)); }

// The base is initialized before the members, so both children's depths are read before FLeft and
// FRight take them over. Both children must be non-null. Two leaves of depth 1 give depth 2.
TBinaryExpression::TBinaryExpression(const TQueryOperator& oper, TQueryExpressionPtr left, TQueryExpressionPtr right)
    : TQueryExpression(1 + std::max(left->Depth(), right->Depth())),
      FOper(&oper),
      FLeft(std::move(left)),
      FRight(std::move(right)) {}

TUnaryExpression::TUnaryExpression(const TQueryOperator& oper, TQueryExpressionPtr expression)
    : TQueryExpression(1 + expression->Depth()), FOper(&oper), FExpression(std::move(expression)) {}

TParenthesisExpression::TParenthesisExpression(TQueryExpressionPtr expression)
    : TQueryExpression(1 + expression->Depth()), FExpression(std::move(expression)) {}

namespace {

// A call with no arguments gets depth 1, like a leaf; arguments of depths 1 and 3 give 4.
int DepthOf(const std::vector<TQueryExpressionPtr>& arguments) {
    int depth = 0;
    for (const auto& argument : arguments) depth = std::max(depth, argument->Depth());
    return 1 + depth;
}

}  // namespace

TMethodCallExpression::TMethodCallExpression(TQueryMethod method, std::vector<TQueryExpressionPtr> arguments,
                                             int position)
    : TQueryExpression(DepthOf(arguments)),
      FMethod(std::move(method)),
      FArguments(std::move(arguments)),
      FPosition(position) {}

// TBinaryExpression and TUnaryExpression define no Accept, so they stay abstract and only these
// concrete classes can be built.
void TLogicalExpression::Accept(TQueryVisitor& visitor) const { visitor.Logical(*this); }
void TComparisonExpression::Accept(TQueryVisitor& visitor) const { visitor.Comparison(*this); }
void TArithmeticExpression::Accept(TQueryVisitor& visitor) const { visitor.Arithmetic(*this); }
void TBooleanUnaryExpression::Accept(TQueryVisitor& visitor) const { visitor.BooleanUnary(*this); }
void TArithmeticUnaryExpression::Accept(TQueryVisitor& visitor) const { visitor.ArithmeticUnary(*this); }
void TParenthesisExpression::Accept(TQueryVisitor& visitor) const { visitor.Parenthesis(*this); }
void TMemberExpression::Accept(TQueryVisitor& visitor) const { visitor.Member(*this); }
void TResolvedMemberExpression::Accept(TQueryVisitor& visitor) const { visitor.ResolvedMember(*this); }
void TMethodCallExpression::Accept(TQueryVisitor& visitor) const { visitor.MethodCall(*this); }
void TNullLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.NullLiteral(*this); }
void TStringLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.StringLiteral(*this); }
void TIntegerLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.IntegerLiteral(*this); }
void TInt64LiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.Int64Literal(*this); }
void TDoubleLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.DoubleLiteral(*this); }
void TBooleanLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.BooleanLiteral(*this); }
void TDateTimeLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.DateTimeLiteral(*this); }
void TGuidLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.GuidLiteral(*this); }
void TEnumerationLiteralExpression::Accept(TQueryVisitor& visitor) const { visitor.EnumerationLiteral(*this); }

}  // namespace Rest
