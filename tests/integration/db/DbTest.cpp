/*
 * Checks the Orm adapter over a Firebird database of the DbTest fixture, from binding parameters
 * and reading rows back to nested transactions, error reporting and batches. The file-local
 * helpers build a statement on a connection from Connect(), give it SQL and optional parameters,
 * and either execute it for a count or return a result set that Next() steps through. ReadRow,
 * CountRows and ExpectSameRow build on these to compare what was written with what comes back.
 * Every test runs twice, once for each database mode instantiated at the end.
 */
#include <gmock/gmock.h>

#include "ErrorText.h"
#include "Orm.Commands.Performer.h"
#include "support/DbFixture.h"

using namespace Orm;
using Base::TDateTime;
using Base::TValue;
using Orm::ftDateTime;
using Orm::ftFloat;
using Orm::ftInteger;
using Orm::ftString;
using Platform::EFbError;
using ::testing::HasSubstr;

namespace {

// The seven named parameters :p_0 to :p_6 follow the column order, and ParamsOf lists them in the
// same order, which is what lets the test below bind them by position alone.
const char* const InsertSql =
    "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION) "
    "VALUES (:p_0, :p_1, :p_2, :p_3, :p_4, :p_5, :p_6)";

// One field per column of TRX_DEP; an empty TValue stands for Null, which the tests check with
// IsEmpty().
struct TRow {
    TValue Id, Price, Date, Email, Description, Channel, Correction;
};

TRow SampleRow(int32_t id) {
    return {id,    120.5,   TDateTime::FromParts({2024, 3, 1, 9, 30, 15, 250}), "anna@example.com", "Card payment",
            "WEB", TValue()};
}

// Each value is tagged with its field type; the list order matches the placeholders in InsertSql.
TDBParams ParamsOf(const TRow& row) {
    return {{"p_0", row.Id, ftInteger},        {"p_1", row.Price, ftFloat},        {"p_2", row.Date, ftDateTime},
            {"p_3", row.Email, ftString},      {"p_4", row.Description, ftString}, {"p_5", row.Channel, ftString},
            {"p_6", row.Correction, ftInteger}};
}

// Returns what Execute() reports, which the tests below treat as the number of rows affected: 1
// for a single insert, 0 for a delete that matches nothing.
int64_t Exec(IDBConnection& connection, const std::string& sql, const TDBParams& params = {}) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    if (!params.empty()) statement->SetParams(params);
    return statement->Execute();
}

// The result set starts before its first row, so callers must call Next() before reading any
// field.
std::shared_ptr<IDBResultSet> Query(IDBConnection& connection, const std::string& sql, const TDBParams& params = {}) {
    const auto statement = connection.CreateStatement();
    statement->SetSQLCommand(sql);
    if (!params.empty()) statement->SetParams(params);
    return statement->ExecuteQuery();
}

TRow ReadRow(IDBConnection& connection, int32_t id) {
    const auto rows = Query(connection,
                            "SELECT ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION "
                            "FROM TRX_DEP WHERE ID = :id",
                            {{"id", id, ftInteger}});
    // ID is the table's key (a second insert of ID 1 fails with a key violation below), so exactly
    // one row is expected and a second Next() must return false.
    EXPECT_TRUE(rows->Next()) << "row " << id << " is missing";
    // The first index is written size_t{0} because a plain literal 0 is also a null pointer
    // constant and would make the choice between the index and the name overloads ambiguous; 1 to
    // 6 are not.
    TRow row{rows->GetFieldValue(size_t{0}), rows->GetFieldValue(1), rows->GetFieldValue(2), rows->GetFieldValue(3),
             rows->GetFieldValue(4),         rows->GetFieldValue(5), rows->GetFieldValue(6)};
    EXPECT_FALSE(rows->Next());
    return row;
}

// COUNT(*) always yields one row, so the result of Next() needs no check.
int64_t CountRows(IDBConnection& connection) {
    const auto rows = Query(connection, "SELECT COUNT(*) FROM TRX_DEP");
    rows->Next();
    return rows->GetFieldValue(size_t{0}).As<int64_t>();
}

