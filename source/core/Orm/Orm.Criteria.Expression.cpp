/*
 * Implements the condition nodes that a criteria turns into WHERE or HAVING text, and the
 * TExpression factories that build them. Each node writes its SQL through BuildSql or AppendSql
 * and registers every bound value with the TSqlContext as it goes, so the parameter names in the
 * text come from the context. Nodes that have a shape also append a shape key. Later they can add
 * the same parameters in the same order through AddParams without writing the text again. And, Or
 * and Not recurse into their children for each operation, and Clone rebuilds the whole tree with
 * projections from CloneSimple.
 */
#include "Orm.Criteria.Expression.h"

#include "Orm.Criteria.Base.h"
#include "Orm.Criteria.Exceptions.h"

namespace Orm {

using Base::TValue;

// Maps each operator to its SQL keyword; a value outside the enum falls through to an empty
// string.
std::string OperatorText(TExpressionOperator op) {
    switch (op) {
        case TExpressionOperator::Equal: return "=";
        case TExpressionOperator::Like: return "LIKE";
        case TExpressionOperator::Greater: return ">";
        case TExpressionOperator::Less: return "<";
        case TExpressionOperator::GreaterEqual: return ">=";
        case TExpressionOperator::LessEqual: return "<=";
        case TExpressionOperator::NotEqual: return "<>";
        case TExpressionOperator::ILike: return "ILIKE";
    }
    return {};
}

// Default for nodes without a streaming form of their own: the fragment is built whole by BuildSql
// and then appended.
void TCustomCriterion::AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const {
    sql += BuildSql(criteria, context);
}

// Only nodes whose AppendShape returns true may be asked for parameters alone. The base
// AppendShape returns false, so reaching this means that check was skipped.
void TCustomCriterion::AddParams(const TCriteria&, TSqlContext&) const {
    throw EOrmInternalError("parameters asked of a condition without a shape");
}

// Gathers the node's projections and answers true on the first grouped or aggregated one. A node
// that reports no projections, such as a free SQL or identifier condition, gives false and so
// stays in WHERE.
bool TCustomCriterion::InvolvesGroupOrAggregate() const {
    std::vector<const TProjection*> projections;
    GetProjections(projections);
    for (const TProjection* p : projections) {
        if (p->IsGrouped() || p->IsAggregated()) {
            return true;
        }
    }
    return false;
}

// Reuses AppendSql so both entry points give the same text and the same parameters.
std::string TSimpleExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    AppendSql(criteria, context, sql);
    return sql;
}

// The most common condition of all, written with no text of its own in between.
void TSimpleExpression::AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const {
    sql += FProjection->Sql(criteria, context);
    sql += ' ';
    sql += OperatorText(FOperator);
    sql += " :";
    // CreateParam registers FValue with the context and returns the parameter's name. AddParams
    // repeats this exact call, so a text reused from the shape gets the same parameter.
    sql += FProjection->CreateParam(criteria, context, FValue);
}

bool TSimpleExpression::AppendShape(TSqlKey& key) const {
    // The key is 's', then the operator as one character (Equal is 0 through ILike 7, so each
    // operator differs), then the projection's shape. The value is left out because it goes into a
    // parameter.
    key += 's';
    key += static_cast<char>(FOperator);
    return FProjection->AppendShape(key);
}

void TSimpleExpression::AddParams(const TCriteria& criteria, TSqlContext& context) const {
    FProjection->CreateParam(criteria, context, FValue);
}

void TSimpleExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    projections.push_back(FProjection.get());
}

// Gives the same answer as the base version without filling a vector.
bool TSimpleExpression::InvolvesGroupOrAggregate() const {
    return FProjection->IsGrouped() || FProjection->IsAggregated();
}

TCriterion TSimpleExpression::Clone() const {
    // Copies the value and operator; the projection is rebuilt through CloneSimple so the clone
    // owns its own.
    return std::make_unique<TSimpleExpression>(FProjection->CloneSimple(), FValue, FOperator);
}

std::string TProjectionExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    // Taking the left SQL into a variable first makes sure it is built before the right one.
    // Within a single + expression the two calls would be unsequenced.
    const std::string left = FLeft->Sql(criteria, context);
    return left + " " + OperatorText(FOperator) + " " + FRight->Sql(criteria, context);
}

void TProjectionExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    projections.push_back(FLeft.get());
    projections.push_back(FRight.get());
}

TCriterion TProjectionExpression::Clone() const {
    return std::make_unique<TProjectionExpression>(FLeft->CloneSimple(), FRight->CloneSimple(), FOperator);
}

std::string TIdentifierEqExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    // Needs exactly one id SQL from the solver and exactly one id column from the class mapping; a
    // composite key throws before any parameter is added.
    const std::vector<std::string> idSqls = context.Solver.GetIdSqls(criteria);
    const auto& idColumns = criteria.Explorer().GetIdColumns(*criteria.Clazz());
    if (idSqls.size() != 1 || idColumns.size() != 1) {
        throw EOrmInternalError("composite identifiers are not supported");
    }
    // An empty value means Null. It is written as IS NULL and binds nothing, since = NULL would
    // never match a row.
    if (FValue.IsEmpty()) {
        return idSqls.front() + " IS NULL";
    }
    // The parameter takes the field type of the single id column, so IdEq(5) writes the id SQL
    // followed by = and the name the context returns.
    return idSqls.front() + " = :" + context.AddParam(FValue, idColumns.front()->FieldType);
}

// A Null identifier is written as IS NULL, with no parameter.
bool TIdentifierEqExpression::AppendShape(TSqlKey& key) const {
    key += FValue.IsEmpty() ? 'n' : 'i';
    return true;
}

// Must mirror BuildSql: no parameter for Null, otherwise one typed by the first id column.
void TIdentifierEqExpression::AddParams(const TCriteria& criteria, TSqlContext& context) const {
    if (!FValue.IsEmpty()) {
        context.AddParam(FValue, criteria.Explorer().GetIdColumns(*criteria.Clazz()).front()->FieldType);
    }
}

std::string TLogicalExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    AppendSql(criteria, context, sql);
    return sql;
}

void TLogicalExpression::AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const {
    // Each pair is wrapped in parentheses so nesting keeps its grouping regardless of precedence:
    // And(Or(a, b), c) writes ((a Or b) And c).
    sql += '(';
    FLeftSide->AppendSql(criteria, context, sql);
    sql += ' ';
    sql += GetOperatorText();
    sql += ' ';
    FRightSide->AppendSql(criteria, context, sql);
    sql += ')';
}

bool TLogicalExpression::AppendShape(TSqlKey& key) const {
    key += '(';
    // Stops at the first side without a shape, so a tree has a shape only if each node in it has
    // one.
    if (!FLeftSide->AppendShape(key)) {
        return false;
    }
    AppendKeyPart(key, GetOperatorText());
    if (!FRightSide->AppendShape(key)) {
        return false;
    }
    key += ')';
    return true;
}

void TLogicalExpression::AddParams(const TCriteria& criteria, TSqlContext& context) const {
    // Left before right, the same order in which AppendSql writes them, so the parameters match a
    // reused text.
    FLeftSide->AddParams(criteria, context);
    FRightSide->AddParams(criteria, context);
}

void TLogicalExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    FLeftSide->GetProjections(projections);
    FRightSide->GetProjections(projections);
}

TCriterion TAndExpression::Clone() const {
    // Clones both children, so the copy shares no nodes with the original.
    return std::make_unique<TAndExpression>(FLeftSide->Clone(), FRightSide->Clone());
}

TCriterion TOrExpression::Clone() const {
    return std::make_unique<TOrExpression>(FLeftSide->Clone(), FRightSide->Clone());
}

std::string TNotExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    AppendSql(criteria, context, sql);
    return sql;
}

void TNotExpression::AppendSql(const TCriteria& criteria, TSqlContext& context, std::string& sql) const {
    // The child gets its own parentheses so the negation covers all of it, for example an Or
    // inside.
    sql += "not (";
    FCondition->AppendSql(criteria, context, sql);
    sql += ')';
}

bool TNotExpression::AppendShape(TSqlKey& key) const {
    // The '!' marks negation, so Not(a) and a never give the same key.
    key += '!';
    return FCondition->AppendShape(key);
}

void TNotExpression::AddParams(const TCriteria& criteria, TSqlContext& context) const {
    FCondition->AddParams(criteria, context);
}

void TNotExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    FCondition->GetProjections(projections);
}

TCriterion TNotExpression::Clone() const { return std::make_unique<TNotExpression>(FCondition->Clone()); }

std::string TUnaryExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    // No value is involved: the projection's SQL is followed by the subclass keyword, such as Is
    // Null.
    return FProjection->Sql(criteria, context) + " " + GetOperatorText();
}

bool TUnaryExpression::AppendShape(TSqlKey& key) const {
    // The 'u' tag plus the operator text tells Is Null from Is Not Null over the same projection.
    key += 'u';
    AppendKeyPart(key, GetOperatorText());
    return FProjection->AppendShape(key);
}

void TUnaryExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    projections.push_back(FProjection.get());
}

TCriterion TNullExpression::Clone() const { return std::make_unique<TNullExpression>(FProjection->CloneSimple()); }

TCriterion TNotNullExpression::Clone() const {
    return std::make_unique<TNotNullExpression>(FProjection->CloneSimple());
}

std::string TInExpression::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    // Each value gets its own parameter, comma-separated in list order: three values give in
    // (:n0,:n1,:n2), where n0 to n2 are the names CreateParam returns.
    std::string sql = FProjection->Sql(criteria, context) + " in (";
    for (size_t i = 0; i < FValues.size(); ++i) {
        sql += (i > 0 ? ",:" : ":") + FProjection->CreateParam(criteria, context, FValues[i]);
    }
    return sql + ")";
}

void TInExpression::GetProjections(std::vector<const TProjection*>& projections) const {
    projections.push_back(FProjection.get());
}

TCriterion TInExpression::Clone() const { return std::make_unique<TInExpression>(FProjection->CloneSimple(), FValues); }

// Each value needs a type, so lists of different length throw here at construction, not later when
// SQL is built. FFieldTypes stays empty, which tells BuildSql to type from these member types.
TSqlCriterion::TSqlCriterion(std::string sql, std::vector<TValue> paramValues,
                             std::vector<const Base::TRttiType*> paramTypes)
    : FSql(std::move(sql)), FParamValues(std::move(paramValues)), FParamTypes(std::move(paramTypes)) {
    if (FParamValues.size() != FParamTypes.size()) {
        throw EIncorrectValueTypePairsInSQLCondition();
    }
}

// Reached only through TSqlDBCriterion. FParamTypes stays empty, and FFieldTypes, which must be as
// long as the values, types the parameters.
TSqlCriterion::TSqlCriterion(std::string sql, std::vector<TValue> paramValues, std::vector<Orm::TFieldType> fieldTypes)
    : FSql(std::move(sql)), FParamValues(std::move(paramValues)), FFieldTypes(std::move(fieldTypes)) {
    if (FParamValues.size() != FFieldTypes.size()) {
        throw EIncorrectValueTypePairsInSQLCondition();
    }
}

std::string TSqlCriterion::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    size_t next = 0;
    // Scans character by character, and each '?' becomes a parameter while values remain; after
    // the last value, further '?' are copied as written. For example, "{Age} > ?" with values [18]
    // becomes "{Age} > :" plus the context's name for 18.
    for (const char c : FSql) {
        if (c != '?' || next >= FParamValues.size()) {
            sql += c;
            continue;
        }
        // Field types win when given. Otherwise the explorer resolves the member type to a field
        // type, and a null member type leaves the parameter as ftUnknown.
        const Orm::TFieldType type = !FFieldTypes.empty() ? FFieldTypes[next]
                                     : FParamTypes[next] != nullptr
                                         ? criteria.Explorer().ResolveFieldType(*FParamTypes[next], 0)
                                         : Orm::ftUnknown;
        sql += ":" + context.AddParam(FParamValues[next], type);
        ++next;
    }
    // Braced names are replaced after the '?' pass, on the text that already holds parameter
    // names; each one becomes the solver's SQL for that property.
    return ReplaceBracedProperties(
        sql, [&](std::string_view name) { return context.Solver.GetPropertySql(criteria, name); });
}

