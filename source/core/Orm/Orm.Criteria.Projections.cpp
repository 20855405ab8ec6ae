/*
 * Turns projection trees into SQL select items. Simple projections each render one expression
 * through Sql, using the criteria for property and column lookups. They share a TSqlContext whose
 * generator, solver and parameter list serve the whole statement. Composite nodes (aggregate,
 * group, conditional, function, alias, list) render their children and wrap the result. BuildSql,
 * GetSqlAliases and FindAliasSql walk the tree in the same order and advance one shared index per
 * column, so aliases f0_, f1_, ... line up with GetUserAliases and GetResultTypes. Values become
 * named parameters through AddParam, typed from a column when one is known and from the value's
 * own type otherwise.
 */
#include "Orm.Criteria.Projections.h"

#include "Base.Text.h"
#include "Orm.Criteria.Base.h"
#include "Orm.Criteria.Exceptions.h"

namespace Orm {

using Base::TRttiType;
using Base::TValue;

namespace {

// For example, index 0 gives "f0_" and index 12 gives "f12_". BuildSql, GetSqlAliases and
// FindAliasSql all use this one function, so their names match.
std::string SqlAlias(int index) { return "f" + std::to_string(index) + "_"; }

// The field type of a value's own type, for a parameter that no column types.
Orm::TFieldType FieldTypeOf(const TCriteria& criteria, const TValue& value) {
    // A value whose type TypeOfValue does not recognise gives ftUnknown.
    const TRttiType* type = TypeOfValue(value);
    return type != nullptr ? criteria.Explorer().ResolveFieldType(*type, 0) : Orm::ftUnknown;
}

// The lookup depends on the dialect. A name the generator lacks throws ESQLFunctionNotFound,
// naming the dialect, instead of returning null.
const ISQLFunction& FindFunction(const std::string& name, const ISQLGenerator& generator) {
    const ISQLFunction* function = generator.GetSqlFunction(name);
    if (function == nullptr) {
        throw ESQLFunctionNotFound(name, generator.SqlDialect());
    }
    return *function;
}

// Passes a null result type, so TSQLFunctionProjection::ResultType asks the generator's function
// for the type from the argument types.
std::unique_ptr<TSimpleProjection> Function(const char* name, TSimpleProjections args) {
    return std::make_unique<TSQLFunctionProjection>(name, nullptr, std::move(args));
}

// The fold pushes the arguments left to right, so Args(a, b) gives [a, b]. Each argument is moved
// in.
template <class... P>
TSimpleProjections Args(P... projections) {
    TSimpleProjections args;
    (args.push_back(std::move(projections)), ...);
    return args;
}

}  // namespace

// ParamNames picks the name against the current list before the new parameter joins it. Each call
// therefore adds exactly one parameter.
std::string TSqlContext::AddParam(TValue value, Orm::TFieldType type) {
    std::string name = ParamNames.ValidParamName(Params);
    Params.emplace_back(name, std::move(value), type);
    return name;
}

// Only these seven exact types are recognised. Anything else gives nullptr, which FieldTypeOf
// turns into ftUnknown.
const TRttiType* TypeOfValue(const TValue& value) {
    if (value.Is<bool>()) return &Base::TypeOf<bool>();
    if (value.Is<int32_t>()) return &Base::TypeOf<int32_t>();
    if (value.Is<int64_t>()) return &Base::TypeOf<int64_t>();
    if (value.Is<double>()) return &Base::TypeOf<double>();
    if (value.Is<std::string>()) return &Base::TypeOf<std::string>();
    if (value.Is<Base::TDateTime>()) return &Base::TypeOf<Base::TDateTime>();
    if (value.Is<Base::TBytes>()) return &Base::TypeOf<Base::TBytes>();
    return nullptr;
}

// Replaces each {name} with sql(name), so "a{X}b" gives "a" + sql("X") + "b". An opening brace
// with no closing one ends the scan, and the rest is copied as is, so "a{X" stays "a{X". The name
// runs to the next '}', so "{a{b}" passes "a{b".
std::string ReplaceBracedProperties(const std::string& text, const std::function<std::string(std::string_view)>& sql) {
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        result.append(text, at, open - at);
        result += sql(std::string_view(text).substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return result + text.substr(std::min(at, text.size()));
}

// A projection without its own alias still uses up its column's number. For [Prop A, Prop B
// aliased "x"], looking up "x" moves the index from 0 to 1 here, and the aliased node then returns
// "f1_".
std::optional<std::string> TProjection::FindAliasSql(std::string_view, int& index) const {
    ++index;
    return std::nullopt;
}

// One SQL alias per column, numbered from the shared index.
void TProjection::GetSqlAliases(std::vector<std::string>& aliases, int& index) const {
    aliases.push_back(SqlAlias(index++));
}

// An empty user alias for an unaliased column keeps this list the same length as the SQL aliases.
void TProjection::GetUserAliases(std::vector<std::string>& aliases) const { aliases.emplace_back(); }

// Only grouping nodes override this. TProjectionList calls it only on members whose IsGrouped is
// true.
std::string TProjection::GetGroupBySql(const TCriteria&, TSqlContext&) const { throw ENotGroupProjection(); }

// The index advances whether or not an alias is written, so a column keeps its number in every
// walk. For example, at index 2 with addAlias the result is "<expr> As f2_" and the index becomes
// 3.
std::string TSimpleProjection::BuildSql(const TCriteria& criteria, TSqlContext& context, int& index,
                                        bool addAlias) const {
    std::string sql = Sql(criteria, context);
    if (addAlias) {
        sql += " As " + SqlAlias(index);
    }
    ++index;
    return sql;
}

// A simple projection contributes exactly one result type, matching its one column.
void TSimpleProjection::GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                                       std::vector<const TRttiType*>& types) const {
    types.push_back(ResultType(criteria, generator));
}

// By default the parameter is typed from the value's own type. Property and column projections
// override this to use their column's type.
std::string TSimpleProjection::CreateParam(const TCriteria& criteria, TSqlContext& context, const TValue& value) const {
    return context.AddParam(value, FieldTypeOf(criteria, value));
}

// The static_cast relies on a TSimpleProjection's Clone returning a TSimpleProjection. The
// overrides in this file each return their own type.
std::unique_ptr<TSimpleProjection> TSimpleProjection::CloneSimple() const {
    return std::unique_ptr<TSimpleProjection>(static_cast<TSimpleProjection*>(Clone().release()));
}

std::string TPropertyProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    return context.Solver.GetPropertySql(criteria, FPropName);
}

