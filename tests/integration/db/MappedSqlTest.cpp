// The mapping's metadata and the SQL the generator writes, run on a real Firebird database:
// statements built the way the command performers build them, and rows read back into
// entities through the mapping's conversions.
#include <gtest/gtest.h>

#include "EntitiesUnit.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Sql.Register.h"
#include "support/DbFixture.h"

using namespace Orm;
using App::TTRX_DEP;
using Base::TValue;

namespace {

// Fixture that issues statements through the same generator and mapping calls the command
// performers use, but executes them itself on one connection, so each test sees the exact SQL text
// and parameters with no object manager in between.
class MappedSqlTest : public DbTest {
protected:
    // DbTest::SetUp runs first so that Connect has a database to open; the generator is chosen by
    // the connection's SQL dialect, so every statement below follows whatever dialect that
    // connection reports.
    void SetUp() override {
        DbTest::SetUp();
        Connection = Connect();
        Generator = TSQLGeneratorRegister::GetInstance().GetGenerator(Connection->SqlDialect());
    }

    // SetParams is called only when there are parameters, so a query with no placeholders never
    // gets an empty parameter list attached.
    std::shared_ptr<IDBResultSet> Query(const std::string& sql, const TDBParams& params = {}) {
        const auto statement = Connection->CreateStatement();
        statement->SetSQLCommand(sql);
        if (!params.empty()) statement->SetParams(params);
        return statement->ExecuteQuery();
    }

    // Returns what the statement reports as affected rows; the tests expect 1 for each single-row
    // INSERT, UPDATE and DELETE.
    int64_t Execute(const std::string& sql, const TDBParams& params) {
        const auto statement = Connection->CreateStatement();
        statement->SetSQLCommand(sql);
        statement->SetParams(params);
        return statement->Execute();
    }

    // Draws the identifier from the class's sequence, then inserts the required columns
    // and those that hold a value.
    void Insert(TTRX_DEP& trx) {
        // The identifier is drawn and set on the entity before the column loop because
        // GetColumnDbValue reads the entity, so the ID column gets the new value rather than an
        // empty one.
        const TSequence& sequence = *Explorer.GetSequence(Trx, true);
        const auto next = Query(Generator->BuildNextSequenceValueSql({sequence.SequenceName, sequence.Increment}));
        ASSERT_TRUE(next->Next());
        Explorer.SetIdValue(trx, next->GetFieldValue(size_t{0}));
        TInsertCommand insert;
        // Alias "A" feeds GetParamName, so parameter names follow the pattern seen in the
        // manager's log (for example A_EMAIL) and match what the performers would bind.
        insert.Table = {Explorer.GetTable(&Trx).Name, "", "A"};
        TDBParams params;
        for (const TColumn* column : Explorer.GetColumns(Trx, true, true)) {
            const TValue value = Explorer.GetColumnDbValue(trx, *column);
            // An optional column with an empty value is left out of the statement entirely, so the
            // database stores NULL: for a Sample with no DESCRIPTION, CHANNEL or ID_TRX_CORRECTION
            // set, only the remaining columns are listed.
            if (column->Properties.Has(TColumnProp::Required) || !value.IsEmpty()) {
                insert.InsertFields.push_back({insert.Table, column->Name});
                params.emplace_back(Generator->GetParamName(insert.InsertFields.back()), value, column->FieldType);
            }
        }
        // Exactly one row must be inserted; any other count fails the test.
        EXPECT_EQ(Execute(Generator->BuildInsertSql(insert), params), 1);
    }

