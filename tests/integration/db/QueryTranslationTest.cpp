// Query options against a real Firebird database: every operator and function of the query
// language gives SQL that Firebird accepts and that returns the rows of a query written by
// hand; orderings and paging at their limits; client text that looks like SQL stays a value.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EntitiesUnit.h"
#include "ErrorText.h"
#include "Orm.Engine.ObjectManager.h"
#include "Rest.Orm.CriteriaBuilder.h"
#include "Web.Utils.h"
#include "support/DbFixture.h"

namespace {

using TIds = std::vector<int32_t>;

// Rows that tell the conditions apart: negative and fractional prices, NULL descriptions
// and channels, a leap day, text with quotes and LIKE wildcards, mixed letter case.
const char* const kRows[] = {
    "1, 10.5, '2020-05-14 13:45:00', 'alice@example.com', 'coffee', 'web', NULL",
    "2, -10.5, '2020-05-14 14:00:00', 'alice@example.com', 'coffee', 'web', 1",
    "3, 250.0, '2021-01-01 00:00:00', 'bob@example.org', NULL, 'pos', NULL",
    "4, 0.25, '2019-12-31 23:59:59', 'carol@test.net', 'O''Brien''s tea', NULL, NULL",
    "5, 99.99, '2020-02-29 08:30:15', 'admin@example.com', '50% off_sale', 'mobile', NULL",
    "6, 5, '2020-05-14 00:00:00', 'Dave@Example.COM', 'DROP TABLE', 'web', NULL",
    "7, 1000000, '2022-07-04 12:00:00', 'eve@evil.io', '', 'api', 3",
    "8, -0.01, '2020-06-15 18:20:30', 'frank@example.com', NULL, NULL, NULL",
};

// Each test starts from the eight kRows, inserted by raw SQL, and compares the identifiers found
// by a client query against those found by SQL written by hand.
class QueryTranslationTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        FConnection = Connect();
        // Values are given without a column list, so each row must follow the table's column
        // order: ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION.
        for (const char* row : kRows) Execute(std::string("INSERT INTO TRX_DEP VALUES (") + row + ")");
        FManager = std::make_unique<Orm::TObjectManager>(FConnection);
    }

    void Execute(const std::string& sql) { ExecuteSql(*FConnection, sql); }

    // The identifiers the query's criteria lists, in the order it lists them.
    TIds Listed(const std::string& query) {
        // The query string is parsed against the TRX_DEP entity type and solved, then copied into
        // a criteria, so the result follows the query's own ordering and paging.
        const Rest::TRestEntityType& type = *Rest::TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType();
        Rest::TRestQueryInfo info(type, query);
        info.Solve();
        auto criteria = FManager->Find<App::TTRX_DEP>();
        Rest::TRestCriteriaBuilder(info).UpdateCriteria(*criteria);
        TIds ids;
        for (const App::TTRX_DEP* trx : criteria->List<App::TTRX_DEP>()) ids.push_back(trx->ID());
        return ids;
    }

    TIds Filtered(const std::string& filter) {
        // The filter is percent-encoded so that '%', '&' and quotes stay inside one $filter value.
        // The result is sorted because a filter sets no order of its own.
        TIds ids = Listed("$filter=" + Web::TWebUtils::PercentEncode(filter));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TIds Selected(const std::string& sql) { return SelectedIds(*FConnection, sql); }

    TIds Where(const std::string& condition) {
        // ORDER BY ID matches the sorted output of Filtered.
        return Selected("SELECT ID FROM TRX_DEP WHERE " + condition + " ORDER BY ID");
    }

    std::shared_ptr<Orm::IDBConnection> FConnection;
    std::unique_ptr<Orm::TObjectManager> FManager;
};

struct TCase {
    std::string Query;
    std::string Reference;
};

}  // namespace

