// Writing the entity set over HTTP with every permission granted: creating, replicating,
// updating, upserting, merging and deleting, each checked in the table with plain SQL; a
// failing write leaves nothing behind and the server keeps serving.

#include <gtest/gtest.h>

#include "EntitiesUnit.h"
#include "EntitySetFixture.h"
#include "Rest.Exceptions.h"

using RestTest::THeaders;
using TestSupport::RawResponse;

namespace {

// Each test starts from two rows, with the second pointing at the first through ID_TRX_CORRECTION,
// so a test can see whether a write left other columns alone.
class WriteTest : public EntitySetTest {
protected:
    void SetUp() override {
        EntitySetTest::SetUp();
        if (HasFatalFailure()) return;
        Execute(
            "INSERT INTO TRX_DEP VALUES (1, 10.5, '2020-05-14 13:45:00', 'alice@example.com', 'coffee', 'web', NULL)");
        Execute("INSERT INTO TRX_DEP VALUES (2, -3, '2021-01-01 00:00:00', 'bob@example.org', NULL, 'pos', 1)");
    }

    // Finds the TableText line that starts with the identifier and a bar, so Row(1) never takes
    // row 10 or 11. Answers an empty string when no such row exists.
    std::string Row(int id) {
        const std::string all = TableText();
        const std::string start = std::to_string(id) + "|";
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find('\n', at);
            if (all.compare(at, start.size(), start) == 0) return all.substr(at, end - at);
            at = end + 1;
        }
        return "";
    }

    // The code is matched as a substring of the body, and what labels the failure.
    void ExpectRefused(const RawResponse& response, int status, const std::string& code, const std::string& what) {
        EXPECT_EQ(response.Status(), status) << what << "\n" << response.body;
        EXPECT_NE(response.body.find("\"code\": \"" + code + "\""), std::string::npos) << what << "\n" << response.body;
    }
};

// A body without ID or DESCRIPTION, so a create must draw the key itself and leave DESCRIPTION
// NULL.
const char* const kNewBody =
    "{\"PRICE_VAL\": 7.25, \"DATE_TRX\": \"2022-03-04T05:06:07\", \"EMAIL\": \"new@example.com\", "
    "\"CHANNEL\": \"api\"}";

}  // namespace

TEST_P(WriteTest, CreateDrawsAKeyAndAnswersWhereTheEntityLives) {
    // With the generator set to 40, the test expects the drawn key 41 in the location, in the body
    // and in the table.
    Execute("SET GENERATOR GEN_TRX_DEP_ID TO 40");
    const RawResponse created = Send("POST", "TRX_DEP", {{"rest-post-mode", "save"}}, kNewBody);
    EXPECT_EQ(created.Status(), 201) << created.body;
    EXPECT_TRUE(created.Has("location: http://localhost/replicate/trx_dep(41)\r\n")) << created.headers;
    EXPECT_EQ(IdsIn(created.body), TIds{41});
    // The row as TableText writes it: Firebird's text for the double and the timestamp, and '-'
    // for the NULL DESCRIPTION.
    EXPECT_EQ(Row(41), "41|7.250000000000000|2022-03-04 05:06:07.0000|new@example.com|-|api|-");
}

TEST_P(WriteTest, ReplicateStoresTheKeyTheBodyCarries) {
    // Without rest-post-mode a POST replicates. Key 2 already exists, so its row is replaced
    // whole, and DESCRIPTION, CHANNEL and ID_TRX_CORRECTION, which the body leaves out, become
    // NULL.
    const RawResponse existing =
        Send("POST", "TRX_DEP", {}, "{\"ID\": 2, \"PRICE_VAL\": 3, \"DATE_TRX\": \"2021-01-01\", \"EMAIL\": \"b@x\"}");
    EXPECT_EQ(existing.Status(), 201) << existing.body;
    EXPECT_TRUE(existing.Has("location: http://localhost/replicate/trx_dep(2)\r\n")) << existing.headers;
    EXPECT_EQ(Row(2), "2|3.000000000000000|2021-01-01 00:00:00.0000|b@x|-|-|-");

    // Key 9 is new, so the same kind of POST inserts a row.
    const RawResponse fresh =
        Send("POST", "TRX_DEP", {{"rest-flush-mode", "single"}}, "{\"ID\": 9, \"EMAIL\": \"n@x\"}");
    EXPECT_EQ(fresh.Status(), 201) << fresh.body;
    EXPECT_TRUE(fresh.Has("location: http://localhost/replicate/trx_dep(9)\r\n")) << fresh.headers;
    EXPECT_EQ(Selected("SELECT ID FROM TRX_DEP ORDER BY ID"), (TIds{1, 2, 9}));
}