// TValue equality is used for every field, Nulls included, so a Null read back as an empty text or
// as 0 fails here.
void ExpectSameRow(const TRow& actual, const TRow& expected) {
    EXPECT_EQ(actual.Id, expected.Id);
    EXPECT_EQ(actual.Price, expected.Price);
    EXPECT_EQ(actual.Date, expected.Date);
    EXPECT_EQ(actual.Email, expected.Email);
    EXPECT_EQ(actual.Description, expected.Description);
    EXPECT_EQ(actual.Channel, expected.Channel);
    EXPECT_EQ(actual.Correction, expected.Correction);
}

}  // namespace

TEST_P(DbTest, RowRoundTripsWithNullsAndUtf8Text) {
    const auto connection = Connect();
    TRow utf8 = SampleRow(2);
    utf8.Email = "zoë.müller@exämple.de";
    // 100 characters of two bytes each: the column counts characters, not bytes.
    std::string description;
    // 98 copies of "ü" plus the two characters appended below make 100 characters.
    for (int i = 0; i < 98; ++i) description += "ü";
    utf8.Description = description + "東京";
    utf8.Correction = 1;
    // A negative price, the last millisecond of a year, and Null in all three optional columns.
    const TRow nulls{3,        -0.01,   TDateTime::FromParts({1999, 12, 31, 23, 59, 59, 999}), "x@y.z", TValue(),
                     TValue(), TValue()};
    // Each row is inserted, must report one row affected, and is read back at once by its id.
    for (const TRow& row : {SampleRow(1), utf8, nulls}) {
        EXPECT_EQ(Exec(*connection, InsertSql, ParamsOf(row)), 1);
        ExpectSameRow(ReadRow(*connection, row.Id.As<int32_t>()), row);
    }
    // Null comes back as Null: neither an empty text nor 0.
    const TRow read = ReadRow(*connection, 3);
    EXPECT_TRUE(read.Description.IsEmpty());
    EXPECT_TRUE(read.Correction.IsEmpty());
}

TEST_P(DbTest, ParametersBindByNameWhereverListedAndByPositionWithoutName) {
    const auto connection = Connect();
    TDBParams params = ParamsOf(SampleRow(7));
    // Swapping entries 0 and 3 puts p_3 first in the list; names decide the binding, so the row
    // still equals SampleRow(7).
    std::swap(params[0], params[3]);  // p_3 listed first still binds to :p_3
    Exec(*connection, InsertSql, params);
    ExpectSameRow(ReadRow(*connection, 7), SampleRow(7));

    TDBParams positional = ParamsOf(SampleRow(8));
    // With every name cleared, values bind in list order, which matches :p_0 to :p_6 because
    // ParamsOf follows the placeholder order.
    for (TDBParam& param : positional) param.ParamName.clear();
    Exec(*connection, InsertSql, positional);
    ExpectSameRow(ReadRow(*connection, 8), SampleRow(8));

    // One name used twice is one parameter.
    const auto rows = Query(*connection, "SELECT COUNT(*) FROM TRX_DEP WHERE ID = :id OR ID_TRX_CORRECTION = :id",
                            {{"id", 8, ftInteger}});
    ASSERT_TRUE(rows->Next());
    EXPECT_EQ(rows->GetFieldValue(size_t{0}), TValue(int64_t{1}));

    const auto statement = connection->CreateStatement();
    statement->SetSQLCommand(InsertSql);
    // A name that appears nowhere in the SQL is rejected when the parameters are set, before
    // anything runs.
    EXPECT_THROW(statement->SetParams({{"nope", 1, ftInteger}}), Platform::EFbUsageError);
}

