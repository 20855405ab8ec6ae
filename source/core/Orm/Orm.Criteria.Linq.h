/*
 * Declares value types that let criteria be written as expressions. TLinqExpression owns one
 * condition tree, TLinqProjection owns one projection tree, and TLinq gathers named factory
 * helpers reached through the global Linq. Copying either value deep-clones its tree through Clone
 * or CloneSimple, while moving transfers the pointer. The rvalue conversions hand a tree over
 * without copying it. Comparisons on projections yield expressions, which combine with the logical
 * operators and finally convert to a TCriterion.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Orm.Criteria.Expression.h"

namespace Orm {

// A condition as a value: combine with &&, || and !, then hand it to a criteria
// (each hand-over gives the criteria its own copy of the tree, but for a condition built
// for the hand-over alone, as in Where(Linq["ID"] == id), whose tree is handed over as it
// is). Each copy of the value has its own tree.
class TLinqExpression {
public:
    // Takes ownership of the given tree without cloning it.
    explicit TLinqExpression(TCriterion criterion) : FCriterion(std::move(criterion)) {}
    // Deep copy: Criterion() clones the source tree, so the two values never share nodes.
    TLinqExpression(const TLinqExpression& other) : FCriterion(other.Criterion()) {}
    // A moved-from value holds a null tree. Only assigning to it is valid afterwards, because
    // Criterion() dereferences the tree.
    TLinqExpression(TLinqExpression&&) noexcept = default;
    // The clone is made before the old tree is released, so self-assignment keeps a valid tree.
    TLinqExpression& operator=(const TLinqExpression& other) {
        FCriterion = other.Criterion();
        return *this;
    }
    TLinqExpression& operator=(TLinqExpression&&) noexcept = default;

    // Every call returns a new clone that the caller owns.
    TCriterion Criterion() const { return FCriterion->Clone(); }
    // Converting an lvalue clones the tree. Converting an rvalue moves the tree out and leaves the
    // source holding null.
    operator TCriterion() const& { return Criterion(); }
    operator TCriterion() && { return std::move(FCriterion); }

    friend TLinqExpression operator&&(const TLinqExpression& a, const TLinqExpression& b);
    friend TLinqExpression operator||(const TLinqExpression& a, const TLinqExpression& b);
    friend TLinqExpression operator!(const TLinqExpression& a);

private:
    // The only owner of this value's tree.
    TCriterion FCriterion;
};

// A projection as a value: comparisons give conditions, arithmetic and functions give
// new projections.
class TLinqProjection {
public:
    // Takes ownership of the node without cloning it.
    explicit TLinqProjection(std::unique_ptr<TSimpleProjection> projection) : FProjection(std::move(projection)) {}
    // Deep copy through CloneSimple, as for TLinqExpression.
    TLinqProjection(const TLinqProjection& other) : FProjection(other.Projection()) {}
    TLinqProjection(TLinqProjection&&) noexcept = default;
    TLinqProjection& operator=(const TLinqProjection& other) {
        FProjection = other.Projection();
        return *this;
    }
    TLinqProjection& operator=(TLinqProjection&&) noexcept = default;

    // Called on an lvalue it returns a clone. Called on an rvalue it releases the owned tree,
    // leaving this value null.
    std::unique_ptr<TSimpleProjection> Projection() const& { return FProjection->CloneSimple(); }
    std::unique_ptr<TSimpleProjection> Projection() && { return std::move(FProjection); }
    // There is no rvalue form, so this conversion clones even when applied to a temporary.
    operator std::unique_ptr<TSimpleProjection>() const { return Projection(); }

    // The projections compared are taken by value: one built for the comparison alone, as
    // in Linq["ID"] == id, goes into the condition as it is instead of being cloned.

    friend TLinqExpression operator==(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator!=(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator>(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator>=(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator<(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator<=(TLinqProjection p, const Base::TValue& v);
    friend TLinqExpression operator==(TLinqProjection a, TLinqProjection b);
    friend TLinqExpression operator!=(TLinqProjection a, TLinqProjection b);
    friend TLinqExpression operator>(TLinqProjection a, TLinqProjection b);
    friend TLinqExpression operator>=(TLinqProjection a, TLinqProjection b);
    friend TLinqExpression operator<(TLinqProjection a, TLinqProjection b);
    friend TLinqExpression operator<=(TLinqProjection a, TLinqProjection b);
    friend TLinqProjection operator+(const TLinqProjection& a, const TLinqProjection& b);
    friend TLinqProjection operator-(const TLinqProjection& a, const TLinqProjection& b);
    friend TLinqProjection operator*(const TLinqProjection& a, const TLinqProjection& b);
    friend TLinqProjection operator/(const TLinqProjection& a, const TLinqProjection& b);

    // Gives a list entry rather than a chainable projection.
    std::unique_ptr<TProjection> As_(std::string alias) const;
    TLinqExpression IsNull() const;
    TLinqExpression IsNotNull() const;
    // Builds an IN condition of the receiver over the given values.
    TLinqExpression _In(std::vector<Base::TValue> values) const;
    TLinqExpression Like(const Base::TValue& pattern) const;
    TLinqExpression ILike(const Base::TValue& pattern) const;
    // LIKE with "%" + text + "%", text + "%" and "%" + text; "%" and "_" in the text stay wildcards.
    TLinqExpression Contains(const std::string& text) const;
    TLinqExpression StartsWith(const std::string& text) const;
    TLinqExpression EndsWith(const std::string& text) const;
    TLinqProjection Length() const;
    TLinqProjection ByteLength() const;
    TLinqProjection Lower() const;
    TLinqProjection Upper() const;
    TLinqProjection Year() const;
    TLinqProjection Month() const;
    TLinqProjection Day() const;
    TLinqProjection Hour() const;
    TLinqProjection Minute() const;
    TLinqProjection Second() const;
    // The receiver is the part sought and text is the string searched.
    TLinqProjection Position(const TLinqProjection& text) const;
    // Two arguments without a length, three with one.
    TLinqProjection Substring(const TLinqProjection& start) const;
    TLinqProjection Substring(const TLinqProjection& start, const TLinqProjection& length) const;
    TLinqProjection Concat(const TLinqProjection& other) const;
    // These wrap the receiver in an aggregate. The Group wrapper instead marks it for GROUP BY.
    TLinqProjection Count() const;
    TLinqProjection Sum() const;
    TLinqProjection Max() const;
    TLinqProjection Min() const;
    TLinqProjection Avg() const;
    TLinqProjection Group() const;

private:
    std::unique_ptr<TSimpleProjection> FProjection;
};

// The condition helpers under short names; Linq["ID"] is the projection of property ID.
struct TLinq {
    // Same as Prop; the name is taken by value and moved on.
    TLinqProjection operator[](std::string propName) const { return Prop(std::move(propName)); }

    static TLinqProjection Prop(std::string propName);
    static TLinqExpression Eq(std::string propName, Base::TValue value);
    static TLinqExpression Neq(std::string propName, Base::TValue value);
    static TLinqExpression Gt(std::string propName, Base::TValue value);
    // Both names forward to Gt, moving both arguments.
    static TLinqExpression GreaterThan(std::string propName, Base::TValue value) {
        return Gt(std::move(propName), std::move(value));
    }
    static TLinqExpression GreaterThen(std::string propName, Base::TValue value) {
        return Gt(std::move(propName), std::move(value));
    }
    static TLinqExpression Ge(std::string propName, Base::TValue value);
    // Forwards to Ge. LessThan and LessOrEqual below forward to Lt and Le the same way.
    static TLinqExpression GreaterOrEqual(std::string propName, Base::TValue value) {
        return Ge(std::move(propName), std::move(value));
    }
    static TLinqExpression Lt(std::string propName, Base::TValue value);
    static TLinqExpression LessThan(std::string propName, Base::TValue value) {
        return Lt(std::move(propName), std::move(value));
    }
    static TLinqExpression Le(std::string propName, Base::TValue value);
    static TLinqExpression LessOrEqual(std::string propName, Base::TValue value) {
        return Le(std::move(propName), std::move(value));
    }
    static TLinqExpression Like(std::string propName, Base::TValue value);
    static TLinqExpression ILike(std::string propName, Base::TValue value);
    static TLinqExpression IsNull(std::string propName);
    static TLinqExpression IsNotNull(std::string propName);
    // Compares the entity id and takes no property name.
    static TLinqExpression IdEq(Base::TValue value);
    static TLinqExpression In(std::string propName, std::vector<Base::TValue> values);
    // Raw SQL condition text, passed through unchanged.
    static TLinqExpression Sql(std::string sql);
    static TLinqExpression SqlFunction(std::string functionName, const std::vector<TLinqProjection>& args);
    static TLinqExpression Contains(std::string propName, const std::string& text);
    static TLinqExpression StartsWith(std::string propName, const std::string& text);
    static TLinqExpression EndsWith(std::string propName, const std::string& text);
    // The arguments are const references, so both operands are cloned into the result.
    static TLinqProjection Add(const TLinqProjection& a, const TLinqProjection& b) { return a + b; }
    static TLinqProjection Subtract(const TLinqProjection& a, const TLinqProjection& b) { return a - b; }
    static TLinqProjection Multiply(const TLinqProjection& a, const TLinqProjection& b) { return a * b; }
    static TLinqProjection Divide(const TLinqProjection& a, const TLinqProjection& b) { return a / b; }
    // Same as a.Concat(b), with a as the first argument.
    static TLinqProjection Concat(const TLinqProjection& a, const TLinqProjection& b) { return a.Concat(b); }
};

// The process-wide helper; it holds no state.
inline const TLinq Linq{};

}  // namespace Orm
