// Reading the entity set over HTTP with every permission granted: lists with query options
// against queries written by hand, counts, single entities, properties and raw values, and
// client text shaped like SQL that stays a value.

#include <gtest/gtest.h>

#include <algorithm>

#include "EntitiesUnit.h"
#include "EntitySetFixture.h"
#include "Orm.Criteria.Base.h"
#include "Orm.Criteria.Linq.h"
#include "Rest.Query.Tokenizer.h"
#include "Web.Utils.h"

using TestSupport::RawResponse;

namespace {

// Six rows built around edge cases: a negative price, NULL description and channel, quotes doubled
// as SQL literals, % and _ inside text, a mixed-case EMAIL, a description that reads like SQL, and
// row 2 pointing back at row 1.
const char* const kRows[] = {
    "1, 10.5, '2020-05-14 13:45:00', 'alice@example.com', 'coffee', 'web', NULL",
    "2, -10.5, '2020-05-14 14:00:00', 'alice@example.com', 'coffee', 'web', 1",
    "3, 250.0, '2021-01-01 00:00:00', 'bob@example.org', NULL, 'pos', NULL",
    "4, 0.25, '2019-12-31 23:59:59', 'carol@test.net', 'O''Brien''s tea', NULL, NULL",
    "5, 99.99, '2020-02-29 08:30:15', 'admin@example.com', '50% off_sale', 'mobile', NULL",
    "6, 5, '2020-05-14 00:00:00', 'Dave@Example.COM', 'DROP TABLE', 'web', NULL",
};

class ReadTest : public EntitySetTest {
protected:
    void SetUp() override {
        EntitySetTest::SetUp();
        if (HasFatalFailure()) return;
        // Rows go in through plain SQL rather than the server, so each read compares the server
        // with the database directly.
        for (const char* row : kRows) Execute(std::string("INSERT INTO TRX_DEP VALUES (") + row + ")");
    }

    // The identifiers a list answers with; the answer must be a 200.
    TIds Listed(const std::string& query) {
        std::string encoded;
        // Only spaces become %20 and every other character goes out as written, so callers encode
        // anything more themselves, as Filtered does. Identifiers come back in payload order, so
        // orderings can be compared as they stand.
        for (const char c : query) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        const RawResponse response = Get("TRX_DEP?" + encoded);
        EXPECT_EQ(response.Status(), 200) << query << "\n" << response.body;
        return IdsIn(response.body);
    }

    TIds Filtered(const std::string& filter) {
        TIds ids = Listed("$filter=" + Web::TWebUtils::PercentEncode(filter));
        // A filter on its own fixes no order, so the identifiers are sorted to match the
        // reference's ORDER BY ID.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TIds Where(const std::string& condition) {
        // The condition is pasted into Firebird SQL verbatim, and the answer comes back in
        // ascending order.
        return Selected("SELECT ID FROM TRX_DEP WHERE " + condition + " ORDER BY ID");
    }
};

// A query text paired with the SQL fragment that must select the same identifiers.
struct TCase {
    std::string Query;
    std::string Reference;
};

}  // namespace

TEST_P(ReadTest, FiltersSelectTheRowsOfTheHandWrittenQuery) {
    const std::vector<TCase> cases = {
        {"ID eq 5", "ID = 5"},
        {"PRICE_VAL lt 0 or PRICE_VAL gt 99.99", "PRICE_VAL < 0 OR PRICE_VAL > 99.99"},
        {"DESCRIPTION eq null", "DESCRIPTION IS NULL"},
        {"DESCRIPTION eq 'O''Brien''s tea'", "DESCRIPTION = 'O''Brien''s tea'"},
        {"not (CHANNEL eq 'web') and ID le 5", "NOT (CHANNEL = 'web') AND ID <= 5"},
        {"DATE_TRX ge 2020-05-14 and DATE_TRX lt 2020-05-15", "DATE_TRX >= '2020-05-14' AND DATE_TRX < '2020-05-15'"},
        {"contains(EMAIL,'example') and year(DATE_TRX) eq 2020", "EMAIL LIKE '%example%' AND DATE_TRX < '2021-01-01'"},
        {"lower(EMAIL) eq 'dave@example.com' or length(EMAIL) gt 16",
         "LOWER(EMAIL) = 'dave@example.com' OR CHAR_LENGTH(EMAIL) > 16"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Filtered(c.Query), Where(c.Reference)) << c.Query;
}

TEST_P(ReadTest, OrderingsAndPagingAtTheirLimits) {
    // Paging maps to Firebird's 1-based ROWS m TO n, so $top=2&$skip=1 means rows 2 to 3 of the
    // filtered, ordered list. $top=0, and a skip past all six rows, both answer empty, which the
    // reference writes as WHERE 1 = 0. A top of 2147483647, the largest 32-bit value, sets no
    // limit. With both options at that value, skip plus top lies beyond the 32-bit range, and the
    // answer must still be empty.
    const std::vector<TCase> cases = {
        {"$orderby=EMAIL,PRICE_VAL desc", "ORDER BY EMAIL, PRICE_VAL DESC"},
        {"$orderby=CHANNEL desc,ID", "ORDER BY CHANNEL DESC, ID"},
        {"$filter=PRICE_VAL%20gt%200&$orderby=DATE_TRX&$top=2&$skip=1",
         "WHERE PRICE_VAL > 0 ORDER BY DATE_TRX ROWS 2 TO 3"},
        {"$orderby=ID&$top=0", "WHERE 1 = 0"},
        {"$orderby=ID&$top=1", "ORDER BY ID ROWS 1"},
        {"$orderby=ID&$top=2147483647", "ORDER BY ID"},
        {"$orderby=ID&$skip=1", "ORDER BY ID ROWS 2 TO 6"},
        {"$orderby=ID&$skip=2147483647", "WHERE 1 = 0"},
        {"$orderby=ID&$top=2147483647&$skip=2147483647", "WHERE 1 = 0"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Listed(c.Query), Selected("SELECT ID FROM TRX_DEP " + c.Reference)) << c.Query;
    }
}

TEST_P(ReadTest, CountsIgnorePagingAndOrdering) {
    // The count of all pages stays 6, even though $top=1 and the descending order leave only row 6
    // in the value.
    const RawResponse page = Get("TRX_DEP?$inlinecount=allpages&$top=1&$orderby=ID%20desc");
    EXPECT_EQ(page.Status(), 200);
    EXPECT_TRUE(page.Has("content-type: application/json\r\n"));
    EXPECT_EQ(page.body.find("{\r\n    \"@rest.count\": 6,\r\n    \"value\": [\r\n"), 0u) << page.body;
    EXPECT_EQ(IdsIn(page.body), TIds{6});

    // CHANNEL 'web' holds for rows 1, 2 and 6, so the count is 3 and $skip=2 leaves one entity.
    const RawResponse filtered = Get("TRX_DEP?$inlinecount=allpages&$filter=CHANNEL%20eq%20'web'&$skip=2");
    EXPECT_NE(filtered.body.find("\"@rest.count\": 3,"), std::string::npos) << filtered.body;
    EXPECT_EQ(IdsIn(filtered.body).size(), 1u);
    EXPECT_EQ(Get("TRX_DEP?$top=1").body.find("@rest.count"), std::string::npos);

    // $count answers in plain text and ignores $top, $skip and $orderby. A client that accepts
    // only JSON gets 415.
    const RawResponse count = Get("TRX_DEP/$count?$filter=CHANNEL%20eq%20'web'&$top=1&$skip=1&$orderby=EMAIL");
    EXPECT_EQ(count.Status(), 200);
    EXPECT_TRUE(count.Has("content-type: text/plain\r\n"));
    EXPECT_EQ(count.body, "3");
    EXPECT_EQ(Get("TRX_DEP/$count").body, "6");
    EXPECT_EQ(Get("TRX_DEP/$count", {{"accept", "application/json"}}).Status(), 415);
}

TEST_P(ReadTest, OneEntityItsPropertiesAndRawValues) {
    const RawResponse entity = Get("TRX_DEP(4)");
    EXPECT_EQ(entity.Status(), 200);
    EXPECT_TRUE(entity.Has("content-type: application/json\r\n"));
    // The reference member $id comes first, NULL columns are written as null, and the doubled
    // quotes of the SQL literal come back as single ones.
    EXPECT_EQ(entity.body,
              "{\r\n    \"$id\": 1,\r\n    \"ID\": 4,\r\n    \"PRICE_VAL\": 0.25,\r\n    \"DATE_TRX\": "
              "\"2019-12-31T23:59:59\",\r\n    \"EMAIL\": \"carol@test.net\",\r\n    \"DESCRIPTION\": \"O'Brien's "
              "tea\",\r\n    \"CHANNEL\": null,\r\n    \"ID_TRX_CORRECTION\": null\r\n}");

    const RawResponse email = Get("TRX_DEP(4)/EMAIL");
    EXPECT_EQ(email.Status(), 200);
    EXPECT_EQ(email.body, "{\r\n    \"value\": \"carol@test.net\"\r\n}");

    struct TRaw {
        std::string Path;
        int Status;
        std::string Body;
    };
    // A NULL raw value answers 204 with an empty body but still names text/plain. Numbers and
    // dates come back as their plain text.
    const std::vector<TRaw> raws = {
        {"TRX_DEP(4)/DESCRIPTION/$value", 200, "O'Brien's tea"},    {"TRX_DEP(4)/CHANNEL/$value", 204, ""},
        {"TRX_DEP(4)/DATE_TRX/$value", 200, "2019-12-31T23:59:59"}, {"TRX_DEP(4)/PRICE_VAL/$value", 200, "0.25"},
        {"TRX_DEP(2)/ID_TRX_CORRECTION/$value", 200, "1"},
    };
    for (const TRaw& raw : raws) {
        const RawResponse response = Get(raw.Path);
        EXPECT_EQ(response.Status(), raw.Status) << raw.Path;
        EXPECT_EQ(response.body, raw.Body) << raw.Path;
        EXPECT_TRUE(response.Has("content-type: text/plain\r\n")) << raw.Path;
    }
    EXPECT_EQ(Get("TRX_DEP(4)/EMAIL/$value", {{"accept", "application/json"}}).Status(), 415);

    const RawResponse missing = Get("TRX_DEP(99)");
    EXPECT_EQ(missing.Status(), 404);
    EXPECT_EQ(missing.body, ErrorBody("EntityNotFound", "Requested entity does not exist."));
    EXPECT_EQ(Get("TRX_DEP(99)/EMAIL/$value").Status(), 404);
    // Query options narrow a single read too.
    EXPECT_EQ(Get("TRX_DEP(4)?$filter=ID%20eq%205").Status(), 404);
}

// The list handler adds PRICE_VAL > 0 to the list criteria, which drops row 2 (-10.5) from both
// the list and $count. The get handler runs for an entity read and for a raw-value read, so it
// sees 3, then 5.
TEST_P(ReadTest, ModuleEventsSeeTheListAndTheEntity) {
    std::vector<int32_t> seen;
    Server.Events().OnEntityList.Subscribe(
        [](Rest::TEntityListArgs& args) { args.Criteria().Add(Orm::TLinq::Gt("PRICE_VAL", Base::TValue(0.0))); });
    Server.Events().OnEntityGet.Subscribe(
        [&](Rest::TEntityGetArgs& args) { seen.push_back(dynamic_cast<App::TTRX_DEP&>(args.Entity()).ID()); });
    EXPECT_EQ(Listed("$orderby=ID"), (TIds{1, 3, 4, 5, 6}));
    EXPECT_EQ(Get("TRX_DEP/$count").body, "5");
    Get("TRX_DEP(3)");
    Get("TRX_DEP(5)/EMAIL/$value");
    EXPECT_EQ(seen, (TIds{3, 5}));
}

TEST_P(ReadTest, SqlShapedFiltersAndKeysAreBoundOrRefused) {
    const std::string before = TableText();
    // As long as a request line lets it be: the parser's own limit is checked below.
    const std::string longText = std::string(500, '\'') + std::string(500, ';');
    for (const std::string& text : std::vector<std::string>{"'; DROP TABLE TRX_DEP; --", "x' OR '1'='1",
                                                            "' UNION SELECT RDB$RELATION_ID FROM RDB$RELATIONS --",
                                                            "/* c */ ; DELETE FROM TRX_DEP", "DROP TABLE", longText}) {
        std::string quoted;
        // Doubling the quotes keeps each text one string literal inside the filter. Only row 6's
        // DESCRIPTION equals 'DROP TABLE'.
        for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        EXPECT_EQ(Filtered("DESCRIPTION eq '" + quoted + "' or contains(EMAIL,'" + quoted + "')"),
                  text == "DROP TABLE" ? TIds{6} : TIds{})
            << text.substr(0, 40);
    }
    struct TRefused {
        std::string Path;
        int Status;
        std::string Code;
    };
    // Text that tries to break out of a literal, a key or a number is refused with 400 and a named
    // code. A key of 5000 digits cannot convert, and a text one character over the tokenizer's
    // limit is refused.
    const std::vector<TRefused> refused = {
        {"TRX_DEP?$filter=" + Web::TWebUtils::PercentEncode("ID eq 1; DELETE FROM TRX_DEP"), 400,
         "QueryInvalidCharError"},
        {"TRX_DEP?$filter=" + Web::TWebUtils::PercentEncode("ID eq 1 -- x"), 400, "QuerySyntaxError"},
        {"TRX_DEP?$filter=" + Web::TWebUtils::PercentEncode(
                                  "EMAIL eq '" + std::string(Rest::TQueryTokenizer::kMaxTextLength + 1, 'x') + "'"),
         400, "BaseQuerySyntaxError"},
        {"TRX_DEP?$orderby=" + Web::TWebUtils::PercentEncode("ID; DROP TABLE TRX_DEP"), 400, "QueryInvalidCharError"},
        {"TRX_DEP?$orderby=" + Web::TWebUtils::PercentEncode("RDB$RELATIONS"), 400, "QueryUnknownIdentifierError"},
        {"TRX_DEP?$select=ID", 400, "UnsupportedQuery"},
        {"TRX_DEP?$top=-1%20UNION", 400, "QueryInvalidTop"},
        {"TRX_DEP(1%20OR%201%3D1)", 400, "ConvertFromUrlError"},
        {"TRX_DEP('1''%3B%20DELETE%20FROM%20TRX_DEP%20--')", 400, "ConvertFromUrlError"},
        {"TRX_DEP(" + std::string(5000, '9') + ")", 400, "ConvertFromUrlError"},
    };
    for (const TRefused& r : refused) {
        const RawResponse response = Get(r.Path);
        EXPECT_EQ(response.Status(), r.Status) << r.Path.substr(0, 80) << "\n" << response.body;
        EXPECT_NE(response.body.find("\"code\": \"" + r.Code + "\""), std::string::npos) << r.Path.substr(0, 80) << "\n"
                                                                                         << response.body;
    }
    // The unchanged table and a full six-row list show that the refusals had no effect and that
    // the server still answers.
    EXPECT_EQ(TableText(), before);
    EXPECT_EQ(Listed("$orderby=ID").size(), 6u) << "the server keeps serving";
}

// Each test runs twice: once against the embedded database and once over TCP.
INSTANTIATE_TEST_SUITE_P(Embedded, ReadTest, ::testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, ReadTest, ::testing::Values(TDbMode::Tcp));