const TRttiType* TPropertyProjection::ResultType(const TCriteria& criteria, const ISQLGenerator&) const {
    // The result type is the real type of the member mapped to the property.
    return &criteria.PropertyColumn(FPropName).Optimization->RealType();
}

// The value goes through the member's conversions so that the parameter holds what the
// column's member would hold, typed as the column.
std::string TPropertyProjection::CreateParam(const TCriteria& criteria, TSqlContext& context,
                                             const TValue& value) const {
    const TColumn& column = criteria.PropertyColumn(FPropName);
    const TRttiOptimization& member = *column.Optimization;
    return context.AddParam(TMappingExplorer::ValueToVariant(TMappingExplorer::VariantToValue(value, member), member),
                            column.FieldType);
}

// The text is the property's column: the name as given tells it.
bool TPropertyProjection::AppendShape(TSqlKey& key) const {
    key += 'p';
    AppendKeyPart(key, FPropName);
    return true;
}

std::string TColumnProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    return context.Solver.GetColumnSql(criteria, FColumnName);
}

// The column is looked up by name on the criteria's class on every call.
const TRttiType* TColumnProjection::ResultType(const TCriteria& criteria, const ISQLGenerator&) const {
    return &criteria.Explorer().GetColumnByName(*criteria.Clazz(), FColumnName).Optimization->RealType();
}

// Typed as the column, but unlike the property form the value is passed on without member
// conversion.
std::string TColumnProjection::CreateParam(const TCriteria& criteria, TSqlContext& context, const TValue& value) const {
    return context.AddParam(value, criteria.Explorer().GetColumnByName(*criteria.Clazz(), FColumnName).FieldType);
}