TEST_P(WriteTest, PatchOfOneMemberChangesOnlyThatColumn) {
    // Both flush modes must give the same result. The body names the member in lower case, and
    // EMAIL still changes in both the answer and the column.
    for (const std::string flushMode : {"single", "all"}) {
        const RawResponse patched =
            Send("PATCH", "TRX_DEP(1)", {{"rest-flush-mode", flushMode}}, "{\"email\": \"" + flushMode + "@x\"}");
        EXPECT_EQ(patched.Status(), 200) << patched.body;
        EXPECT_NE(patched.body.find("\"EMAIL\": \"" + flushMode + "@x\""), std::string::npos) << patched.body;
        // Only EMAIL differs from the seeded row, and row 2 stays exactly as seeded.
        EXPECT_EQ(Row(1), "1|10.50000000000000|2020-05-14 13:45:00.0000|" + flushMode + "@x|coffee|web|-");
    }
    EXPECT_EQ(Row(2), "2|-3.000000000000000|2021-01-01 00:00:00.0000|bob@example.org|-|pos|1");
    ExpectRefused(Send("PATCH", "TRX_DEP(99)", {}, "{\"EMAIL\": \"x\"}"), 404, "EntityNotFound", "missing");
}

TEST_P(WriteTest, PutUpdatesOrMergesByItsMode) {
    // Update: members the body leaves out take the values of a new entity.
    const RawResponse updated = Send("PUT", "TRX_DEP(1)", {{"rest-put-mode", "update"}},
                                     "{\"PRICE_VAL\": 1, \"DATE_TRX\": \"2020-01-01\", \"EMAIL\": \"u@x\"}");
    EXPECT_EQ(updated.Status(), 200) << updated.body;
    EXPECT_EQ(Row(1), "1|1.000000000000000|2020-01-01 00:00:00.0000|u@x|-|-|-");
    ExpectRefused(Send("PUT", "TRX_DEP(99)", {{"rest-put-mode", "update"}}, "{\"EMAIL\": \"u@x\"}"), 404,
                  "EntityNotFound", "an update of no row");
    // The refused update leaves no row 99 behind.
    EXPECT_EQ(Row(99), "");

    // Merge: the key of the URL unless the body has one.
    EXPECT_EQ(
        Send("PUT", "TRX_DEP(2)", {}, "{\"PRICE_VAL\": 2, \"DATE_TRX\": \"2020-02-02\", \"EMAIL\": \"m@x\"}").Status(),
        200);
    EXPECT_EQ(Row(2), "2|2.000000000000000|2020-02-02 00:00:00.0000|m@x|-|-|-");
    // The body's ID 1 wins over the URL's 2: row 1 takes the new values, and row 2 keeps those of
    // the previous merge.
    const RawResponse bodyKey = Send("PUT", "TRX_DEP(2)", {},
                                     "{\"ID\": 1, \"PRICE_VAL\": 5, \"DATE_TRX\": \"2020-05-05\", \"EMAIL\": \"k@x\"}");
    EXPECT_EQ(bodyKey.Status(), 200) << bodyKey.body;
    EXPECT_EQ(Row(1), "1|5.000000000000000|2020-05-05 00:00:00.0000|k@x|-|-|-");
    EXPECT_EQ(Row(2), "2|2.000000000000000|2020-02-02 00:00:00.0000|m@x|-|-|-");
}

