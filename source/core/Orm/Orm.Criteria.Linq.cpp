/*
 * Implements the expression layer: free operators and TLinqProjection members turn projections and
 * values into criteria trees through TExpression and TProjections. Each result is wrapped back
 * into a TLinqExpression or TLinqProjection so calls can chain. Comparison operators take their
 * projections by value and pull the tree out with the rvalue Projection(). A temporary such as
 * Linq["ID"] is therefore moved in, while a named projection is cloned on the way in. Logical and
 * arithmetic operators take const references and clone each operand, so the operands stay usable.
 * Most TLinq helpers start from Prop(name); IdEq, Sql and SqlFunction build their criteria
 * directly.
 */
#include "Orm.Criteria.Linq.h"

namespace Orm {

using Base::TValue;
using Op = TExpressionOperator;

namespace {

// Shared by the six value comparisons and by Like/ILike. std::move(p).Projection() picks the
// rvalue overload, which hands over the tree owned by the by-value parameter instead of cloning it
// again.
TLinqExpression Compare(Op op, TLinqProjection p, const TValue& v) {
    return TLinqExpression(TExpression::Compare(op, std::move(p).Projection(), v));
}

// Both sides are moved out of their by-value parameters the same way, so each side is cloned at
// most once, when a named projection is copied into the parameter.
TLinqExpression Compare(Op op, TLinqProjection a, TLinqProjection b) {
    return TLinqExpression(TExpression::Compare(op, std::move(a).Projection(), std::move(b).Projection()));
}

// Takes ownership of a freshly built node so the result can be chained or compared like any other
// projection.
TLinqProjection Wrap(std::unique_ptr<TSimpleProjection> projection) { return TLinqProjection(std::move(projection)); }

}  // namespace

// Criterion() clones both sides, so a && b leaves a and b intact and the result owns a separate
// tree. In a && b && c the intermediate result is cloned once more.
TLinqExpression operator&&(const TLinqExpression& a, const TLinqExpression& b) {
    return TLinqExpression(TExpression::And(a.Criterion(), b.Criterion()));
}
TLinqExpression operator||(const TLinqExpression& a, const TLinqExpression& b) {
    return TLinqExpression(TExpression::Or(a.Criterion(), b.Criterion()));
}
// Wraps a clone of a's tree under a Not node; a itself is unchanged.
TLinqExpression operator!(const TLinqExpression& a) { return TLinqExpression(TExpression::Not(a.Criterion())); }

// For example, Linq["Age"] == 30 builds an Equal comparison of the Age property with the value 30,
// with the property tree moved in rather than cloned.
TLinqExpression operator==(TLinqProjection p, const TValue& v) { return Compare(Op::Equal, std::move(p), v); }
TLinqExpression operator!=(TLinqProjection p, const TValue& v) { return Compare(Op::NotEqual, std::move(p), v); }
TLinqExpression operator>(TLinqProjection p, const TValue& v) { return Compare(Op::Greater, std::move(p), v); }
TLinqExpression operator>=(TLinqProjection p, const TValue& v) { return Compare(Op::GreaterEqual, std::move(p), v); }
TLinqExpression operator<(TLinqProjection p, const TValue& v) { return Compare(Op::Less, std::move(p), v); }
TLinqExpression operator<=(TLinqProjection p, const TValue& v) { return Compare(Op::LessEqual, std::move(p), v); }
// Comparisons between two projections, such as Linq["A"] > Linq["B"], move both trees into the
// condition. A named argument is first copied into the parameter, which clones it.
TLinqExpression operator==(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::Equal, std::move(a), std::move(b));
}
TLinqExpression operator!=(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::NotEqual, std::move(a), std::move(b));
}
TLinqExpression operator>(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::Greater, std::move(a), std::move(b));
}
TLinqExpression operator>=(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::GreaterEqual, std::move(a), std::move(b));
}
TLinqExpression operator<(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::Less, std::move(a), std::move(b));
}
TLinqExpression operator<=(TLinqProjection a, TLinqProjection b) {
    return Compare(Op::LessEqual, std::move(a), std::move(b));
}

