/*
 * Runs criteria queries through the object manager against an in-memory connection. The connection
 * keeps a map of table name to one row, keyed by column alias, and logs every query it answers.
 * Each statement it creates holds references to that map and that log, so the connection must
 * outlive its statements. One test reads two classes in turn and checks that each one finds its
 * own row by its own aliases. The other runs pairs of criteria, each pair differing in one
 * respect. It checks that the SQL and parameters sent match what TCriteriaSelectBuilder builds for
 * that criteria alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Base.Rtti.Builder.h"
#include "EntitiesUnit.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Engine.ObjectManager.h"
#include "Orm.Mapping.Attributes.h"
#include "Orm.Sql.Firebird.h"

using Base::TValue;
using Orm::Column;

namespace {

// A second entity with a table and columns of its own, so that what is built once per
// class can be told apart from what belongs to another class.
class TTag : public Base::TObject {
public:
    int32_t FTagId = 0;
    std::string FLabel;
};

// TTag maps to table TAGS. Its identifier FTagId has no generator; TAG_ID is a required column and
// LABEL has length 20.
const Base::TRttiClass& Tag = Base::TRttiRegistry::Instance().Register(
    Base::TClassBuilder<TTag>("SelecterTest", "TTag")
        .Attribute(Orm::Entity())
        .Attribute(Orm::Table("TAGS"))
        .Attribute(Orm::Id("FTagId", Orm::TIdGenerator::None))
        .Field("FTagId", &TTag::FTagId, {Column("TAG_ID", {Orm::TColumnProp::Required})})
        .Field("FLabel", &TTag::FLabel, {Column("LABEL", {}, 20)})
        .Build());

// One row of named fields; a name the row lacks fails as a driver would fail it.
class TRow : public Orm::IDBResultSet2 {
public:
    explicit TRow(std::map<std::string, TValue> fields) : FFields(std::move(fields)) {}

    // std::exchange sets FRead and returns its old value. Next is therefore true once and false on
    // every call after, giving exactly one row.
    bool Next() override { return !std::exchange(FRead, true); }
    // An index is a position in the map's sorted key order, the same position GetFieldIndex
    // returns for a name. std::next walks to it without a range check, so only indexes from
    // GetFieldIndex should be passed.
    TValue GetFieldValue(size_t index) override { return std::next(FFields.begin(), index)->second; }
    TValue GetFieldValue(std::string_view name) override { return GetFieldValue(GetFieldIndex(name)); }
    size_t GetFieldIndex(std::string_view name) override {
        const auto found = FFields.find(std::string(name));
        // A reader asking for an alias of another class's select list fails here with
        // runtime_error.
        if (found == FFields.end()) throw std::runtime_error("no field " + std::string(name));
        return static_cast<size_t>(std::distance(FFields.begin(), found));
    }

private:
    std::map<std::string, TValue> FFields;
    bool FRead = false;
};

// A query as the database got it: its text and each parameter as statement logs show it.
struct TQuery {
    std::string Sql;
    std::vector<std::string> Params;
};

// Uses each parameter's ToString, so expected and logged parameters compare as plain text.
std::vector<std::string> ParamTexts(const Orm::TDBParams& params) {
    std::vector<std::string> texts;
    for (const Orm::TDBParam& param : params) texts.push_back(param.ToString());
    return texts;
}

// Answers every query with the one row of the table it names, and logs the query.
class TTableRows : public Orm::IDBStatement {
public:
    // Holds references to the connection's tables and query log, not copies. Rows added to the
    // connection later are still seen.
    TTableRows(const std::map<std::string, std::map<std::string, TValue>>& tables, std::vector<TQuery>& log)
        : FTables(tables), FLog(log) {}

    void SetSQLCommand(std::string_view sql) override { FQuery.Sql = sql; }
    void SetParams(const Orm::TDBParams& params) override { FQuery.Params = ParamTexts(params); }
    // Execute returns 1 and logs nothing; only ExecuteQuery is recorded.
    int64_t Execute() override { return 1; }
    // The query is logged before the table is matched, so a query that names no table still
    // appears in the log before the throw.
    std::shared_ptr<Orm::IDBResultSet> ExecuteQuery() override {
        FLog.push_back(FQuery);
        for (const auto& [table, row] : FTables) {
            // The match needs a space after the table name, as in "FROM TRX_DEP A", so one table
            // name cannot match a longer name that starts with it. Tables are tried in key order,
            // and the first match wins.
            if (FQuery.Sql.find("FROM " + table + " ") != std::string::npos) return std::make_shared<TRow>(row);
        }
        throw std::runtime_error("no table in " + FQuery.Sql);
    }

private:
    const std::map<std::string, std::map<std::string, TValue>>& FTables;
    std::vector<TQuery>& FLog;
    TQuery FQuery;
};

class TNoTransaction : public Orm::IDBTransaction {
public:
    void Commit() override {}
    void Rollback() override {}
};

class TTablesConnection : public Orm::IDBConnection {
public:
    std::map<std::string, std::map<std::string, TValue>> Tables;
    // Every statement from this connection appends here, so the log holds all queries since it was
    // last cleared.
    std::vector<TQuery> Queries;

    void Connect() override {}
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    std::shared_ptr<Orm::IDBStatement> CreateStatement() override {
        return std::make_shared<TTableRows>(Tables, Queries);
    }
    std::shared_ptr<Orm::IDBTransaction> BeginTransaction() override { return std::make_shared<TNoTransaction>(); }
    std::string SqlDialect() override { return "Firebird"; }
};

// A row in the table of each class.
std::shared_ptr<TTablesConnection> WithOneRowEach() {
    // Each class's table is aliased A in its select list, so the row fields are named "A_" plus
    // the column. DESCRIPTION and ID_TRX_CORRECTION hold empty TValues, to be read as nulls.
    auto connection = std::make_shared<TTablesConnection>();
    connection->Tables["TAGS"] = {{"A_TAG_ID", 7}, {"A_LABEL", std::string("urgent")}};
    connection->Tables["TRX_DEP"] = {{"A_ID", 5},
                                     {"A_PRICE_VAL", 12.5},
                                     {"A_DATE_TRX", Base::TDateTime(45000.0)},
                                     {"A_EMAIL", std::string("someone@example.com")},
                                     {"A_DESCRIPTION", TValue()},
                                     {"A_CHANNEL", std::string("web")},
                                     {"A_ID_TRX_CORRECTION", TValue()}};
    return connection;
}

}  // namespace

// Each class reads its rows by the aliases of its own select list, however the queries of
// different classes follow one another.
TEST(Selecter, EachClassReadsItsRowByItsOwnAliases) {
    // The connection is shared across both rounds while each round gets a new manager. Each
    // class's query therefore also runs after the other class's query has already run.
    const auto connection = WithOneRowEach();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Orm::TObjectManager manager(connection);
        auto tags = manager.CreateCriteria(Tag);
        const std::vector<Base::TObject*> tagRows = tags->ListObjects();
        ASSERT_EQ(tagRows.size(), 1u);
        // ListObjects returns TObject pointers, so the result is cast to the class whose criteria
        // was listed.
        EXPECT_EQ(static_cast<TTag*>(tagRows.front())->FTagId, 7);
        EXPECT_EQ(static_cast<TTag*>(tagRows.front())->FLabel, "urgent");

        auto transactions = manager.Find<App::TTRX_DEP>();
        // The fake connection ignores the WHERE clause and returns the row anyway. What counts
        // here is that the row is read through TTRX_DEP's aliases.
        transactions->Where(Orm::Linq["ID"] == 5);
        const std::vector<App::TTRX_DEP*> rows = transactions->List<App::TTRX_DEP>();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front()->ID(), 5);
        EXPECT_EQ(rows.front()->EMAIL(), "someone@example.com");
        EXPECT_EQ(rows.front()->CHANNEL().Value(), "web");
    }
}

// The text of a criteria is looked up by its shape: criteria that differ in anything their
// text depends on never share one, whichever runs first, and each query gets the text and
// the parameters the criteria's own clauses give; criteria that differ in values alone do.
TEST(Selecter, CriteriaShareATextOnlyWithCriteriaOfTheirShape) {
    using Orm::Linq;
    using Orm::TExpression;
    // A class plus a function that adds the criteria's clauses. Each side is built again on every
    // run.
    struct TSide {
        const Base::TRttiClass* Clazz;
        std::function<void(Orm::TCriteria&)> Build;
    };
    const Base::TRttiClass* trx = Base::TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP));
    // The condition is made by a factory that runs on each build, so every criteria gets a
    // criterion of its own rather than a shared one.
    const auto where = [](auto condition) {
        return [condition](Orm::TCriteria& criteria) { criteria.Where(condition()); };
    };
    const auto idIs = [](int32_t id) { return [id] { return (Linq["ID"] == id).Criterion(); }; };
    const struct {
        const char* Differs;
        TSide First, Second;
    } cases[] = {
        {"in values alone", {trx, where(idIs(5))}, {trx, where(idIs(6))}},
        {"in the operator", {trx, where(idIs(5))}, {trx, where([] { return (Linq["ID"] > 5).Criterion(); })}},
        {"in the property", {trx, where(idIs(5))}, {trx, where([] {
                                                        return (Linq["ID_TRX_CORRECTION"] == 5).Criterion();
                                                    })}},
        {"in the class", {trx, where([] { return TExpression::IdEq(7); })}, {&Tag, where([] {
                                                                                 return TExpression::IdEq(7);
                                                                             })}},
        {"in a Null identifier",
         {trx, where([] { return TExpression::IdEq(7); })},
         {trx, where([] { return TExpression::IdEq(TValue()); })}},
        {"in a Null test",
         {trx, where([] { return TExpression::IsNull("EMAIL"); })},
         {trx, where([] { return TExpression::IsNotNull("EMAIL"); })}},
        {"in the joining operator",
         {trx, where([] { return (Linq["ID"] == 5 && Linq["EMAIL"] == std::string("a")).Criterion(); })},
         {trx, where([] { return (Linq["ID"] == 5 || Linq["EMAIL"] == std::string("a")).Criterion(); })}},
        {"in a negation", {trx, where(idIs(5))}, {trx, where([] { return (!(Linq["ID"] == 5)).Criterion(); })}},
        {"in how conditions are joined",
         {trx,
          [](Orm::TCriteria& c) {
              c.Where(Linq["ID"] == 5);
              c.Where(Linq["ID_TRX_CORRECTION"] == 6);
          }},
         {trx, where([] { return (Linq["ID"] == 5 && Linq["ID_TRX_CORRECTION"] == 6).Criterion(); })}},
        {"in the paging",
         {trx, [](Orm::TCriteria& c) { c.Where(Linq["ID"] == 5).Take(1); }},
         {trx, [](Orm::TCriteria& c) { c.Where(Linq["ID"] == 5).Take(2); }}},
        {"in a condition without a shape",
         {trx, where([] {
              // An IN list of two values versus one. The text changes with the number of values.
              return TExpression::In(Orm::TProjections::Prop("ID"), {TValue(5), TValue(6)});
          })},
         {trx, where([] { return TExpression::In(Orm::TProjections::Prop("ID"), {TValue(5)}); })}},
    };
    const auto connection = WithOneRowEach();
    // A generator of the test's own builds the expected text without going through the manager's
    // query path.
    Orm::TFirebirdSQLGenerator generator;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Differs);
        // First runs again after Second. A text stored while running Second must not be reused for
        // First unless the two have the same shape.
        for (const TSide* side : {&test.First, &test.Second, &test.First}) {
            Orm::TObjectManager manager(connection);
            auto criteria = manager.CreateCriteria(*side->Clazz);
            side->Build(*criteria);
            Orm::TDBParams params;
            // The expected SQL and parameters are built from this criteria before it is listed,
            // with the manager's explorer, so they reflect this criteria's own clauses.
            const TQuery expected{
                Orm::TCriteriaSelectBuilder(manager.Explorer(), generator).BuildSql(*criteria, params),
                ParamTexts(params)};
            // Clearing the log leaves only the query from ListObjects, which must be exactly one.
            connection->Queries.clear();
            criteria->ListObjects();
            ASSERT_EQ(connection->Queries.size(), 1u);
            EXPECT_EQ(connection->Queries.front().Sql, expected.Sql);
            EXPECT_EQ(connection->Queries.front().Params, expected.Params);
        }
    }
}