TEST_P(WriteTest, DeleteRemovesTheRowAndTheListenerStillSeesIt) {
    std::vector<std::string> seen;
    // The deleted handler still reads the entity's EMAIL after the row is gone.
    Server.Events().OnEntityDeleted.Subscribe(
        [&](Rest::TEntityDeletedArgs& args) { seen.push_back(dynamic_cast<App::TTRX_DEP&>(args.Entity()).EMAIL()); });
    const RawResponse deleted = Send("DELETE", "TRX_DEP(1)");
    // A delete answers 204 with no body. A second delete of the same key finds nothing and answers
    // 404.
    EXPECT_EQ(deleted.Status(), 204);
    EXPECT_EQ(deleted.body, "");
    EXPECT_EQ(Selected("SELECT ID FROM TRX_DEP"), TIds{2});
    EXPECT_EQ(seen, std::vector<std::string>{"alice@example.com"});
    ExpectRefused(Send("DELETE", "TRX_DEP(1)"), 404, "EntityNotFound", "already gone");
}

TEST_P(WriteTest, AFailingWriteLeavesNoRowAndTheServerServing) {
    Execute("SET GENERATOR GEN_TRX_DEP_ID TO 40");
    const std::string before = TableText();
    // The inserting handler throws for one EMAIL value, and the expected answer is 409 with code
    // Exception.
    Server.Events().OnEntityInserting.Subscribe([](Rest::TEntityInsertingArgs& args) {
        if (dynamic_cast<App::TTRX_DEP&>(args.Entity()).EMAIL() == "refused@x") {
            throw Rest::ERestHttpException(409, "refused by the application");
        }
    });
    const THeaders save = {{"rest-post-mode", "save"}};
    struct TCase {
        THeaders Headers;
        std::string Body;
        int Status;
        std::string Code;
    };
    // 61 characters exceed EMAIL's 60-character limit on both a create and a replicate. A string
    // PRICE_VAL fails conversion, null and {} carry no entity, and a text/plain body is refused by
    // its type.
    const std::vector<TCase> cases = {
        {save, "{\"EMAIL\": \"refused@x\"}", 409, "Exception"},
        {save, "{\"EMAIL\": \"" + std::string(61, 'e') + "\"}", 400, "ValueTooLong"},
        {{}, "{\"ID\": 5, \"EMAIL\": \"" + std::string(61, 'e') + "\"}", 400, "ValueTooLong"},
        {save, "{\"PRICE_VAL\": \"1\"}", 400, "ConvertFromJsonError"},
        {save, "{\"EMAIL\": \"x\", \"Nope\": 1", 400, ""},
        {save, "null", 400, "EntityExpected"},
        {save, "{}", 400, "EntityExpected"},
        {{{"rest-post-mode", "save"}, {"content-type", "text/plain"}}, "{}", 415, "UnsupportedMediaType"},
    };
    for (const TCase& c : cases) {
        const RawResponse response = Send("POST", "TRX_DEP", c.Headers, c.Body);
        EXPECT_EQ(response.Status(), c.Status) << c.Body.substr(0, 60) << "\n" << response.body;
        // The code has no closing quote, so it is matched as a prefix. The empty code of the
        // unclosed body therefore accepts any error code.
        EXPECT_NE(response.body.find("\"code\": \"" + c.Code), std::string::npos) << response.body;
        // TableText shows rows only, so this checks that no row was added or changed after each
        // case.
        EXPECT_EQ(TableText(), before) << c.Body.substr(0, 60);
    }
    // Unknown members are skipped: this server reads bodies leniently.
    const RawResponse lenient = Send("POST", "TRX_DEP", save, "{\"EMAIL\": \"ok@x\", \"Nope\": 1}");
    EXPECT_EQ(lenient.Status(), 201) << lenient.body;
    // The two seeded rows plus the lenient create make three.
    EXPECT_EQ(Selected("SELECT ID FROM TRX_DEP ORDER BY ID").size(), 3u);
}

