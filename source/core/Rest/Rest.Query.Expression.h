#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base.DateTime.h"
#include "Base.Exceptions.h"
#include "Base.Guid.h"
#include "Rest.Model.h"
#include "Rest.Query.Method.h"

namespace Rest {

// Lowest first: an operator of higher precedence binds before one of lower.
enum class TOperatorPrecedence {
    ConditionalOr,
    ConditionalAnd,
    Equality,
    Relational,
    Additive,
    Multiplicative,
    Unary,
    Maximum,
};

enum class TOperatorType {
    opNot,
    opMul,
    opDiv,
    opMod,
    opAdd,
    opSub,
    opLt,
    opGt,
    opLe,
    opGe,
    opEq,
    opNe,
    opAnd,
    opOr,
    opLike,
    opILike,
};

struct TQueryOperator {
    std::string FName;
    TOperatorPrecedence FPrecedence;
    TOperatorType FOperatorType;
    bool FIsBinary;
    bool FIsLogical;
    bool FIsArithmetic;
    bool FIsRelational;
};

// The operators by name in any letter case; none for a word that is no operator.
const TQueryOperator* FindQueryOperator(std::string_view name);
const TQueryOperator& QueryOperator(TOperatorType type);

class TQueryVisitor;

// A node of a parsed query option. Each node owns its children; nodes do not change once
// built. Depth counts the nodes on the longest way down from here, so that code walking
// a tree can refuse one too deep to walk before it starts.
class TQueryExpression {
public:
    virtual ~TQueryExpression() = default;
    virtual void Accept(TQueryVisitor& visitor) const = 0;
    int Depth() const { return FDepth; }
    // The node's class name, as errors about unusable nodes report it.
    std::string ClassName() const;

protected:
    explicit TQueryExpression(int depth = 1) : FDepth(depth) {}

private:
    int FDepth;
};

using TQueryExpressionPtr = std::unique_ptr<TQueryExpression>;

class TBinaryExpression : public TQueryExpression {
public:
    TBinaryExpression(const TQueryOperator& oper, TQueryExpressionPtr left, TQueryExpressionPtr right);
    const TQueryOperator& Oper() const { return *FOper; }
    const TQueryExpression& Left() const { return *FLeft; }
    const TQueryExpression& Right() const { return *FRight; }

private:
    const TQueryOperator* FOper;
    TQueryExpressionPtr FLeft;
    TQueryExpressionPtr FRight;
};

class TLogicalExpression final : public TBinaryExpression {
public:
    using TBinaryExpression::TBinaryExpression;
    void Accept(TQueryVisitor& visitor) const override;
};

class TComparisonExpression final : public TBinaryExpression {
public:
    using TBinaryExpression::TBinaryExpression;
    void Accept(TQueryVisitor& visitor) const override;
};

class TArithmeticExpression final : public TBinaryExpression {
public:
    using TBinaryExpression::TBinaryExpression;
    void Accept(TQueryVisitor& visitor) const override;
};

class TUnaryExpression : public TQueryExpression {
public:
    TUnaryExpression(const TQueryOperator& oper, TQueryExpressionPtr expression);
    const TQueryOperator& Oper() const { return *FOper; }
    const TQueryExpression& Expression() const { return *FExpression; }

private:
    const TQueryOperator* FOper;
    TQueryExpressionPtr FExpression;
};

// not
class TBooleanUnaryExpression final : public TUnaryExpression {
public:
    using TUnaryExpression::TUnaryExpression;
    void Accept(TQueryVisitor& visitor) const override;
};

// A minus sign before a value; its operator is sub.
class TArithmeticUnaryExpression final : public TUnaryExpression {
public:
    using TUnaryExpression::TUnaryExpression;
    void Accept(TQueryVisitor& visitor) const override;
};

class TParenthesisExpression final : public TQueryExpression {
public:
    explicit TParenthesisExpression(TQueryExpressionPtr expression);
    const TQueryExpression& Expression() const { return *FExpression; }
    void Accept(TQueryVisitor& visitor) const override;

private:
    TQueryExpressionPtr FExpression;
};

// A property path: the navigation properties passed through, then the last property.
class TMemberExpression final : public TQueryExpression {
public:
    TMemberExpression(std::vector<const TRestNavigationProperty*> navProps, const TRestProperty& finalProp)
        : FNavProps(std::move(navProps)), FFinalProp(&finalProp) {}
    const std::vector<const TRestNavigationProperty*>& NavProps() const { return FNavProps; }
    const TRestProperty& FinalProp() const { return *FFinalProp; }
    void Accept(TQueryVisitor& visitor) const override;

private:
    std::vector<const TRestNavigationProperty*> FNavProps;
    const TRestProperty* FFinalProp;
};

// A property path as the translation to criteria sees it: the alias of the association the
// property is reached through (empty for the queried entity itself) and the property's
// member name in the mapping.
class TResolvedMemberExpression final : public TQueryExpression {
public:
    TResolvedMemberExpression(std::string alias, std::string member, const TRestProperty& prop)
        : FAlias(std::move(alias)), FMember(std::move(member)), FProp(&prop) {}
    const std::string& Alias() const { return FAlias; }
    const std::string& Member() const { return FMember; }
    const TRestProperty& Prop() const { return *FProp; }
    void Accept(TQueryVisitor& visitor) const override;

private:
    std::string FAlias;
    std::string FMember;
    const TRestProperty* FProp;
};

class TMethodCallExpression final : public TQueryExpression {
public:
    // `position` is where the method's name stands in the option text, for errors found later.
    TMethodCallExpression(TQueryMethod method, std::vector<TQueryExpressionPtr> arguments, int position);
    const TQueryMethod& Method() const { return FMethod; }
    const std::vector<TQueryExpressionPtr>& Arguments() const { return FArguments; }
    int Position() const { return FPosition; }
    void Accept(TQueryVisitor& visitor) const override;

private:
    TQueryMethod FMethod;
    std::vector<TQueryExpressionPtr> FArguments;
    int FPosition;
};

class TLiteralExpression : public TQueryExpression {};

class TNullLiteralExpression final : public TLiteralExpression {
public:
    void Accept(TQueryVisitor& visitor) const override;
};

template <class T>
class TValueLiteralExpression : public TLiteralExpression {
public:
    explicit TValueLiteralExpression(T value) : FValue(std::move(value)) {}
    const T& Value() const { return FValue; }

private:
    T FValue;
};

#define QM_DECLARE_QUERY_LITERAL(Name, Type)                          \
    class Name final : public TValueLiteralExpression<Type> {         \
    public:                                                           \
        using TValueLiteralExpression<Type>::TValueLiteralExpression; \
        void Accept(TQueryVisitor& visitor) const override;           \
    }

QM_DECLARE_QUERY_LITERAL(TStringLiteralExpression, std::string);
QM_DECLARE_QUERY_LITERAL(TIntegerLiteralExpression, int32_t);
QM_DECLARE_QUERY_LITERAL(TInt64LiteralExpression, int64_t);
QM_DECLARE_QUERY_LITERAL(TDoubleLiteralExpression, double);
QM_DECLARE_QUERY_LITERAL(TBooleanLiteralExpression, bool);
QM_DECLARE_QUERY_LITERAL(TDateTimeLiteralExpression, Base::TDateTime);
QM_DECLARE_QUERY_LITERAL(TGuidLiteralExpression, Base::TGuid);
// A value of one of the model's enumeration types.
QM_DECLARE_QUERY_LITERAL(TEnumerationLiteralExpression, const TRestEnumMember*);

#undef QM_DECLARE_QUERY_LITERAL

// One operation per node class. Each does what Unhandled does unless a visitor overrides
// it; by default that is nothing.
class TQueryVisitor {
public:
    virtual ~TQueryVisitor() = default;