// Both operands are cloned, so x + x works on a single named projection. The result is a function
// projection named "add" whose SQL and type come from the generator's function of that name.
TLinqProjection operator+(const TLinqProjection& a, const TLinqProjection& b) {
    return Wrap(TProjections::Add(a.Projection(), b.Projection()));
}
TLinqProjection operator-(const TLinqProjection& a, const TLinqProjection& b) {
    return Wrap(TProjections::Subtract(a.Projection(), b.Projection()));
}
TLinqProjection operator*(const TLinqProjection& a, const TLinqProjection& b) {
    return Wrap(TProjections::Multiply(a.Projection(), b.Projection()));
}
TLinqProjection operator/(const TLinqProjection& a, const TLinqProjection& b) {
    return Wrap(TProjections::Divide(a.Projection(), b.Projection()));
}

// Returns a TProjection rather than a TLinqProjection, so an aliased column cannot be compared or
// chained further. It only goes into a projection list.
std::unique_ptr<TProjection> TLinqProjection::As_(std::string alias) const {
    return TProjections::Alias(Projection(), std::move(alias));
}
TLinqExpression TLinqProjection::IsNull() const { return TLinqExpression(TExpression::IsNull(Projection())); }
TLinqExpression TLinqProjection::IsNotNull() const { return TLinqExpression(TExpression::IsNotNull(Projection())); }
// The value list is moved into the criterion unchanged. An empty list is passed on as it is.
TLinqExpression TLinqProjection::_In(std::vector<TValue> values) const {
    return TLinqExpression(TExpression::In(Projection(), std::move(values)));
}
// The method is const, so *this is copied into Compare's by-value parameter, which clones the
// tree. The receiver is left unchanged.
TLinqExpression TLinqProjection::Like(const TValue& pattern) const { return Compare(Op::Like, *this, pattern); }
TLinqExpression TLinqProjection::ILike(const TValue& pattern) const { return Compare(Op::ILike, *this, pattern); }
// These three go through Like, never ILike. The pattern is built as a std::string and then passed
// on as a TValue.
TLinqExpression TLinqProjection::Contains(const std::string& text) const { return Like("%" + text + "%"); }
TLinqExpression TLinqProjection::StartsWith(const std::string& text) const { return Like(text + "%"); }
TLinqExpression TLinqProjection::EndsWith(const std::string& text) const { return Like("%" + text); }
// Each of these wraps a one-argument generator function named as the method in lower case, for
// example Length gives "length" and ByteLength gives "bytelength". The receiver is cloned in as
// that argument.
TLinqProjection TLinqProjection::Length() const { return Wrap(TProjections::Length(Projection())); }
TLinqProjection TLinqProjection::ByteLength() const { return Wrap(TProjections::ByteLength(Projection())); }
TLinqProjection TLinqProjection::Lower() const { return Wrap(TProjections::Lower(Projection())); }
TLinqProjection TLinqProjection::Upper() const { return Wrap(TProjections::Upper(Projection())); }
TLinqProjection TLinqProjection::Year() const { return Wrap(TProjections::Year(Projection())); }
TLinqProjection TLinqProjection::Month() const { return Wrap(TProjections::Month(Projection())); }
TLinqProjection TLinqProjection::Day() const { return Wrap(TProjections::Day(Projection())); }
TLinqProjection TLinqProjection::Hour() const { return Wrap(TProjections::Hour(Projection())); }
TLinqProjection TLinqProjection::Minute() const { return Wrap(TProjections::Minute(Projection())); }
TLinqProjection TLinqProjection::Second() const { return Wrap(TProjections::Second(Projection())); }
// The receiver becomes the first argument (the part sought) and text the second, matching
// TProjections::Position(part, text).
TLinqProjection TLinqProjection::Position(const TLinqProjection& text) const {
    return Wrap(TProjections::Position(Projection(), text.Projection()));
}
// The one-argument form passes no length, so the function gets two arguments; the overload below
// passes three.
TLinqProjection TLinqProjection::Substring(const TLinqProjection& start) const {
    return Wrap(TProjections::Substring(Projection(), start.Projection()));
}
TLinqProjection TLinqProjection::Substring(const TLinqProjection& start, const TLinqProjection& length) const {
    return Wrap(TProjections::Substring(Projection(), start.Projection(), length.Projection()));
}
TLinqProjection TLinqProjection::Concat(const TLinqProjection& other) const {
    return Wrap(TProjections::Concat(Projection(), other.Projection()));
}
// Count and Avg fix their result type (int64_t and double). Sum, Max and Min pass none of their
// own.
TLinqProjection TLinqProjection::Count() const { return Wrap(TProjections::Count(Projection())); }
TLinqProjection TLinqProjection::Sum() const { return Wrap(TProjections::Sum(Projection())); }
TLinqProjection TLinqProjection::Max() const { return Wrap(TProjections::Max(Projection())); }
TLinqProjection TLinqProjection::Min() const { return Wrap(TProjections::Min(Projection())); }
TLinqProjection TLinqProjection::Avg() const { return Wrap(TProjections::Avg(Projection())); }
// The projection is wrapped so that a projection list also puts it into the GROUP BY clause.
TLinqProjection TLinqProjection::Group() const { return Wrap(TProjections::Group(Projection())); }