TEST_P(WriteTest, EveryRefusalComesBeforeTheCommit) {
    struct TWrite {
        std::string Name;
        std::string Method;
        std::string Path;
        THeaders Headers;
        std::string Body;
        // A write that answers with the entity reads the accept and serialization headers.
        bool AnswersWithEntity = true;
    };
    const std::string body = "{\"ID\": 1, \"PRICE_VAL\": 8, \"DATE_TRX\": \"2023-01-01\", \"EMAIL\": \"w@x\"}";
    // Each write carries a body the table would accept, so only the refusal can stop it.
    const std::vector<TWrite> writes = {
        {"create", "POST", "TRX_DEP", {{"rest-post-mode", "save"}}, kNewBody},
        {"replicate", "POST", "TRX_DEP", {}, body},
        {"update", "PUT", "TRX_DEP(1)", {{"rest-put-mode", "update"}}, body},
        {"upsert", "PUT", "TRX_DEP(1)", {}, body},
        {"merge", "PATCH", "TRX_DEP(1)", {}, "{\"EMAIL\": \"w@x\"}"},
        {"delete", "DELETE", "TRX_DEP(1)", {}, "", false},
    };
    struct TRefusal {
        std::string Header;
        std::string Value;
        std::string Query;
        int Status;
        std::string Code;
        bool OnlyWithEntity = true;
    };
    // Header refusals apply only to writes that answer with an entity, while the two query
    // refusals apply to every write, delete included. Five writes times six refusals, plus the
    // delete times two, makes 32 requests.
    const std::vector<TRefusal> refusals = {
        {"accept", "text/html", "", 415, "UnsupportedMediaType"},
        {"rest-serialize-instance-ref", "sometimes", "", 400, "InvalidHeaderValue"},
        {"rest-serialize-instance-type", "never", "", 400, "InvalidHeaderValue"},
        {"rest-flush-mode", "later", "", 400, "InvalidHeaderValue"},
        {"", "", "?$expand=Nope", 400, "QueryUnknownIdentifierError", false},
        {"", "", "?$filter=ID%20eq", 400, "QuerySyntaxError", false},
    };
    // Every refused write is compared with this one snapshot, so no refusal may leave a committed
    // change.
    Execute("SET GENERATOR GEN_TRX_DEP_ID TO 40");
    const std::string before = TableText();
    for (const TWrite& write : writes) {
        for (const TRefusal& refusal : refusals) {
            // For a delete, which answers with no entity, this skips the accept, serialization and
            // flush-mode refusals.
            if (refusal.OnlyWithEntity && !write.AnswersWithEntity) continue;
            THeaders headers = write.Headers;
            if (!refusal.Header.empty()) headers.push_back({refusal.Header, refusal.Value});
            // Gives a label such as "delete ?$filter=ID%20eq", since the header is empty for a
            // query refusal.
            const std::string what = write.Name + " " + refusal.Header + refusal.Query;
            ExpectRefused(Send(write.Method, write.Path + refusal.Query, headers, write.Body), refusal.Status,
                          refusal.Code, what);
            EXPECT_EQ(TableText(), before) << what;
        }
    }
}

TEST_P(WriteTest, ABodyKeyOtherThanTheUrlKeyIsRefused) {
    const std::string before = TableText();
    const std::string otherKey = "{\"ID\": 2, \"PRICE_VAL\": 9, \"DATE_TRX\": \"2023-01-01\", \"EMAIL\": \"k@x\"}";
    // No headers means a PATCH, and the update header means a PUT in update mode. Both send row 1
    // a body whose key is 2.
    for (const THeaders& headers : {THeaders{}, THeaders{{"rest-put-mode", "update"}}}) {
        const std::string method = headers.empty() ? "PATCH" : "PUT";
        const RawResponse response = Send(method, "TRX_DEP(1)", headers, otherKey);
        ExpectRefused(response, 400, "KeyMismatch", method);
        EXPECT_NE(response.body.find("The key in the request body differs from the key in the URL"), std::string::npos)
            << response.body;
        EXPECT_EQ(TableText(), before) << method;
    }
    // The key of the URL, written again in the body, is no mismatch.
    EXPECT_EQ(Send("PATCH", "TRX_DEP(1)", {}, "{\"ID\": 1, \"EMAIL\": \"same@x\"}").Status(), 200);
    // Only EMAIL changed; writing the key again changed nothing.
    EXPECT_EQ(Row(1), "1|10.50000000000000|2020-05-14 13:45:00.0000|same@x|coffee|web|-");
}