std::string TSqlFunctionCriterion::BuildSql(const TCriteria& criteria, TSqlContext& context) const {
    // Looks the name up in the generator's function table; an unknown name throws with the current
    // dialect's name.
    const ISQLFunction* function = context.Generator.GetSqlFunction(FFunctionName);
    if (function == nullptr) {
        throw ESQLFunctionNotFound(FFunctionName, context.Generator.SqlDialect());
    }
    TSqlArgs args;
    TSqlTypes types;
    for (const auto& arg : FArgs) {
        types.push_back(arg->ResultType(criteria, context.Generator));
    }
    // The result type is derived from the argument types and checked before any argument SQL is
    // built, so a non-Boolean function fails without writing text. Types are compared by the
    // address of their RTTI object.
    if (function->GetResultType(types) != &Base::TypeOf<bool>()) {
        throw ESQLFunctionNotBoolean(FFunctionName);
    }
    for (const auto& arg : FArgs) {
        args.push_back(arg->Sql(criteria, context));
    }
    // The function object, not this node, decides how the argument texts are laid out around its
    // name.
    return function->GetSqlFunction(args);
}

void TSqlFunctionCriterion::GetProjections(std::vector<const TProjection*>& projections) const {
    for (const auto& arg : FArgs) {
        projections.push_back(arg.get());
    }
}

TCriterion TSqlFunctionCriterion::Clone() const {
    // Each argument is rebuilt through CloneSimple so the clone owns its own list.
    TSimpleProjections args;
    for (const auto& arg : FArgs) {
        args.push_back(arg->CloneSimple());
    }
    return std::make_unique<TSqlFunctionCriterion>(FFunctionName, std::move(args));
}

TCriterion TExpression::Compare(TExpressionOperator op, std::string propName, TValue value) {
    // Wraps the name in a property projection and defers to the projection form.
    return Compare(op, TProjections::Prop(std::move(propName)), std::move(value));
}

TCriterion TExpression::Compare(TExpressionOperator op, TProj projection, TValue value) {
    return std::make_unique<TSimpleExpression>(std::move(projection), std::move(value), op);
}

TCriterion TExpression::Compare(TExpressionOperator op, TProj left, TProj right) {
    return std::make_unique<TProjectionExpression>(std::move(left), std::move(right), op);
}

TCriterion TExpression::IsNull(std::string propName) { return IsNull(TProjections::Prop(std::move(propName))); }
TCriterion TExpression::IsNull(TProj projection) { return std::make_unique<TNullExpression>(std::move(projection)); }
TCriterion TExpression::IsNotNull(std::string propName) { return IsNotNull(TProjections::Prop(std::move(propName))); }
TCriterion TExpression::IsNotNull(TProj projection) {
    return std::make_unique<TNotNullExpression>(std::move(projection));
}
TCriterion TExpression::IdEq(TValue value) { return std::make_unique<TIdentifierEqExpression>(std::move(value)); }
TCriterion TExpression::In(TProj projection, std::vector<TValue> values) {
    return std::make_unique<TInExpression>(std::move(projection), std::move(values));
}
TCriterion TExpression::And(TCriterion left, TCriterion right) {
    return std::make_unique<TAndExpression>(std::move(left), std::move(right));
}
TCriterion TExpression::Or(TCriterion left, TCriterion right) {
    return std::make_unique<TOrExpression>(std::move(left), std::move(right));
}
TCriterion TExpression::Not(TCriterion condition) { return std::make_unique<TNotExpression>(std::move(condition)); }
// With no values, any '?' in the text stays as written.
TCriterion TExpression::Sql(std::string sql) { return std::make_unique<TSqlCriterion>(std::move(sql)); }
TCriterion TExpression::Sql(std::string sql, std::vector<TValue> values, std::vector<const Base::TRttiType*> types) {
    return std::make_unique<TSqlCriterion>(std::move(sql), std::move(values), std::move(types));
}
// Field-typed parameters go to TSqlDBCriterion because the matching TSqlCriterion constructor is
// protected and make_unique cannot reach it.
TCriterion TExpression::Sql(std::string sql, std::vector<TValue> values, std::vector<Orm::TFieldType> types) {
    return std::make_unique<TSqlDBCriterion>(std::move(sql), std::move(values), std::move(types));
}
TCriterion TExpression::SqlFunction(std::string functionName, TSimpleProjections args) {
    return std::make_unique<TSqlFunctionCriterion>(std::move(functionName), std::move(args));
}

}  // namespace Orm