// Literal constants are written into the SQL text by the generator. Other constants become a
// parameter, which the generator then wraps with the value's field type.
std::string TConstantProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    const Orm::TFieldType fieldType = FieldTypeOf(criteria, FValue);
    if (FLiteral) return context.Generator.GetLiteralValue(FValue, fieldType);
    return context.Generator.GetConstantParamSql(context.AddParam(FValue, fieldType), fieldType, FValue);
}

// For example, sum over a property renders "sum(<property SQL>)". Any parameters of the inner
// projection are added while it renders.
std::string TAggregateProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    return FFunctionName + "(" + FProjection->Sql(criteria, context) + ")";
}

// An explicit result type wins; Count and Avg set one. Otherwise the inner projection's type is
// used.
const TRttiType* TAggregateProjection::ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const {
    return FResultType != nullptr ? FResultType : FProjection->ResultType(criteria, generator);
}

// Deep clone that keeps the function name and result type.
std::unique_ptr<TProjection> TAggregateProjection::Clone() const {
    return std::make_unique<TAggregateProjection>(FFunctionName, FProjection->CloneSimple(), FResultType);
}

// Renders exactly like its inner projection in the select list. The GetGroupBySql override is what
// separates it from the base, which throws.
std::string TGroupProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    return FProjection->Sql(criteria, context);
}

const TRttiType* TGroupProjection::ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const {
    return FProjection->ResultType(criteria, generator);
}

// Renders the same text again for GROUP BY. If the inner expression holds parameters, this second
// render adds a second set of them.
std::string TGroupProjection::GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const {
    return FProjection->Sql(criteria, context);
}

std::unique_ptr<TProjection> TGroupProjection::Clone() const {
    return std::make_unique<TGroupProjection>(FProjection->CloneSimple());
}

TConditionalProjection::TConditionalProjection(std::unique_ptr<TCustomCriterion> condition,
                                               std::unique_ptr<TSimpleProjection> whenTrue,
                                               std::unique_ptr<TSimpleProjection> whenFalse)
    : FCondition(std::move(condition)), FWhenTrue(std::move(whenTrue)), FWhenFalse(std::move(whenFalse)) {}

TConditionalProjection::~TConditionalProjection() = default;

// The three parts are rendered in separate statements so parameters are added in the order they
// appear in the text: condition, true branch, then false branch. The operands of + have no fixed
// evaluation order.
std::string TConditionalProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    const std::string condition = FCondition->BuildSql(criteria, context);
    const std::string whenTrue = FWhenTrue->Sql(criteria, context);
    return "(Case When " + condition + " Then " + whenTrue + " Else " + FWhenFalse->Sql(criteria, context) + " End)";
}

// Types are compared by pointer. If one branch gives null, the other branch's type is used, and if
// both give null the result is null.
const TRttiType* TConditionalProjection::ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const {
    const TRttiType* whenTrue = FWhenTrue->ResultType(criteria, generator);
    const TRttiType* whenFalse = FWhenFalse->ResultType(criteria, generator);
    if (whenTrue != nullptr && whenFalse != nullptr && whenTrue != whenFalse) {
        throw ETypesNotEqualInWhenCondition();
    }
    return whenTrue != nullptr ? whenTrue : whenFalse;
}

// The condition is not consulted; only the branches decide.
bool TConditionalProjection::IsAggregated() const { return FWhenTrue->IsAggregated() || FWhenFalse->IsAggregated(); }

std::unique_ptr<TProjection> TConditionalProjection::Clone() const {
    return std::make_unique<TConditionalProjection>(FCondition->Clone(), FWhenTrue->CloneSimple(),
                                                    FWhenFalse->CloneSimple());
}

// For example, "{Price} * 2" renders the Price property's SQL followed by " * 2". Text outside
// braces is passed through unchanged.
std::string TSQLProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    return ReplaceBracedProperties(
        FSql, [&](std::string_view name) { return context.Solver.GetPropertySql(criteria, name); });
}

// The function is looked up before any argument renders, so an unknown name throws before any
// argument adds a parameter. Arguments render in their stored order.
std::string TSQLFunctionProjection::Sql(const TCriteria& criteria, TSqlContext& context) const {
    const ISQLFunction& function = FindFunction(FFunctionName, context.Generator);
    TSqlArgs args;
    for (const auto& arg : FArgs) {
        args.push_back(arg->Sql(criteria, context));
    }
    return function.GetSqlFunction(args);
}