TEST_P(DbTest, RowsAffectedAndForwardOnlyFetch) {
    const auto connection = Connect();
    // The ids are inserted out of order so that the ORDER BY below has to sort them.
    for (int32_t id : {3, 1, 2}) Exec(*connection, InsertSql, ParamsOf(SampleRow(id)));
    // ID >= 2 matches ids 2 and 3, so 2 rows are updated and row 1 keeps WEB.
    EXPECT_EQ(Exec(*connection, "UPDATE TRX_DEP SET CHANNEL = 'ATM' WHERE ID >= :id", {{"id", 2, ftInteger}}), 2);
    EXPECT_EQ(Exec(*connection, "DELETE FROM TRX_DEP WHERE ID = 99"), 0);
    // Rows 2 and 3 are copied as 12 and 13, each with its old id in ID_TRX_CORRECTION, so 2 rows
    // are inserted; the delete below removes those same 2.
    EXPECT_EQ(Exec(*connection,
                   "INSERT INTO TRX_DEP SELECT ID + 10, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, "
                   "CHANNEL, ID FROM TRX_DEP WHERE ID > 1"),
              2);
    EXPECT_EQ(Exec(*connection, "DELETE FROM TRX_DEP WHERE ID > 10"), 2);

    const auto statement = connection->CreateStatement();
    statement->SetSQLCommand("SELECT ID, CHANNEL FROM TRX_DEP ORDER BY ID");
    // Lookup by field name is only offered through IDBResultSet2, so the cast yields null if the
    // result set does not support it.
    const auto rows = std::dynamic_pointer_cast<IDBResultSet2>(statement->ExecuteQuery());
    ASSERT_NE(rows, nullptr);
    // "channel" in lower case still finds CHANNEL at index 1.
    EXPECT_EQ(rows->GetFieldIndex("channel"), 1u);
    std::vector<std::pair<TValue, TValue>> seen;
    while (rows->Next()) seen.emplace_back(rows->GetFieldValue("ID"), rows->GetFieldValue("CHANNEL"));
    EXPECT_EQ(seen, (std::vector<std::pair<TValue, TValue>>{{1, "WEB"}, {2, "ATM"}, {3, "ATM"}}));
    // Once the rows are used up, Next() keeps returning false.
    EXPECT_FALSE(rows->Next());
    EXPECT_THROW(rows->GetFieldValue("NO_SUCH_FIELD"), Platform::EFbUsageError);
    // The query now belongs to the result set.
    EXPECT_EQ(statement->Execute(), 0);

    // An empty result makes the very first Next() return false.
    EXPECT_FALSE(Query(*connection, "SELECT ID FROM TRX_DEP WHERE ID = -1")->Next());
}

// Fields are found by name without regard to case, whatever order they are asked for in;
// of fields that share a name, the first.
TEST_P(DbTest, FieldsAreFoundByNameInAnyOrderAndASharedNameFindsTheFirst) {
    // The lookups repeat names in different orders and cases, so a result that depended on the
    // order of earlier lookups would show.
    const auto connection = Connect();
    const struct {
        const char* Sql;
        std::vector<std::pair<const char*, size_t>> Lookups;
    } cases[] = {
        {"SELECT 1 AS A, 2 AS B, 3 AS C FROM RDB$DATABASE",
         {{"b", 1}, {"C", 2}, {"a", 0}, {"B", 1}, {"c", 2}, {"C", 2}, {"A", 0}}},
        {"SELECT 1 AS A, 2 AS B, 3 AS \"a\" FROM RDB$DATABASE", {{"A", 0}, {"B", 1}, {"a", 0}, {"B", 1}, {"A", 0}}},
    };
    // In the second case the quoted "a" is a distinct, lower-case column at index 2, yet a lookup
    // for "a" returns 0, because the case-insensitive match finds A first.
    for (const auto& [sql, lookups] : cases) {
        const auto rows = std::dynamic_pointer_cast<IDBResultSet2>(Query(*connection, sql));
        ASSERT_NE(rows, nullptr);
        for (const auto& [name, index] : lookups) EXPECT_EQ(rows->GetFieldIndex(name), index) << sql << ": " << name;
    }
}

TEST_P(DbTest, TwoOpenResultsOfTheSameSqlDoNotDisturbEachOther) {
    const auto connection = Connect();
    for (int32_t id : {1, 2, 3}) Exec(*connection, InsertSql, ParamsOf(SampleRow(id)));
    const char* const sql = "SELECT ID FROM TRX_DEP WHERE ID >= :first ORDER BY ID";
    // The outer cursor stays open while an inner query of the same text runs for each of its rows.
    const auto outer = Query(*connection, sql, {{"first", 1, ftInteger}});
    std::vector<std::pair<TValue, TValue>> pairs;
    while (outer->Next()) {
        const TValue id = outer->GetFieldValue(size_t{0});
        const auto inner = Query(*connection, sql, {{"first", id, ftInteger}});
        while (inner->Next()) pairs.emplace_back(id, inner->GetFieldValue(size_t{0}));
    }
    // Each outer id pairs with every id from itself up to 3: 3 + 2 + 1 = 6 pairs.
    EXPECT_EQ(pairs, (std::vector<std::pair<TValue, TValue>>{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}));
}

// Statements are found again by where their text is given from; the text there may have
// changed in between.
TEST_P(DbTest, ATextChangedInPlaceRunsAsChanged) {
    const auto connection = Connect();
    std::string sql = "SELECT 1 FROM RDB$DATABASE";
    for (const char digit : {'1', '2', '1'}) {
        // Index 7 is the first character after "SELECT ", so the query returns 1, then 2, then 1
        // again; the last round shows that the text, not only where it lives, decides what runs.
        sql[7] = digit;
        const auto rows = Query(*connection, sql);
        ASSERT_TRUE(rows->Next());
        EXPECT_EQ(rows->GetFieldValue(size_t{0}), TValue(digit - '0')) << sql;
    }
}

TEST_P(DbTest, StatementsOutsideATransactionCommitOnTheirOwn) {
    const auto writer = Connect();
    const auto reader = Connect();
    // No transaction was begun, yet the row is visible from the reader's separate connection, so
    // the insert committed by itself.
    Exec(*writer, InsertSql, ParamsOf(SampleRow(1)));
    EXPECT_EQ(CountRows(*reader), 1);
    // The generator that feeds new identifiers counts up across connections.
    const auto first = Query(*writer, "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE");
    ASSERT_TRUE(first->Next());
    const auto second = Query(*reader, "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE");
    ASSERT_TRUE(second->Next());
    // Each GEN_ID call adds 1, so the reader's value is one more than the writer's, as long as
    // nothing else draws from the generator in between.
    EXPECT_EQ(second->GetFieldValue(size_t{0}).As<int64_t>(), first->GetFieldValue(size_t{0}).As<int64_t>() + 1);
}

// A query let go while it stands on a row (as an identifier generator's is) closes its
// cursor: the next query of the same text, in the same transaction, opens the statement's
// cursor again.
TEST_P(DbTest, AQueryLetGoOnItsRowFreesItsStatementForTheNext) {
    const auto connection = Connect();
    const auto transaction = connection->BeginTransaction();
    const char* const sql = "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE";
    int64_t previous = 0;
    // Each round's result set is released at the end of its iteration while still on its row, and
    // the next round's query of the same text must open again and draw the next value.
    for (int round = 0; round < 3; ++round) {
        const auto rows = Query(*connection, sql);
        ASSERT_TRUE(rows->Next());
        const int64_t id = rows->GetFieldValue(size_t{0}).As<int64_t>();
        if (round > 0) {
            EXPECT_EQ(id, previous + 1);
        }
        previous = id;
    }
    transaction->Commit();
}

TEST_P(DbTest, OnlyTheOutermostTransactionActs) {
    struct TCase {
        const char* Name;
        bool InnerCommits, OuterCommits;
        int64_t RowsAfter;
    };
    const TCase cases[] = {
        {"inner commit, outer rollback", true, false, 0},
        {"inner rollback, outer commit", false, true, 1},
        {"both commit", true, true, 1},
    };
    const auto connection = Connect();
    const auto other = Connect();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The delete runs outside any transaction, so it commits by itself and each case starts
        // from an empty table.
        Exec(*connection, "DELETE FROM TRX_DEP");
        const auto outer = connection->BeginTransaction();
        const auto inner = connection->BeginTransaction();
        Exec(*connection, InsertSql, ParamsOf(SampleRow(1)));
        // Whatever the inner transaction does, the other connection must still see no row, because
        // only the outer one ends the work.
        c.InnerCommits ? inner->Commit() : inner->Rollback();
        EXPECT_EQ(CountRows(*other), 0) << "nothing is visible before the outer transaction ends";
        c.OuterCommits ? outer->Commit() : outer->Rollback();
        // The outer decision alone settles the result: a rollback leaves 0 rows even after the
        // inner commit, and a commit keeps the row even after the inner rollback.
        EXPECT_EQ(CountRows(*other), c.RowsAfter);
    }
}