// No lookup happens here. The name is only resolved when SQL or result types are built from the
// tree.
TLinqProjection TLinq::Prop(std::string propName) { return Wrap(TProjections::Prop(std::move(propName))); }
// The temporary from Prop binds to the operator's by-value parameter and is moved into the
// condition, so no clone is made. The same holds for the helpers below.
TLinqExpression TLinq::Eq(std::string propName, TValue value) { return Prop(std::move(propName)) == value; }
TLinqExpression TLinq::Neq(std::string propName, TValue value) { return Prop(std::move(propName)) != value; }
TLinqExpression TLinq::Gt(std::string propName, TValue value) { return Prop(std::move(propName)) > value; }
TLinqExpression TLinq::Ge(std::string propName, TValue value) { return Prop(std::move(propName)) >= value; }
TLinqExpression TLinq::Lt(std::string propName, TValue value) { return Prop(std::move(propName)) < value; }
TLinqExpression TLinq::Le(std::string propName, TValue value) { return Prop(std::move(propName)) <= value; }
TLinqExpression TLinq::Like(std::string propName, TValue value) { return Prop(std::move(propName)).Like(value); }
TLinqExpression TLinq::ILike(std::string propName, TValue value) { return Prop(std::move(propName)).ILike(value); }
TLinqExpression TLinq::IsNull(std::string propName) { return Prop(std::move(propName)).IsNull(); }
TLinqExpression TLinq::IsNotNull(std::string propName) { return Prop(std::move(propName)).IsNotNull(); }
// Does not go through Prop; the criterion compares the entity's id directly.
TLinqExpression TLinq::IdEq(TValue value) { return TLinqExpression(TExpression::IdEq(std::move(value))); }
TLinqExpression TLinq::In(std::string propName, std::vector<TValue> values) {
    return Prop(std::move(propName))._In(std::move(values));
}
// The SQL text is passed on unchanged.
TLinqExpression TLinq::Sql(std::string sql) { return TLinqExpression(TExpression::Sql(std::move(sql))); }
// Each argument's tree is cloned into the list in the given order, so args stays usable after the
// call.
TLinqExpression TLinq::SqlFunction(std::string functionName, const std::vector<TLinqProjection>& args) {
    TSimpleProjections projections;
    for (const auto& arg : args) {
        projections.push_back(arg.Projection());
    }
    return TLinqExpression(TExpression::SqlFunction(std::move(functionName), std::move(projections)));
}
TLinqExpression TLinq::Contains(std::string propName, const std::string& text) {
    return Prop(std::move(propName)).Contains(text);
}
TLinqExpression TLinq::StartsWith(std::string propName, const std::string& text) {
    return Prop(std::move(propName)).StartsWith(text);
}
TLinqExpression TLinq::EndsWith(std::string propName, const std::string& text) {
    return Prop(std::move(propName)).EndsWith(text);
}

}  // namespace Orm