// An explicit result type skips the lookup altogether. Otherwise the argument types, in order, go
// to the function, which picks the result.
const TRttiType* TSQLFunctionProjection::ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const {
    if (FResultType != nullptr) {
        return FResultType;
    }
    TSqlTypes types;
    for (const auto& arg : FArgs) {
        types.push_back(arg->ResultType(criteria, generator));
    }
    return FindFunction(FFunctionName, generator).GetResultType(types);
}

// True if any argument is aggregated. A function with no arguments gives false.
bool TSQLFunctionProjection::IsAggregated() const {
    for (const auto& arg : FArgs) {
        if (arg->IsAggregated()) {
            return true;
        }
    }
    return false;
}

// Deep clone of every argument, keeping the name and result type.
std::unique_ptr<TProjection> TSQLFunctionProjection::Clone() const {
    TSimpleProjections args;
    for (const auto& arg : FArgs) {
        args.push_back(arg->CloneSimple());
    }
    return std::make_unique<TSQLFunctionProjection>(FFunctionName, FResultType, std::move(args));
}

// Returns the list itself so calls can chain.
TProjectionList& TProjectionList::Add(std::unique_ptr<TProjection> projection) {
    FProjections.push_back(std::move(projection));
    return *this;
}

// The first member with a match wins. Members before it advance the index for their own columns.
std::optional<std::string> TProjectionList::FindAliasSql(std::string_view userAlias, int& index) const {
    for (const auto& p : FProjections) {
        if (auto found = p->FindAliasSql(userAlias, index)) {
            return found;
        }
    }
    return std::nullopt;
}

void TProjectionList::GetSqlAliases(std::vector<std::string>& aliases, int& index) const {
    for (const auto& p : FProjections) {
        p->GetSqlAliases(aliases, index);
    }
}

void TProjectionList::GetUserAliases(std::vector<std::string>& aliases) const {
    for (const auto& p : FProjections) {
        p->GetUserAliases(aliases);
    }
}

void TProjectionList::GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                                     std::vector<const TRttiType*>& types) const {
    for (const auto& p : FProjections) {
        p->GetResultTypes(criteria, generator, types);
    }
}

std::string TProjectionList::BuildSql(const TCriteria& criteria, TSqlContext& context, int& index,
                                      bool addAlias) const {
    std::string sql;
    for (const auto& p : FProjections) {
        // The index is shared across members. For example, two simple members with addAlias give
        // "<a> As f0_, <b> As f1_".
        sql += (sql.empty() ? "" : ", ") + p->BuildSql(criteria, context, index, addAlias);
    }
    return sql;
}

// Only grouped members contribute. A list with none gives an empty string.
std::string TProjectionList::GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const {
    std::string sql;
    for (const auto& p : FProjections) {
        if (p->IsGrouped()) {
            sql += (sql.empty() ? "" : ", ") + p->GetGroupBySql(criteria, context);
        }
    }
    return sql;
}

bool TProjectionList::IsGrouped() const {
    for (const auto& p : FProjections) {
        if (p->IsGrouped()) {
            return true;
        }
    }
    return false;
}

bool TProjectionList::IsAggregated() const {
    for (const auto& p : FProjections) {
        if (p->IsAggregated()) {
            return true;
        }
    }
    return false;
}

// Deep clone, keeping member order.
std::unique_ptr<TProjection> TProjectionList::Clone() const {
    auto copy = std::make_unique<TProjectionList>();
    for (const auto& p : FProjections) {
        copy->Add(p->Clone());
    }
    return copy;
}

std::optional<std::string> TAliasedProjection::FindAliasSql(std::string_view userAlias, int& index) const {
    // The match ignores case. On a match the inner projection is not searched and one index is
    // used.
    if (Base::SameText(FAlias, userAlias)) {
        return SqlAlias(index++);
    }
    return FProjection->FindAliasSql(userAlias, index);
}

// Aliases inside the SQL stay numbered. The user alias only appears through GetUserAliases.
void TAliasedProjection::GetSqlAliases(std::vector<std::string>& aliases, int& index) const {
    FProjection->GetSqlAliases(aliases, index);
}

// One entry per column, as GetSqlAliases gives: the alias names the inner projection's
// first column, and the others keep what the inner projection calls them.
void TAliasedProjection::GetUserAliases(std::vector<std::string>& aliases) const {
    const size_t first = aliases.size();
    FProjection->GetUserAliases(aliases);
    if (aliases.size() > first) {
        aliases[first] = FAlias;
    }
}

void TAliasedProjection::GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                                        std::vector<const TRttiType*>& types) const {
    FProjection->GetResultTypes(criteria, generator, types);
}

// The user alias is never written into the SQL; columns are named by their numbered aliases.
std::string TAliasedProjection::BuildSql(const TCriteria& criteria, TSqlContext& context, int& index,
                                         bool addAlias) const {
    return FProjection->BuildSql(criteria, context, index, addAlias);
}

// Delegates, so an aliased group still adds to GROUP BY, and an aliased non-group throws like the
// base.
std::string TAliasedProjection::GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const {
    return FProjection->GetGroupBySql(criteria, context);
}

std::unique_ptr<TProjection> TAliasedProjection::Clone() const {
    return std::make_unique<TAliasedProjection>(FProjection->Clone(), FAlias);
}