// A commit that fails (here a database trigger refuses it) ends the transaction: its work
// is rolled back, and the next outermost transaction on the connection is a real one
// whose work is committed.
TEST_P(DbTest, FailedCommitLeavesNoTransactionBehind) {
    const auto connection = Connect();
    Exec(*connection, "CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    // The trigger fires on every commit but raises only while the refused e-mail is among the
    // rows, so the later commit of SampleRow(2) passes only if the refused row is gone.
    Exec(*connection,
         "CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
         "IF (EXISTS(SELECT 1 FROM TRX_DEP WHERE EMAIL = 'refused@example.com')) THEN EXCEPTION E_NO_COMMIT; END");
    TRow refused = SampleRow(1);
    refused.Email = "refused@example.com";
    {
        const auto transaction = connection->BeginTransaction();
        Exec(*connection, InsertSql, ParamsOf(refused));
        // The commit must throw, and its message must carry the text of E_NO_COMMIT.
        EXPECT_THAT(ErrorOf([&] { transaction->Commit(); }), HasSubstr("commit refused"));
    }
    // If the refused row were still pending, the trigger would refuse this commit too; a count of
    // 1 holding row 2 shows that the failed transaction was rolled back and this one committed.
    const auto transaction = connection->BeginTransaction();
    Exec(*connection, InsertSql, ParamsOf(SampleRow(2)));
    transaction->Commit();
    const auto other = Connect();
    EXPECT_EQ(CountRows(*other), 1);
    ReadRow(*other, 2);
}

// When the connection breaks inside a transaction, the rollback fails too; the caller still
// learns the error that made it roll back, and the connection holds no transaction after.
TEST_P(DbTest, FailedRollbackKeepsTheOriginalErrorAndEndsTheTransaction) {
    // The platform connection is kept in its own shared_ptr so that the test can still ask it
    // InTransaction() after the adapter has tried its rollback.
    auto platform = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
    TFbClientConnectionAdapter connection(platform, false);
    const auto killer = Connect();
    // CURRENT_CONNECTION yields the attachment id that the killer connection then needs.
    const auto attachment = Query(connection, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    ASSERT_TRUE(attachment->Next());
    const TValue id = attachment->GetFieldValue(size_t{0});
    try {
        RunInTransaction(connection, [&] {
            Exec(connection, InsertSql, ParamsOf(SampleRow(1)));
            // Deleting the attachment's row from MON$ATTACHMENTS makes Firebird end that
            // attachment, so the rollback that RunInTransaction attempts after the throw below
            // meets a broken connection.
            Exec(*killer, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id", {{"id", id, ftLargeint}});
            throw std::runtime_error("the original failure");
        });
        FAIL() << "the failure was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the original failure");
    }
    EXPECT_FALSE(platform->InTransaction());
    // The insert was never committed, so no row is seen from the killer connection.
    EXPECT_EQ(CountRows(*killer), 0);
}

TEST_P(DbTest, FirebirdErrorsPassThroughWithTheirMessageAndCode) {
    struct TCase {
        const char* Name;
        TRow Row;
        const char* Message;
        int64_t GdsCode;
        // How callers above tell the refusal apart, and the column Firebird names in it.
        Base::TStoreRefusal Refusal;
        const char* Column;
    };
    TRow noEmail = SampleRow(2);
    noEmail.Email = TValue();
    TRow longChannel = SampleRow(3);
    longChannel.Channel = "ÜBERWEISUNG";  // 11 characters into VARCHAR(10)
    const TCase cases[] = {
        {"duplicate key", SampleRow(1), "violation of PRIMARY or UNIQUE KEY constraint", 335544665,
         Base::TStoreRefusal::Constraint, "ID"},
        {"null into NOT NULL", noEmail, "validation error for column", 335544347, Base::TStoreRefusal::Constraint,
         "EMAIL"},
        {"text too long", longChannel, "string right truncation", 335544321, Base::TStoreRefusal::TooLong, ""},
    };
    const auto connection = Connect();
    // Row 1 is stored first, so inserting SampleRow(1) in the first case hits its key.
    Exec(*connection, InsertSql, ParamsOf(SampleRow(1)));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Exec(*connection, InsertSql, ParamsOf(c.Row));
            ADD_FAILURE() << "the insert succeeded";
        } catch (const EFbError& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.Message));
            EXPECT_EQ(e.GdsCode(), c.GdsCode);
            EXPECT_EQ(e.Refusal(), c.Refusal);
            EXPECT_EQ(e.RefusedColumn(), c.Column);
            EXPECT_LT(e.SqlCode(), 0);
            // The error carries back the SQL text that failed, alongside its Firebird code, its
            // SQL code and its refusal.
            EXPECT_EQ(e.Sql(), InsertSql);
        }
    }
    // A text beyond what the column could hold in any encoding never reaches Firebird.
    TRow huge = SampleRow(4);
    huge.Channel = std::string(41, 'x');
    // The same oversized insert is tried twice: first to check the exception type, then to check
    // that the same error also reports itself as a TooLong refusal through IStoreRefusal.
    EXPECT_THROW(Exec(*connection, InsertSql, ParamsOf(huge)), Platform::EFbUsageError);
    try {
        Exec(*connection, InsertSql, ParamsOf(huge));
    } catch (const Base::IStoreRefusal& e) {
        EXPECT_EQ(e.Refusal(), Base::TStoreRefusal::TooLong) << "refused as Firebird would";
    }
    // Only row 1 from before the loop remains.
    EXPECT_EQ(CountRows(*connection), 1) << "failed statements leave nothing behind";
}