    // Runs the criteria and loads every row into a new entity by the columns' field aliases.
    std::vector<TTRX_DEP> List(const TCriteria& criteria) {
        TDBParams params;
        // params is filled by BuildSql, and Query takes it by const reference, so Query sees the
        // added parameters whichever argument is evaluated first.
        TCriteriaSelectBuilder builder(Explorer, *Generator);
        const auto rows = Query(builder.BuildSql(criteria, params), params);
        std::vector<TTRX_DEP> result;
        while (rows->Next()) {
            TTRX_DEP& trx = result.emplace_back();
            // Every mapped column is read back by the alias the generator derives for table alias
            // "A" and the column name; this alias must match the one the builder put in the select
            // list, or GetFieldValue finds no such field.
            for (const TColumn* column : Explorer.GetColumns(Trx, true, true)) {
                TSQLSelectField field;
                field.Table.Alias = "A";
                field.Field = column->Name;
                Explorer.SetColumnDbValue(trx, *column, rows->GetFieldValue(Generator->GetFieldAlias(field)));
            }
        }
        return result;
    }

    // Each call returns a fresh criteria over the TTRX_DEP class, so conditions from one query
    // never carry into the next.
    std::unique_ptr<TCriteria> Find() { return std::make_unique<TCriteria>(Trx, Explorer); }

    const TMappingExplorer& Explorer = TMappingExplorer::Default();
    // Looked up by name in the registry and dereferenced at once; the fixture cannot be built if
    // the class is not registered.
    const Base::TRttiClass& Trx = *Base::TRttiRegistry::Instance().FindClass("EntitiesUnit.TTRX_DEP");
    std::shared_ptr<IDBConnection> Connection;
    std::shared_ptr<ISQLGenerator> Generator;
};

// Every sample gets the same fixed DATE_TRX, so a round trip can compare the date-time directly
// against what was inserted.
TTRX_DEP Sample(const std::string& email, double price) {
    TTRX_DEP trx;
    trx.SetEMAIL(email);
    trx.SetPRICE_VAL(price);
    trx.SetDATE_TRX(Base::TDateTime::FromParts({2026, 1, 2, 3, 4, 5, 678}));
    return trx;
}

}  // namespace

// plain leaves every optional column empty, while full sets all of them and uses non-ASCII text,
// so one insert takes the reduced column list and the other the complete list.
TEST_P(MappedSqlTest, EntitiesRoundTripThroughGeneratedStatements) {
    TTRX_DEP plain = Sample("o'hara@example.com", 10.25);
    TTRX_DEP full = Sample("zoë@exämple.de", -3.5);
    full.SetDESCRIPTION(std::string("Rückbuchung"));
    full.SetCHANNEL(std::string("WEB"));
    full.SetID_TRX_CORRECTION(1);
    Insert(plain);
    Insert(full);
    EXPECT_GT(plain.ID(), 0);
    // Both identifiers come from the same sequence in turn, so the second is one more than the
    // first when nothing else draws from it in between.
    EXPECT_EQ(full.ID(), plain.ID() + 1);

    auto byId = Find();
    byId->Where(Linq["ID"] == full.ID());
    auto loaded = List(*byId);
    ASSERT_EQ(loaded.size(), 1u);
    // ObjectChanged being false means every mapped column, including the non-ASCII text and the
    // optional ones, read back equal to what was written.
    EXPECT_FALSE(Explorer.ObjectChanged(loaded[0], full));

    // A quote inside a literal stays inside it.
    auto byLiteral = Find();
    // A literal goes into the SQL text rather than into a parameter, so the apostrophe in the
    // address must be quoted by the generator for exactly this one row to match.
    byLiteral->Where(TExpression::Eq(TProjections::Prop("EMAIL"), TProjections::Literal("o'hara@example.com")));
    const auto quoted = List(*byLiteral);
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0].ID(), plain.ID());
    // The optional columns that Insert left out come back as Null, not as empty text or zero.
    EXPECT_TRUE(quoted[0].DESCRIPTION().IsNull() && quoted[0].ID_TRX_CORRECTION().IsNull());
    EXPECT_EQ(quoted[0].DATE_TRX(), plain.DATE_TRX());
}