// What the database refuses of a client's values is the client's mistake: 400 with the member
// named, whether Firebird refuses it or the client layer knows before sending it; the
// server goes on serving, and nothing of the refused write is left.
TEST_P(WriteTest, ValuesTheDatabaseRefusesAnswer400NamingTheMember) {
    const std::string before = TableText();
    const THeaders save = {{"rest-post-mode", "save"}};
    // Each string below is 61 characters long: cards in 244 bytes and accents in 122.
    const std::string emoji = "\xF0\x9F\x92\xB3";
    std::string cards;
    for (int i = 0; i < 61; ++i) cards += emoji;
    std::string accents;
    for (int i = 0; i < 61; ++i) accents += "\xC3\xA9";
    struct TCase {
        const char* Method;
        std::string Path;
        THeaders Headers;
        std::string Body;
        std::string Code;
        std::string Message;
    };
    // Messages as the JSON body has them.
    const std::vector<TCase> cases = {
        // Firebird refuses 61 characters in 122 bytes; four-byte ones never reach it.
        {"POST", "TRX_DEP", save, "{\"EMAIL\": \"" + accents + "\"}", "ValueTooLong",
         R"(The value of \"EMAIL\" is too long: at most 60 characters)"},
        {"POST", "TRX_DEP", save, "{\"EMAIL\": \"" + cards + "\"}", "ValueTooLong",
         R"(The value of \"EMAIL\" is too long: at most 60 characters)"},
        {"POST", "TRX_DEP", save, "{\"EMAIL\": \"" + std::string(100000, 'x') + "\"}", "ValueTooLong",
         R"(The value of \"EMAIL\" is too long)"},
        {"POST",
         "TRX_DEP",
         {},
         "{\"ID\": 9, \"EMAIL\": \"a@x\", \"CHANNEL\": \"ÜBERWEISUNG\"}",
         "ValueTooLong",
         R"(The value of \"CHANNEL\" is too long: at most 10 characters)"},
        {"PATCH",
         "TRX_DEP(1)",
         {},
         "{\"DESCRIPTION\": \"" + std::string(101, 'd') + "\"}",
         "ValueTooLong",
         R"(The value of \"DESCRIPTION\" is too long: at most 100 characters)"},
        {"PUT",
         "TRX_DEP(2)",
         {{"rest-put-mode", "update"}},
         "{\"ID\": 2, \"PRICE_VAL\": 1, \"DATE_TRX\": \"2021-01-01\", \"EMAIL\": \"" + accents + "\"}",
         "ValueTooLong",
         R"(The value of \"EMAIL\" is too long)"},
    };
    // The message is matched as a substring, so the 100000-character case and the PUT check only
    // its start. The CHANNEL text has 11 characters against a limit of 10, and the DESCRIPTION has
    // 101 against 100.
    for (const TCase& c : cases) {
        const RawResponse response = Send(c.Method, c.Path, c.Headers, c.Body);
        const std::string what = std::string(c.Method) + " " + c.Body.substr(0, 60);
        ExpectRefused(response, 400, c.Code, what);
        EXPECT_NE(response.body.find(c.Message), std::string::npos) << what << "\n" << response.body;
        EXPECT_EQ(TableText(), before) << what;
    }
    // A value that fits exactly is taken.
    const RawResponse fits = Send("POST", "TRX_DEP", save, "{\"EMAIL\": \"" + accents.substr(2) + "\"}");
    EXPECT_EQ(fits.Status(), 201) << fits.body;
}

// Each test runs against the embedded database and over TCP.
INSTANTIATE_TEST_SUITE_P(Embedded, WriteTest, ::testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, WriteTest, ::testing::Values(TDbMode::Tcp));