TEST_P(DbTest, MissingDatabaseFailsClearly) {
    const std::string missing = FDataDir + "/no-such-database.fdb";
    Orm::TFbClientConnectionAdapter connection(std::make_shared<Platform::TFbConnection>(ParamsFor(missing)), true);
    try {
        // Connecting to a path that does not exist must throw an EFbError whose message names the
        // path, and leave the adapter unconnected.
        connection.Connect();
        FAIL() << "connected to a file that does not exist";
    } catch (const EFbError& e) {
        EXPECT_THAT(e.Message(), HasSubstr(missing));
        EXPECT_NE(e.GdsCode(), 0);
    }
    EXPECT_FALSE(connection.IsConnected());
}

TEST_P(DbTest, BatchRunsOneStatementPerRowOfValues) {
    const auto connection = Connect();
    // A dynamic_cast to a reference throws std::bad_cast if the connection does not offer batches,
    // rather than yielding null.
    auto& batch = dynamic_cast<IDBBatchConnection&>(*connection);
    ASSERT_TRUE(batch.CanExecuteBatch());
    // Each parameter holds one value per row: three rows in all, with a Null description in the
    // first and third, and Null channel and correction throughout.
    const TDBParams params = {
        {"p_0", std::vector<TValue>{10, 11, 12}, ftInteger},
        {"p_1", std::vector<TValue>{1.0, 2.0, 3.0}, ftFloat},
        {"p_2", std::vector<TValue>(3, TDateTime::FromParts({2024, 1, 2})), ftDateTime},
        {"p_3", std::vector<TValue>{"a@x.y", "b@x.y", "c@x.y"}, ftString},
        {"p_4", std::vector<TValue>{TValue(), "two", TValue()}, ftString},
        {"p_5", std::vector<TValue>(3), ftString},
        {"p_6", std::vector<TValue>(3), ftInteger},
    };
    EXPECT_EQ(batch.ExecuteBatch(InsertSql, params, 3), 3);
    EXPECT_EQ(ReadRow(*connection, 11).Description, TValue("two"));
    EXPECT_TRUE(ReadRow(*connection, 12).Description.IsEmpty());

    try {
        // The batch size says 2 but every parameter holds 3 values, so the call must throw; the
        // message names the first parameter it checked, p_0.
        batch.ExecuteBatch(InsertSql, params, 2);
        FAIL() << "a batch size that differs from the values was accepted";
    } catch (const EBatchWrongParamValueCount& e) {
        EXPECT_EQ(e.Message(),
                  "Wrong number of values for parameter \"p_0\" when executing a batch operation. "
                  "Expected: 2, actual: 3");
    }
}

// Turns the mode into a readable suffix for the test names.
std::string ModeName(const ::testing::TestParamInfo<TDbMode>& info) {
    return info.param == TDbMode::Embedded ? "Embedded" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(Embedded, DbTest, ::testing::Values(TDbMode::Embedded), ModeName);
INSTANTIATE_TEST_SUITE_P(Tcp, DbTest, ::testing::Values(TDbMode::Tcp), ModeName);