    virtual void NullLiteral(const TNullLiteralExpression& node) { Unhandled(node); }
    virtual void StringLiteral(const TStringLiteralExpression& node) { Unhandled(node); }
    virtual void DateTimeLiteral(const TDateTimeLiteralExpression& node) { Unhandled(node); }
    virtual void GuidLiteral(const TGuidLiteralExpression& node) { Unhandled(node); }
    virtual void DoubleLiteral(const TDoubleLiteralExpression& node) { Unhandled(node); }
    virtual void IntegerLiteral(const TIntegerLiteralExpression& node) { Unhandled(node); }
    virtual void Int64Literal(const TInt64LiteralExpression& node) { Unhandled(node); }
    virtual void BooleanLiteral(const TBooleanLiteralExpression& node) { Unhandled(node); }
    virtual void EnumerationLiteral(const TEnumerationLiteralExpression& node) { Unhandled(node); }
    virtual void Logical(const TLogicalExpression& node) { Unhandled(node); }
    virtual void Comparison(const TComparisonExpression& node) { Unhandled(node); }
    virtual void Arithmetic(const TArithmeticExpression& node) { Unhandled(node); }
    virtual void ArithmeticUnary(const TArithmeticUnaryExpression& node) { Unhandled(node); }
    virtual void Parenthesis(const TParenthesisExpression& node) { Unhandled(node); }
    virtual void Member(const TMemberExpression& node) { Unhandled(node); }
    virtual void MethodCall(const TMethodCallExpression& node) { Unhandled(node); }
    virtual void BooleanUnary(const TBooleanUnaryExpression& node) { Unhandled(node); }
    virtual void ResolvedMember(const TResolvedMemberExpression& node) { Unhandled(node); }

protected:
    virtual void Unhandled(const TQueryExpression&) {}
};

// A translation step that went wrong inside the server, not in the client's query.
QM_DECLARE_EXCEPTION(EQueryInternalError, Base::Exception);

// A visitor that translates a tree bottom-up: visiting a node pushes its translation, built
// from the translations its children pushed before.
template <class T>
class TStackQueryVisitor : public TQueryVisitor {
public:
    // Visits `node` and takes its translation off the stack.
    T Translate(const TQueryExpression& node) {
        node.Accept(*this);
        return Pop();
    }
    T Pop() {
        if (FStack.empty()) throw EQueryInternalError("Query translation found no value where one was due");
        T top = std::move(FStack.back());
        FStack.pop_back();
        return top;
    }

protected:
    void Push(T value) { FStack.push_back(std::move(value)); }

private:
    std::vector<T> FStack;
};

}  // namespace Rest