std::unique_ptr<TPropertyProjection> TProjections::Prop(std::string propName) {
    return std::make_unique<TPropertyProjection>(std::move(propName));
}
std::unique_ptr<TConstantProjection> TProjections::Value(TValue value) {
    return std::make_unique<TConstantProjection>(std::move(value));
}
std::unique_ptr<TConstantProjection> TProjections::Literal(int64_t value) {
    // The literal factories set the flag that makes TConstantProjection::Sql inline the value.
    // Value passes no flag.
    return std::make_unique<TConstantProjection>(value, true);
}
std::unique_ptr<TConstantProjection> TProjections::Literal(std::string value) {
    return std::make_unique<TConstantProjection>(std::move(value), true);
}
std::unique_ptr<TSimpleProjection> TProjections::Group(std::unique_ptr<TSimpleProjection> p) {
    return std::make_unique<TGroupProjection>(std::move(p));
}
std::unique_ptr<TSimpleProjection> TProjections::Count(std::unique_ptr<TSimpleProjection> p) {
    // count always reports int64_t, whatever its argument's type.
    return std::make_unique<TAggregateProjection>("count", std::move(p), &Base::TypeOf<int64_t>());
}
std::unique_ptr<TSimpleProjection> TProjections::Sum(std::unique_ptr<TSimpleProjection> p) {
    // sum, max and min pass no result type here, so they report the argument's type.
    return std::make_unique<TAggregateProjection>("sum", std::move(p));
}
std::unique_ptr<TSimpleProjection> TProjections::Avg(std::unique_ptr<TSimpleProjection> p) {
    // avg always reports double.
    return std::make_unique<TAggregateProjection>("avg", std::move(p), &Base::TypeOf<double>());
}
std::unique_ptr<TSimpleProjection> TProjections::Max(std::unique_ptr<TSimpleProjection> p) {
    return std::make_unique<TAggregateProjection>("max", std::move(p));
}
std::unique_ptr<TSimpleProjection> TProjections::Min(std::unique_ptr<TSimpleProjection> p) {
    return std::make_unique<TAggregateProjection>("min", std::move(p));
}
std::unique_ptr<TSimpleProjection> TProjections::Upper(std::unique_ptr<TSimpleProjection> p) {
    // Function projections are resolved by name in the generator only when SQL or the result type
    // is built.
    return Function("upper", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Lower(std::unique_ptr<TSimpleProjection> p) {
    return Function("lower", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Length(std::unique_ptr<TSimpleProjection> p) {
    return Function("length", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::ByteLength(std::unique_ptr<TSimpleProjection> p) {
    return Function("bytelength", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Year(std::unique_ptr<TSimpleProjection> p) {
    return Function("year", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Month(std::unique_ptr<TSimpleProjection> p) {
    return Function("month", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Day(std::unique_ptr<TSimpleProjection> p) {
    return Function("day", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Hour(std::unique_ptr<TSimpleProjection> p) {
    return Function("hour", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Minute(std::unique_ptr<TSimpleProjection> p) {
    return Function("minute", Args(std::move(p)));
}
std::unique_ptr<TSimpleProjection> TProjections::Second(std::unique_ptr<TSimpleProjection> p) {
    return Function("second", Args(std::move(p)));
}

std::unique_ptr<TSimpleProjection> TProjections::Substring(std::unique_ptr<TSimpleProjection> text,
                                                           std::unique_ptr<TSimpleProjection> start,
                                                           std::unique_ptr<TSimpleProjection> length) {
    TSimpleProjections args = Args(std::move(text), std::move(start));
    // Without a length the function gets two arguments, text and start.
    if (length != nullptr) {
        args.push_back(std::move(length));
    }
    return Function("substring", std::move(args));
}

std::unique_ptr<TSimpleProjection> TProjections::Position(std::unique_ptr<TSimpleProjection> part,
                                                          std::unique_ptr<TSimpleProjection> text) {
    // The part sought comes first and the text searched second.
    return Function("position", Args(std::move(part), std::move(text)));
}
std::unique_ptr<TSimpleProjection> TProjections::Concat(std::unique_ptr<TSimpleProjection> a,
                                                        std::unique_ptr<TSimpleProjection> b) {
    return Function("concat", Args(std::move(a), std::move(b)));
}
std::unique_ptr<TSimpleProjection> TProjections::Add(std::unique_ptr<TSimpleProjection> a,
                                                     std::unique_ptr<TSimpleProjection> b) {
    // Arithmetic is a named generator function like any other, so the dialect's function decides
    // the SQL text and the result type.
    return Function("add", Args(std::move(a), std::move(b)));
}
std::unique_ptr<TSimpleProjection> TProjections::Subtract(std::unique_ptr<TSimpleProjection> a,
                                                          std::unique_ptr<TSimpleProjection> b) {
    return Function("subtract", Args(std::move(a), std::move(b)));
}
std::unique_ptr<TSimpleProjection> TProjections::Multiply(std::unique_ptr<TSimpleProjection> a,
                                                          std::unique_ptr<TSimpleProjection> b) {
    return Function("multiply", Args(std::move(a), std::move(b)));
}
std::unique_ptr<TSimpleProjection> TProjections::Divide(std::unique_ptr<TSimpleProjection> a,
                                                        std::unique_ptr<TSimpleProjection> b) {
    return Function("divide", Args(std::move(a), std::move(b)));
}

std::unique_ptr<TSimpleProjection> TProjections::Condition(std::unique_ptr<TCustomCriterion> condition,
                                                           std::unique_ptr<TSimpleProjection> whenTrue,
                                                           std::unique_ptr<TSimpleProjection> whenFalse) {
    // The node takes ownership of the condition and both branches.
    return std::make_unique<TConditionalProjection>(std::move(condition), std::move(whenTrue), std::move(whenFalse));
}

std::unique_ptr<TProjectionList> TProjections::ProjectionList(std::vector<std::unique_ptr<TProjection>> projections) {
    return std::make_unique<TProjectionList>(std::move(projections));
}

std::unique_ptr<TProjection> TProjections::Alias(std::unique_ptr<TProjection> projection, std::string alias) {
    // Any projection can be wrapped, lists included.
    return std::make_unique<TAliasedProjection>(std::move(projection), std::move(alias));
}

std::unique_ptr<TSimpleProjection> TProjections::Sql(std::string sql, const TRttiType* resultType) {
    // The text may hold {Name} placeholders, resolved to property SQL at render time.
    return std::make_unique<TSQLProjection>(std::move(sql), resultType);
}

std::unique_ptr<TSimpleProjection> TProjections::SqlFunction(std::string functionName, const TRttiType* resultType,
                                                             TSimpleProjections args) {
    // The caller may fix the result type here. A null type lets the function decide from the
    // argument types.
    return std::make_unique<TSQLFunctionProjection>(std::move(functionName), resultType, std::move(args));
}

}  // namespace Orm