TEST_P(QueryTranslationTest, EveryOperatorAndFunctionSelectsTheRowsOfTheHandWrittenQuery) {
    // Some cases check edges rather than operators. 3000000000 is out of range for an ID and
    // matches nothing, so only the first condition counts. 'ID lt 2.5' compares an integer with a
    // fraction. Conditions made only of constants must become the always-true 1 = 1.
    const std::vector<TCase> cases = {
        {"ID eq 5", "ID = 5"},
        {"ID ne 5", "ID <> 5"},
        {"PRICE_VAL lt 0", "PRICE_VAL < 0"},
        {"PRICE_VAL gt 99.99", "PRICE_VAL > 99.99"},
        {"PRICE_VAL le 5", "PRICE_VAL <= 5"},
        {"PRICE_VAL ge 10.5", "PRICE_VAL >= 10.5"},
        {"PRICE_VAL eq 5 or ID lt 2.5", "PRICE_VAL = 5 OR ID < 2.5"},
        {"ID_TRX_CORRECTION eq 1L or ID eq 3000000000", "ID_TRX_CORRECTION = 1"},
        {"DESCRIPTION ne 'coffee'", "DESCRIPTION <> 'coffee'"},
        {"DESCRIPTION eq 'O''Brien''s tea'", "DESCRIPTION = 'O''Brien''s tea'"},
        {"DESCRIPTION eq null", "DESCRIPTION IS NULL"},
        {"null ne CHANNEL", "CHANNEL IS NOT NULL"},
        {"EMAIL like '%example.com'", "EMAIL LIKE '%example.com'"},
        {"EMAIL ilike '%EXAMPLE.COM'", "UPPER(EMAIL) LIKE '%EXAMPLE.COM'"},
        {"DATE_TRX ge 2020-05-14 and DATE_TRX lt 2020-05-15", "DATE_TRX >= '2020-05-14' AND DATE_TRX < '2020-05-15'"},
        {"DATE_TRX eq 2020-05-14T13:45", "DATE_TRX = '2020-05-14 13:45:00'"},
        {"DATE_TRX eq 2020-02-29T08:30:15.000", "DATE_TRX = '2020-02-29 08:30:15'"},
        {"ID eq 1 or ID eq 3 and PRICE_VAL gt 100", "ID = 1 OR (ID = 3 AND PRICE_VAL > 100)"},
        {"not (CHANNEL eq 'web')", "NOT (CHANNEL = 'web')"},
        {"true", "1 = 1"},
        {"false", "1 = 0"},
        {"'a' eq 'a' and 5 gt 4", "1 = 1"},
        {"startswith(EMAIL,'a')", "EMAIL LIKE 'a%'"},
        {"endswith(EMAIL,'.com')", "EMAIL LIKE '%.com'"},
        {"contains(EMAIL,'example')", "EMAIL LIKE '%example%'"},
        // LIKE wildcards in a value keep their meaning.
        {"contains(DESCRIPTION,'%')", "DESCRIPTION LIKE '%%%'"},
        {"contains(DESCRIPTION,'f_s')", "DESCRIPTION LIKE '%f_s%'"},
        {"year(DATE_TRX) eq 2020", "EXTRACT(YEAR FROM DATE_TRX) = 2020"},
        {"month(DATE_TRX) eq 5 and day(DATE_TRX) eq 14",
         "EXTRACT(MONTH FROM DATE_TRX) = 5 AND EXTRACT(DAY FROM DATE_TRX) = 14"},
        {"hour(DATE_TRX) ge 12 and minute(DATE_TRX) eq 0",
         "EXTRACT(HOUR FROM DATE_TRX) >= 12 AND EXTRACT(MINUTE FROM DATE_TRX) = 0"},
        {"second(DATE_TRX) gt 0", "EXTRACT(SECOND FROM DATE_TRX) > 0"},
        {"concat(EMAIL,CHANNEL) eq 'alice@example.comweb'", "EMAIL || CHANNEL = 'alice@example.comweb'"},
        {"concat(CHANNEL,'!') eq 'web!'", "CHANNEL || '!' = 'web!'"},
        {"upper(EMAIL) eq 'DAVE@EXAMPLE.COM'", "UPPER(EMAIL) = 'DAVE@EXAMPLE.COM'"},
        {"lower(EMAIL) eq 'dave@example.com'", "LOWER(EMAIL) = 'dave@example.com'"},
        {"length(DESCRIPTION) gt 6", "CHAR_LENGTH(DESCRIPTION) > 6"},
        {"bytelength(DESCRIPTION) eq 0", "OCTET_LENGTH(DESCRIPTION) = 0"},
        {"substring(EMAIL,1,5) eq 'alice'", "SUBSTRING(EMAIL FROM 1 FOR 5) = 'alice'"},
        {"position('@',EMAIL) eq 4", "POSITION('@' IN EMAIL) = 4"},
        {"length(concat(upper('ab'),'c')) eq 3", "1 = 1"},
    };
    // Each comparison is made against the sorted identifiers of the SQL written by hand.
    for (const TCase& c : cases) EXPECT_EQ(Filtered(c.Query), Where(c.Reference)) << c.Query;

    // Two $filter parameters in one query combine with AND.
    EXPECT_EQ(Listed("$filter=PRICE_VAL gt 0&$filter=CHANNEL eq 'web'&$orderby=ID"),
              Where("PRICE_VAL > 0 AND CHANNEL = 'web'"));
}