TEST_P(MappedSqlTest, PagingCountUpdateAndDelete) {
    std::vector<TTRX_DEP> rows;
    for (int i = 0; i < 5; ++i) {
        // Prices are 0, 1, 2, 3 and 4 and the emails all start with "p", so the filter below keeps
        // all five rows.
        rows.push_back(Sample("p" + std::to_string(i) + "@example.com", i));
        Insert(rows.back());
    }
    const auto page = [&](int32_t skip, int32_t take) {
        auto criteria = Find();
        // OrderBy with false sorts descending, which gives rows[4] down to rows[0]; page(1, 2)
        // therefore skips rows[4] and takes rows[3] and rows[2].
        criteria->Where(Linq["EMAIL"].StartsWith("p")).OrderBy("ID", false).Skip(skip).Take(take);
        std::vector<int32_t> ids;
        for (const TTRX_DEP& trx : List(*criteria)) ids.push_back(trx.ID());
        return ids;
    };
    EXPECT_EQ(page(1, 2), (std::vector<int32_t>{rows[3].ID(), rows[2].ID()}));
    EXPECT_EQ(page(0, 1), (std::vector<int32_t>{rows[4].ID()}));
    // A take of -1 sets no limit: skipping 4 of the 5 rows leaves rows[0] alone.
    EXPECT_EQ(page(4, -1), (std::vector<int32_t>{rows[0].ID()}));
    // A take of 0 returns no rows, whatever the skip.
    EXPECT_TRUE(page(1, 0).empty());
    EXPECT_TRUE(page(0, 0).empty());

    auto count = Find();
    // PRICE_VAL >= 2 keeps the rows priced 2, 3 and 4, so the count is 3; the single projection is
    // read under the generated alias "f0_".
    count->Where(Linq["PRICE_VAL"] >= 2).Select(TProjections::Sql("Count(*)", &Base::TypeOf<int64_t>()));
    TDBParams params;
    TCriteriaSelectBuilder builder(Explorer, *Generator);
    const auto counted = Query(builder.BuildSql(*count, params), params);
    ASSERT_TRUE(counted->Next());
    EXPECT_EQ(counted->GetFieldValue("f0_"), TValue(int64_t{3}));

    const TSQLTable table{"TRX_DEP", "", "A"};
    TUpdateCommand update;
    update.Table = table;
    update.UpdateFields = {{table, "EMAIL"}};
    // The SET parameter takes its name from the generator, just as in Insert, so it reads A_EMAIL.
    TDBParams updateParams{{Generator->GetParamName(update.UpdateFields[0]), "new@example.com", Orm::ftString}};
    TSQLWhereField whereId;
    whereId.Table = table;
    whereId.Field = "ID";
    // The WHERE parameter's name is derived from the parameters already listed in updateParams, so
    // it stays apart from the SET parameter's name.
    whereId.ParamName = TDBUtils::GetValidParamName(updateParams);
    updateParams.emplace_back(whereId.ParamName, rows[0].ID(), Orm::ftInteger);
    update.WhereFields = {whereId};
    EXPECT_EQ(Execute(Generator->BuildUpdateSql(update), updateParams), 1);

    TDeleteCommand remove;
    remove.Table = table;
    // A DELETE binds only the WHERE parameter, so a fixed name written by hand is enough here.
    whereId.ParamName = "p_0";
    remove.WhereFields = {whereId};
    EXPECT_EQ(Execute(Generator->BuildDeleteSql(remove), {{"p_0", rows[1].ID(), Orm::ftInteger}}), 1);

    auto all = Find();
    all->OrderBy("ID");
    const auto left = List(*all);
    // Five rows were inserted and one was deleted, leaving four. In ascending ID order, rows[0]
    // now carries the updated email, and the deleted rows[1] is followed by rows[2].
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].EMAIL(), "new@example.com");
    EXPECT_EQ(left[1].ID(), rows[2].ID());
}

// Instantiated once per connection mode, so each test runs both embedded and over TCP, with the
// mode as the readable name suffix.
INSTANTIATE_TEST_SUITE_P(Embedded, MappedSqlTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });
INSTANTIATE_TEST_SUITE_P(Tcp, MappedSqlTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });
