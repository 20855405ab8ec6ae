/*
 * Defines the projection tree that a criteria query turns into select-list SQL, GROUP BY SQL,
 * result types and column aliases. Simple projections each produce one value and can nest as
 * operands of aggregates, functions and conditionals, while TProjectionList and TAliasedProjection
 * compose them for the select list. Every SQL call is passed the criteria and a TSqlContext, whose
 * parameter list collects the constants, and select-list calls share an int counter that advances
 * with each position. Children are held by unique_ptr, so every node offers Clone for deep copies,
 * and TProjections builds the nodes.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Rtti.h"
#include "Orm.Drivers.Interfaces.h"
#include "Orm.Sql.Interfaces.h"
#include "Orm.Sql.TextCache.h"

namespace Orm {

// Only referenced: projections receive the criteria by const reference and pass it on to the
// solver.
class TCriteria;

// Turns property and column names into aliased column SQL; the SELECT builder provides it.
class ICriteriaSolver {
public:
    virtual ~ICriteriaSolver() = default;
    virtual std::string GetPropertySql(const TCriteria& criteria, std::string_view propName) = 0;
    // Takes the class and table alias directly instead of a criteria, so a property can be
    // resolved against a class other than the criteria's own.
    virtual std::string GetTranslatedPropSql(const Base::TRttiClass& clazz, std::string_view alias,
                                             std::string_view propName) = 0;
    virtual std::string GetColumnSql(const TCriteria& criteria, std::string_view columnName) = 0;
    // Returns a list, so callers must accept more than one id column.
    virtual std::vector<std::string> GetIdSqls(const TCriteria& criteria) = 0;
    virtual std::string GetFieldSql(const Base::TRttiClass& clazz, std::string_view alias, std::string_view field) = 0;
};

// What writing one statement's fragments needs: the solver, the statement's parameter
// list (new parameters are appended, named p_0, p_1, ...) and the dialect.
struct TSqlContext {
    // The context holds references only, so the solver, parameter list and generator must outlive
    // it.
    ICriteriaSolver& Solver;
    TDBParams& Params;
    const ISQLGenerator& Generator;

    // Appends a parameter with the next free name and returns that name.
    std::string AddParam(Base::TValue value, Orm::TFieldType type);
    // A statement with thousands of constants must not search the list for each new name.
    TDBParamNames ParamNames{};
};

// The declared type of a value's kind (Integer, Int64, Double, string, ...); none when empty.
const Base::TRttiType* TypeOfValue(const Base::TValue& value);

// Replaces every "{Name}" in `text` by the SQL the callback gives for that property name.
std::string ReplaceBracedProperties(const std::string& text, const std::function<std::string(std::string_view)>& sql);

// Base of every projection node; the defaults declared here apply to any kind that does not
// override them.
class TProjection {
public:
    virtual ~TProjection() = default;

    // The SQL alias (f0_, f1_, ...) of the projection with that user alias, if any;
    // `index` counts select-list positions as the search goes.
    virtual std::optional<std::string> FindAliasSql(std::string_view userAlias, int& index) const;
    // Appends select-list aliases using the same index counter as BuildSql and FindAliasSql, so
    // callers should start all three from the same value to keep positions in step.
    virtual void GetSqlAliases(std::vector<std::string>& aliases, int& index) const;
    // Takes no index, since user aliases are names given by the caller rather than positions.
    virtual void GetUserAliases(std::vector<std::string>& aliases) const;
    // Appends to `types` rather than returning one type, because list nodes cover several
    // select-list positions.
    virtual void GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                                std::vector<const Base::TRttiType*>& types) const = 0;
    // The SQL for the select list (with " As f<index>_" when `addAlias`) or for an operand.
    virtual std::string BuildSql(const TCriteria& criteria, TSqlContext& context, int& index, bool addAlias) const = 0;
    // Declared with a default in the base; the group, list and alias kinds override it.
    virtual std::string GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const;
    // Both flags default to false; composite kinds override them to report on what they wrap.
    virtual bool IsGrouped() const { return false; }
    virtual bool IsAggregated() const { return false; }
    // Kinds with unique_ptr children cannot be copied member-wise, so they define Clone out of
    // line; kinds with only copyable members copy themselves through make_unique(*this).
    virtual std::unique_ptr<TProjection> Clone() const = 0;
};

// A projection with one value: an operand of conditions, orderings and functions.
class TSimpleProjection : public TProjection {
public:
    // Overridden once for all simple kinds, which supply their text through Sql and ResultType
    // instead.
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context, int& index, bool addAlias) const override;
    void GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                        std::vector<const Base::TRttiType*>& types) const override;
    // The projection's SQL as an operand.
    virtual std::string Sql(const TCriteria& criteria, TSqlContext& context) const = 0;
    // May return nullptr, as TNullProjection always does and a constant holding an empty value
    // does.
    virtual const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const = 0;
    // Adds a parameter for a value compared with this projection and returns its name. The
    // parameter is typed by the value's own type unless the projection knows a column.
    virtual std::string CreateParam(const TCriteria& criteria, TSqlContext& context, const Base::TValue& value) const;
    // Appends what the projection's text depends on to a criteria's shape (see
    // TCustomCriterion::AppendShape); false for a kind that has none.
    virtual bool AppendShape(TSqlKey&) const { return false; }
    // Typed clone, so composite kinds can copy their children and keep them as TSimpleProjection.
    std::unique_ptr<TSimpleProjection> CloneSimple() const;
};

using TSimpleProjections = std::vector<std::unique_ptr<TSimpleProjection>>;

// Names a property of the criteria's class; it overrides both CreateParam and AppendShape.
class TPropertyProjection : public TSimpleProjection {
public:
    explicit TPropertyProjection(std::string propName) : FPropName(std::move(propName)) {}
    const std::string& PropName() const { return FPropName; }
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    std::string CreateParam(const TCriteria& criteria, TSqlContext& context, const Base::TValue& value) const override;
    // Among the kinds in this header only this one overrides AppendShape; every other kind returns
    // false.
    bool AppendShape(TSqlKey& key) const override;
    // A member-wise copy suffices because the only state is the property name.
    std::unique_ptr<TProjection> Clone() const override { return std::make_unique<TPropertyProjection>(*this); }

private:
    std::string FPropName;
};

// Names a raw column; it overrides CreateParam but keeps the default AppendShape, so it reports no
// shape.
class TColumnProjection : public TSimpleProjection {
public:
    explicit TColumnProjection(std::string columnName) : FColumnName(std::move(columnName)) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    std::string CreateParam(const TCriteria& criteria, TSqlContext& context, const Base::TValue& value) const override;
    std::unique_ptr<TProjection> Clone() const override { return std::make_unique<TColumnProjection>(*this); }

private:
    std::string FColumnName;
};

// A value sent as a parameter, or written into the SQL as a literal.
class TConstantProjection : public TSimpleProjection {
public:
    // Sent as a parameter unless `literal` is true.
    explicit TConstantProjection(Base::TValue value, bool literal = false)
        : FValue(std::move(value)), FLiteral(literal) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria&, const ISQLGenerator&) const override {
        // The type comes only from the held value, so an empty value gives nullptr.
        return TypeOfValue(FValue);
    }
    std::unique_ptr<TProjection> Clone() const override { return std::make_unique<TConstantProjection>(*this); }

private:
    Base::TValue FValue;
    // Chooses between writing FValue into the SQL text and adding it as a parameter.
    bool FLiteral;
};

// Its text is always "NULL" and it has no type, so any type must come from the other operand.
class TNullProjection : public TSimpleProjection {
public:
    std::string Sql(const TCriteria&, TSqlContext&) const override { return "NULL"; }
    const Base::TRttiType* ResultType(const TCriteria&, const ISQLGenerator&) const override { return nullptr; }
    std::unique_ptr<TProjection> Clone() const override { return std::make_unique<TNullProjection>(); }
};

// Wraps one operand in the named aggregate function and always reports itself as aggregated.
class TAggregateProjection : public TSimpleProjection {
public:
    TAggregateProjection(std::string functionName, std::unique_ptr<TSimpleProjection> projection,
                         const Base::TRttiType* resultType = nullptr)
        : FFunctionName(std::move(functionName)), FProjection(std::move(projection)), FResultType(resultType) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    bool IsAggregated() const override { return true; }
    // Defined out of line because it must deep-copy FProjection.
    std::unique_ptr<TProjection> Clone() const override;

private:
    std::string FFunctionName;
    std::unique_ptr<TSimpleProjection> FProjection;
    // Not owned; nullptr unless the caller gave one.
    const Base::TRttiType* FResultType;
};

// Marks its operand as a grouping key: IsGrouped is always true and GROUP BY text comes from
// GetGroupBySql.
class TGroupProjection : public TSimpleProjection {
public:
    explicit TGroupProjection(std::unique_ptr<TSimpleProjection> projection) : FProjection(std::move(projection)) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    std::string GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const override;
    bool IsGrouped() const override { return true; }
    // Defined out of line because it must deep-copy FProjection.
    std::unique_ptr<TProjection> Clone() const override;

private:
    std::unique_ptr<TSimpleProjection> FProjection;
};

// Left incomplete here, which is why TConditionalProjection's constructor and destructor are
// declared rather than defined inline: a unique_ptr to an incomplete type needs its destructor
// defined where the type is complete.
class TCustomCriterion;

// (Case When condition Then a Else b End); both branches must have the same result type.
class TConditionalProjection : public TSimpleProjection {
public:
    TConditionalProjection(std::unique_ptr<TCustomCriterion> condition, std::unique_ptr<TSimpleProjection> whenTrue,
                           std::unique_ptr<TSimpleProjection> whenFalse);
    ~TConditionalProjection() override;
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    // Computed out of line rather than fixed, so the result depends on the wrapped parts.
    bool IsAggregated() const override;
    std::unique_ptr<TProjection> Clone() const override;

private:
    // Each conditional owns its condition and both branches.
    std::unique_ptr<TCustomCriterion> FCondition;
    std::unique_ptr<TSimpleProjection> FWhenTrue;
    std::unique_ptr<TSimpleProjection> FWhenFalse;
};

// Free SQL in which "{Property}" stands for that property's column.
class TSQLProjection : public TSimpleProjection {
public:
    // The result type is supplied by the caller and returned unchanged, since free SQL cannot be
    // typed from its text.
    TSQLProjection(std::string sql, const Base::TRttiType* resultType)
        : FSql(std::move(sql)), FResultType(resultType) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria&, const ISQLGenerator&) const override { return FResultType; }
    std::unique_ptr<TProjection> Clone() const override { return std::make_unique<TSQLProjection>(*this); }

private:
    std::string FSql;
    // Not owned; returned as given, so it may be nullptr.
    const Base::TRttiType* FResultType;
};

// A function of the dialect's function table over argument projections.
class TSQLFunctionProjection : public TSimpleProjection {
public:
    // Takes ownership of every argument projection in `args`.
    TSQLFunctionProjection(std::string functionName, const Base::TRttiType* resultType, TSimpleProjections args)
        : FFunctionName(std::move(functionName)), FResultType(resultType), FArgs(std::move(args)) {}
    std::string Sql(const TCriteria& criteria, TSqlContext& context) const override;
    const Base::TRttiType* ResultType(const TCriteria& criteria, const ISQLGenerator& generator) const override;
    // Computed out of line, so it can depend on the argument projections.
    bool IsAggregated() const override;
    std::unique_ptr<TProjection> Clone() const override;

private:
    std::string FFunctionName;
    const Base::TRttiType* FResultType;
    TSimpleProjections FArgs;
};

// Holds any projection kinds, including nested lists and aliased nodes, and covers one select-list
// position per simple member.
class TProjectionList : public TProjection {
public:
    TProjectionList() = default;
    explicit TProjectionList(std::vector<std::unique_ptr<TProjection>> projections)
        : FProjections(std::move(projections)) {}
    // Returns the list itself, so calls can be chained.
    TProjectionList& Add(std::unique_ptr<TProjection> projection);

    std::optional<std::string> FindAliasSql(std::string_view userAlias, int& index) const override;
    void GetSqlAliases(std::vector<std::string>& aliases, int& index) const override;
    void GetUserAliases(std::vector<std::string>& aliases) const override;
    void GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                        std::vector<const Base::TRttiType*>& types) const override;
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context, int& index, bool addAlias) const override;
    std::string GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const override;
    bool IsGrouped() const override;
    bool IsAggregated() const override;
    // Defined out of line because it must deep-copy each member.
    std::unique_ptr<TProjection> Clone() const override;

private:
    std::vector<std::unique_ptr<TProjection>> FProjections;
};

// A projection known to orderings and result rows by a user alias.
class TAliasedProjection : public TProjection {
public:
    // Adds a name to one wrapped projection; the grouping and aggregate flags are forwarded
    // unchanged.
    TAliasedProjection(std::unique_ptr<TProjection> projection, std::string alias)
        : FProjection(std::move(projection)), FAlias(std::move(alias)) {}
    std::optional<std::string> FindAliasSql(std::string_view userAlias, int& index) const override;
    void GetSqlAliases(std::vector<std::string>& aliases, int& index) const override;
    void GetUserAliases(std::vector<std::string>& aliases) const override;
    void GetResultTypes(const TCriteria& criteria, const ISQLGenerator& generator,
                        std::vector<const Base::TRttiType*>& types) const override;
    std::string BuildSql(const TCriteria& criteria, TSqlContext& context, int& index, bool addAlias) const override;
    std::string GetGroupBySql(const TCriteria& criteria, TSqlContext& context) const override;
    bool IsGrouped() const override { return FProjection->IsGrouped(); }
    bool IsAggregated() const override { return FProjection->IsAggregated(); }
    std::unique_ptr<TProjection> Clone() const override;

private:
    std::unique_ptr<TProjection> FProjection;
    // The caller's name, which FindAliasSql matches and GetUserAliases reports.
    std::string FAlias;
};

// Projection factories.
struct TProjections {
    static std::unique_ptr<TPropertyProjection> Prop(std::string propName);
    static std::unique_ptr<TConstantProjection> Value(Base::TValue value);
    // Both Literal overloads make a constant that is written into the SQL instead of bound as a
    // parameter.
    static std::unique_ptr<TConstantProjection> Literal(int64_t value);
    static std::unique_ptr<TConstantProjection> Literal(std::string value);
    static std::unique_ptr<TSimpleProjection> Group(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Count(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Sum(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Avg(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Max(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Min(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Upper(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Lower(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Length(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> ByteLength(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Year(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Month(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Day(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Hour(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Minute(std::unique_ptr<TSimpleProjection> projection);
    static std::unique_ptr<TSimpleProjection> Second(std::unique_ptr<TSimpleProjection> projection);
    // `length` is optional; nullptr, the default, means no length.
    static std::unique_ptr<TSimpleProjection> Substring(std::unique_ptr<TSimpleProjection> text,
                                                        std::unique_ptr<TSimpleProjection> start,
                                                        std::unique_ptr<TSimpleProjection> length = nullptr);
    static std::unique_ptr<TSimpleProjection> Position(std::unique_ptr<TSimpleProjection> part,
                                                       std::unique_ptr<TSimpleProjection> text);
    static std::unique_ptr<TSimpleProjection> Concat(std::unique_ptr<TSimpleProjection> a,
                                                     std::unique_ptr<TSimpleProjection> b);
    static std::unique_ptr<TSimpleProjection> Add(std::unique_ptr<TSimpleProjection> a,
                                                  std::unique_ptr<TSimpleProjection> b);
    static std::unique_ptr<TSimpleProjection> Subtract(std::unique_ptr<TSimpleProjection> a,
                                                       std::unique_ptr<TSimpleProjection> b);
    static std::unique_ptr<TSimpleProjection> Multiply(std::unique_ptr<TSimpleProjection> a,
                                                       std::unique_ptr<TSimpleProjection> b);
    static std::unique_ptr<TSimpleProjection> Divide(std::unique_ptr<TSimpleProjection> a,
                                                     std::unique_ptr<TSimpleProjection> b);
    static std::unique_ptr<TSimpleProjection> Condition(std::unique_ptr<TCustomCriterion> condition,
                                                        std::unique_ptr<TSimpleProjection> whenTrue,
                                                        std::unique_ptr<TSimpleProjection> whenFalse);
    static std::unique_ptr<TProjectionList> ProjectionList(std::vector<std::unique_ptr<TProjection>> projections = {});
    // Returns the base type, because an alias may wrap a list as well as a simple projection.
    static std::unique_ptr<TProjection> Alias(std::unique_ptr<TProjection> projection, std::string alias);
    static std::unique_ptr<TSimpleProjection> Sql(std::string sql, const Base::TRttiType* resultType);
    static std::unique_ptr<TSimpleProjection> SqlFunction(std::string functionName, const Base::TRttiType* resultType,
                                                          TSimpleProjections args);
};

}  // namespace Orm
