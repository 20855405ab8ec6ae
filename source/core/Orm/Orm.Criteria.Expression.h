/*
 * Declares the criteria's condition node tree and the TExpression factories that build it.
 * TCustomCriterion sets the protocol each node follows: write its SQL, optionally describe its
 * shape so text can be reused and only parameters added again, list its projections so the caller
 * can route it to WHERE or HAVING, and deep-copy itself. Leaf nodes compare a projection with a
 * value or another projection, or test Null, a value list, free SQL or a dialect function. And, Or
 * and Not own their children through TCriterion and forward every call to them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Orm.Criteria.Projections.h"

namespace Orm {

// Shape keys store each operator's underlying value, so reordering these changes the keys.
enum class TExpressionOperator { Equal, Like, Greater, Less, GreaterEqual, LessEqual, NotEqual, ILike };

std::string OperatorText(TExpressionOperator op);

// A condition of a criteria: a tree of nodes, each writing its SQL fragment and adding
// the parameters its values need.
class TCustomCriterion {
public:
    virtual ~TCustomCriterion() = default;
    // Returns the whole fragment and adds its parameters to the context as a side effect.
    virtual std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const = 0;
    // Writes the fragment at the end of `sql`. Nodes that join others write their children
    // straight into it: a deep tree must not copy each child's text once per level above it.
    virtual void AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const;
    // Appends to `key` all that the text AppendSql writes depends on, and never a value
    // that goes into a parameter, so that conditions of one shape share one text. The parts
    // are tagged or counted so that no two shapes give one key. False for a kind that has
    // no shape: its text is then written every time.
    virtual bool AppendShape(TSqlKey&) const { return false; }
    // Adds the parameters AppendSql adds, in its order, without writing the text. Asked only
    // of a condition whose AppendShape succeeded.
    virtual void AddParams(const TCriteria& criteria, TSqlContext& context) const;
    // Collects every projection the node reads, children included. The base
    // InvolvesGroupOrAggregate decides from this list, so a node that adds none is treated there
    // as a WHERE condition.
    virtual void GetProjections(std::vector<const TProjection*>&) const {}
    // Deep copy: the nodes shown here clone their children and projections rather than share them.
    virtual std::unique_ptr<TCustomCriterion> Clone() const = 0;

    // Conditions on grouped or aggregated projections belong in HAVING, not WHERE.
    virtual bool InvolvesGroupOrAggregate() const;
};

using TCriterion = std::unique_ptr<TCustomCriterion>;

// projection op :param
class TSimpleExpression : public TCustomCriterion {
public:
    TSimpleExpression(std::unique_ptr<TSimpleProjection> projection, Base::TValue value, TExpressionOperator op)
        : FProjection(std::move(projection)), FValue(std::move(value)), FOperator(op) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const override;
    bool AppendShape(TSqlKey& key) const override;
    void AddParams(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    bool InvolvesGroupOrAggregate() const override;
    TCriterion Clone() const override;
    // Exposes the value that CreateParam binds; the node keeps ownership.
    const Base::TValue& Value() const { return FValue; }

private:
    // Every method dereferences it, so it must not be null.
    std::unique_ptr<TSimpleProjection> FProjection;
    Base::TValue FValue;
    TExpressionOperator FOperator;
};

// left op right
class TProjectionExpression : public TCustomCriterion {
public:
    // No value is bound: both sides are written as SQL, and with no shape the text is built every
    // time.
    TProjectionExpression(std::unique_ptr<TSimpleProjection> left, std::unique_ptr<TSimpleProjection> right,
                          TExpressionOperator op)
        : FLeft(std::move(left)), FRight(std::move(right)), FOperator(op) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    TCriterion Clone() const override;

private:
    std::unique_ptr<TSimpleProjection> FLeft;
    std::unique_ptr<TSimpleProjection> FRight;
    TExpressionOperator FOperator;
};

// The identifier equals a value; IS NULL for a Null value.
class TIdentifierEqExpression : public TCustomCriterion {
public:
    // An empty value stands for Null and turns the condition into IS NULL.
    explicit TIdentifierEqExpression(Base::TValue value) : FValue(std::move(value)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    bool AppendShape(TSqlKey& key) const override;
    void AddParams(const TCriteria& criteria, TSqlContext& context) const override;
    // The value is the only state, so the copy constructor is a full clone.
    TCriterion Clone() const override { return std::make_unique<TIdentifierEqExpression>(*this); }

private:
    Base::TValue FValue;
};

class TLogicalExpression : public TCustomCriterion {
public:
    // Takes ownership of both sides; the subclass's GetOperatorText goes between them.
    TLogicalExpression(TCriterion left, TCriterion right) : FLeftSide(std::move(left)), FRightSide(std::move(right)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const override;
    bool AppendShape(TSqlKey& key) const override;
    void AddParams(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    // Written as is between the two sides and also used as a key part, so And and Or shapes
    // differ.
    virtual std::string GetOperatorText() const = 0;

protected:
    TCriterion FLeftSide;
    TCriterion FRightSide;
};

class TAndExpression : public TLogicalExpression {
public:
    using TLogicalExpression::TLogicalExpression;
    std::string GetOperatorText() const override { return "And"; }
    TCriterion Clone() const override;
};

class TOrExpression : public TLogicalExpression {
public:
    using TLogicalExpression::TLogicalExpression;
    std::string GetOperatorText() const override { return "Or"; }
    TCriterion Clone() const override;
};

class TNotExpression : public TCustomCriterion {
public:
    // Owns the negated condition.
    explicit TNotExpression(TCriterion condition) : FCondition(std::move(condition)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const override;
    bool AppendShape(TSqlKey& key) const override;
    void AddParams(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    TCriterion Clone() const override;

private:
    TCriterion FCondition;
};

class TUnaryExpression : public TCustomCriterion {
public:
    explicit TUnaryExpression(std::unique_ptr<TSimpleProjection> projection) : FProjection(std::move(projection)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    bool AppendShape(TSqlKey& key) const override;
    // Is Null and Is Not Null bind nothing, so their shape needs no parameters.
    void AddParams(const TCriteria&, TSqlContext&) const override {}
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    // Written after the projection's SQL.
    virtual std::string GetOperatorText() const = 0;

protected:
    std::unique_ptr<TSimpleProjection> FProjection;
};

class TNullExpression : public TUnaryExpression {
public:
    using TUnaryExpression::TUnaryExpression;
    std::string GetOperatorText() const override { return "Is Null"; }
    TCriterion Clone() const override;
};

class TNotNullExpression : public TUnaryExpression {
public:
    using TUnaryExpression::TUnaryExpression;
    std::string GetOperatorText() const override { return "Is Not Null"; }
    TCriterion Clone() const override;
};

// projection in (:p_0,:p_1,...)
class TInExpression : public TCustomCriterion {
public:
    // Each value becomes its own parameter in list order. The node has no shape, so its text is
    // built every time.
    TInExpression(std::unique_ptr<TSimpleProjection> projection, std::vector<Base::TValue> values)
        : FProjection(std::move(projection)), FValues(std::move(values)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    TCriterion Clone() const override;

private:
    std::unique_ptr<TSimpleProjection> FProjection;
    std::vector<Base::TValue> FValues;
};

// Free SQL: each "?" takes the next value as a parameter, "{Property}" the property's column.
// Parameters are typed by member types (TSqlCriterion) or by field types (TSqlDBCriterion).
class TSqlCriterion : public TCustomCriterion {
public:
    // Values and member types must pair up one to one or construction throws; a null type leaves
    // that parameter as ftUnknown.
    TSqlCriterion(std::string sql, std::vector<Base::TValue> paramValues = {},
                  std::vector<const Base::TRttiType*> paramTypes = {});
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    // Copies the text, the values and both type lists.
    TCriterion Clone() const override { return std::make_unique<TSqlCriterion>(*this); }

protected:
    TSqlCriterion(std::string sql, std::vector<Base::TValue> paramValues, std::vector<Orm::TFieldType> fieldTypes);

private:
    // The SQL as given, with '?' and {Property} placeholders still in it.
    std::string FSql;
    std::vector<Base::TValue> FParamValues;
    // Filled only by the public constructor, with one entry per value; null entries are allowed.
    std::vector<const Base::TRttiType*> FParamTypes;
    // Filled only through TSqlDBCriterion; when not empty it is used instead of FParamTypes.
    std::vector<Orm::TFieldType> FFieldTypes;
};

class TSqlDBCriterion : public TSqlCriterion {
public:
    // Public route to the protected field-typed constructor.
    TSqlDBCriterion(std::string sql, std::vector<Base::TValue> paramValues, std::vector<Orm::TFieldType> fieldTypes)
        : TSqlCriterion(std::move(sql), std::move(paramValues), std::move(fieldTypes)) {}
    // Overrides Clone so a copy stays a TSqlDBCriterion; the inherited Clone would copy it as a
    // plain TSqlCriterion.
    TCriterion Clone() const override { return std::make_unique<TSqlDBCriterion>(*this); }
};

// A Boolean function of the dialect's function table used as a condition.
class TSqlFunctionCriterion : public TCustomCriterion {
public:
    // The name is resolved only when SQL is built, so an unknown or non-Boolean function throws
    // then, not here.
    TSqlFunctionCriterion(std::string functionName, TSimpleProjections args)
        : FFunctionName(std::move(functionName)), FArgs(std::move(args)) {}
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context) const override;
    void GetProjections(std::vector<const TProjection*>& projections) const override;
    TCriterion Clone() const override;

private:
    std::string FFunctionName;
    TSimpleProjections FArgs;
};

// Condition factories. Each comparison takes (property name, value), (projection, value)
// or (projection, projection).
struct TExpression {
    using TProj = std::unique_ptr<TSimpleProjection>;

    // The property name becomes a property projection before comparing.
    static TCriterion Compare(TExpressionOperator op, std::string propName, Base::TValue value);
    static TCriterion Compare(TExpressionOperator op, TProj projection, Base::TValue value);
    static TCriterion Compare(TExpressionOperator op, TProj left, TProj right);

    // The types of L and R pick the Compare overload: (string, value), (projection, value) or
    // (projection, projection). Each named operator below only wraps this call with its operator.
    template <class L, class R>
    static TCriterion Eq(L l, R r) {
        return Compare(TExpressionOperator::Equal, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Neq(L l, R r) {
        return Compare(TExpressionOperator::NotEqual, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Gt(L l, R r) {
        return Compare(TExpressionOperator::Greater, std::move(l), std::move(r));
    }
    // The long-name aliases only forward to the short forms.
    template <class L, class R>
    static TCriterion GreaterThan(L l, R r) {
        return Gt(std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Ge(L l, R r) {
        return Compare(TExpressionOperator::GreaterEqual, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion GreaterOrEqual(L l, R r) {
        return Ge(std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Lt(L l, R r) {
        return Compare(TExpressionOperator::Less, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion LessThan(L l, R r) {
        return Lt(std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Le(L l, R r) {
        return Compare(TExpressionOperator::LessEqual, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion LessOrEqual(L l, R r) {
        return Le(std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion Like(L l, R r) {
        return Compare(TExpressionOperator::Like, std::move(l), std::move(r));
    }
    template <class L, class R>
    static TCriterion ILike(L l, R r) {
        return Compare(TExpressionOperator::ILike, std::move(l), std::move(r));
    }

    static TCriterion IsNull(std::string propName);
    static TCriterion IsNull(TProj projection);
    static TCriterion IsNotNull(std::string propName);
    static TCriterion IsNotNull(TProj projection);
    // An empty value gives IS NULL on the identifier.
    static TCriterion IdEq(Base::TValue value);
    static TCriterion In(TProj projection, std::vector<Base::TValue> values);
    static TCriterion And(TCriterion left, TCriterion right);
    static TCriterion Or(TCriterion left, TCriterion right);
    static TCriterion Not(TCriterion condition);
    // Text only: with no values, any '?' is kept as written.
    static TCriterion Sql(std::string sql);
    static TCriterion Sql(std::string sql, std::vector<Base::TValue> values, std::vector<const Base::TRttiType*> types);
    // Same text rules, with parameters typed by field types; returns a TSqlDBCriterion.
    static TCriterion Sql(std::string sql, std::vector<Base::TValue> values, std::vector<Orm::TFieldType> types);
    static TCriterion SqlFunction(std::string functionName, TSimpleProjections args);
};

}  // namespace Orm