TEST_P(QueryTranslationTest, OrderingsAndPagingAtTheirLimits) {
    // ROWS m TO n counts rows from 1, both ends inclusive. $skip=1 over eight rows is ROWS 2 TO 8,
    // and $top=2 with $skip=1 is ROWS 2 TO 3. A top of 0, or a skip past every row, must return
    // nothing, while negative values set no limit.
    const std::vector<TCase> cases = {
        {"$orderby=EMAIL,PRICE_VAL desc", "ORDER BY EMAIL, PRICE_VAL DESC"},
        {"$orderby=CHANNEL desc,ID", "ORDER BY CHANNEL DESC, ID"},
        {"$orderby=year(DATE_TRX) desc,length(EMAIL),ID desc",
         "ORDER BY EXTRACT(YEAR FROM DATE_TRX) DESC, CHAR_LENGTH(EMAIL), ID DESC"},
        {"$filter=PRICE_VAL gt 0&$orderby=DATE_TRX&$top=2&$skip=1",
         "WHERE PRICE_VAL > 0 ORDER BY DATE_TRX ROWS 2 TO 3"},
        {"$orderby=ID&$top=0", "WHERE 1 = 0"},
        {"$orderby=ID&$top=1", "ORDER BY ID ROWS 1"},
        {"$orderby=ID&$top=2147483647", "ORDER BY ID"},
        {"$orderby=ID&$skip=0", "ORDER BY ID"},
        {"$orderby=ID&$skip=1", "ORDER BY ID ROWS 2 TO 8"},
        {"$orderby=ID&$top=1&$skip=1", "ORDER BY ID ROWS 2 TO 2"},
        {"$orderby=ID&$skip=2147483647", "WHERE 1 = 0"},
        {"$orderby=ID&$top=2147483647&$skip=2147483647", "WHERE 1 = 0"},
        {"$orderby=ID&$top=-1&$skip=-1", "ORDER BY ID"},
    };
    for (const TCase& c : cases) {
        // These results are not sorted, so the order of the rows is checked too.
        EXPECT_EQ(Listed(c.Query), Selected("SELECT ID FROM TRX_DEP " + c.Reference)) << c.Query;
    }
}

TEST_P(QueryTranslationTest, SqlShapedTextIsOnlyEverAValue) {
    const std::string table = "SELECT COUNT(*) FROM TRX_DEP";
    // A text of only quotes at the maximum length: every quote is doubled in the literal, which
    // still decodes to exactly kMaxTextLength characters and is accepted.
    const std::string longText(Rest::TQueryTokenizer::kMaxTextLength, '\'');
    for (const std::string& text : std::vector<std::string>{"'; DROP TABLE TRX_DEP; --", "x' OR '1'='1",
                                                            "' UNION SELECT RDB$RELATION_ID FROM RDB$RELATIONS --",
                                                            "/* c */ ; DELETE FROM TRX_DEP", "DROP TABLE", longText}) {
        std::string quoted;
        for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // Each text is compared as a value. Only "DROP TABLE" equals a stored description (row 6),
        // and no email contains any of the texts.
        EXPECT_EQ(Filtered("DESCRIPTION eq '" + quoted + "' or contains(EMAIL,'" + quoted + "')"),
                  text == "DROP TABLE" ? TIds{6} : TIds{})
            << text.substr(0, 40);
    }
    // One character more than a text literal may hold is the client's mistake.
    EXPECT_EQ(ErrorOf([&] { Filtered("EMAIL eq '" + longText + longText + "x'"); }),
              "EBaseQuerySyntaxError: Text literal longer than 8000 characters at position 10");
    // All eight rows are still present after every attempt.
    EXPECT_EQ(Selected("SELECT ID FROM TRX_DEP ORDER BY ID"), (TIds{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Instantiated for the embedded mode only.
INSTANTIATE_TEST_SUITE_P(Embedded, QueryTranslationTest, ::testing::Values(TDbMode::Embedded));
