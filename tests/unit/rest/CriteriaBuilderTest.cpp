// Query options turned into criteria: the SQL each filter, ordering and paging gives, with
// every client value a parameter, and the errors of what cannot be translated.

#include <gtest/gtest.h>

#include <tuple>

#include "ErrorText.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Sql.Firebird.h"
#include "QueryTestSupport.h"
#include "Rest.Orm.CriteriaBuilder.h"
#include "Rest.Query.Exceptions.h"
#include "Rest.Server.Expander.h"
#include "Web.Utils.h"

using namespace Rest;
using Base::TValue;
using Orm::TFieldType;

namespace {

// Every statement for TRX_DEP starts with this select and FROM text. Sql strips it so each case
// shows only its WHERE, ORDER BY or ROWS part.
const std::string TrxSelect =
    "SELECT A.ID AS A_ID, A.PRICE_VAL AS A_PRICE_VAL, A.DATE_TRX AS A_DATE_TRX, A.EMAIL AS A_EMAIL, "
    "A.DESCRIPTION AS A_DESCRIPTION, A.CHANNEL AS A_CHANNEL, A.ID_TRX_CORRECTION AS A_ID_TRX_CORRECTION\r\n"
    "FROM TRX_DEP A";

// Params holds only the parameters of the statement built last, because it is cleared on each
// build. ExpectParams must therefore follow the Sql or Where call whose parameters it checks.
class CriteriaBuilderTest : public ::testing::Test {
protected:
    // The criteria the query gives, as SQL after the FROM line.
    std::string Sql(const std::string& query) {
        // The query is solved against the TRX_DEP type before the builder reads it.
        TRestQueryInfo info(TrxType(), query);
        info.Solve();
        // A fresh criteria on each call keeps conditions and orders from piling up across cases.
        Orm::TCriteria criteria(*TrxType().EntityClass(), Orm::TMappingExplorer::Default());
        TRestCriteriaBuilder(info).UpdateCriteria(criteria);
        Params.clear();
        const std::string sql =
            Orm::TCriteriaSelectBuilder(Orm::TMappingExplorer::Default(), Generator).BuildSql(criteria, Params);
        // Anything that does not start with the expected select comes back prefixed with
        // "unexpected: ", so the failure shows the whole statement.
        return sql.starts_with(TrxSelect) ? sql.substr(TrxSelect.size()) : "unexpected: " + sql;
    }

    // The filter as a client sends it: percent-encoded.
    std::string Where(const std::string& filter) { return Sql("$filter=" + Web::TWebUtils::PercentEncode(filter)); }

    // The size is asserted first, so indexing into Params stays in range. Then type and value are
    // compared position by position.
    void ExpectParams(const std::vector<std::tuple<TFieldType, TValue>>& expected) {
        ASSERT_EQ(Params.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(Params[i].ParamType, std::get<0>(expected[i])) << i;
            EXPECT_EQ(Params[i].ParamValue(), std::get<1>(expected[i])) << i;
        }
    }

    Orm::TFirebirdSQLGenerator Generator;
    Orm::TDBParams Params;
};

}  // namespace

TEST_F(CriteriaBuilderTest, FiltersBecomeConditionsOnTheMappedColumns) {
    // Constants are parameters that state their type: Firebird cannot tell it inside most
    // functions, nor for two constants compared.
    const std::string t0 = "CAST(:p_0 AS VARCHAR(32))", t1 = "CAST(:p_1 AS VARCHAR(32))";
    // Parameters are numbered in the order the constants appear, left to right. In the nested
    // and/or case, 5, 'a' and 'web' become p_0, p_1 and p_2.
    const std::string i0 = "CAST(:p_0 AS INTEGER)", i1 = "CAST(:p_1 AS INTEGER)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ID eq 5", "A.ID = " + i0},
        {"PRICE_VAL lt 1.5", "A.PRICE_VAL < CAST(:p_0 AS DOUBLE PRECISION)"},
        {"PRICE_VAL gt 1", "A.PRICE_VAL > " + i0},
        {"DATE_TRX le 2020-05-14", "A.DATE_TRX <= CAST(:p_0 AS TIMESTAMP)"},
        {"ID_TRX_CORRECTION ge 3L", "A.ID_TRX_CORRECTION >= CAST(:p_0 AS BIGINT)"},
        {"EMAIL like 'a%'", "A.EMAIL LIKE " + t0},
        // Firebird has no ILIKE: both sides go upper case.
        {"EMAIL ilike 'A%'", "upper(A.EMAIL) LIKE upper(" + t0 + ")"},
        // ne never matches a NULL on either side.
        {"EMAIL ne 'a'", "not (A.EMAIL = " + t0 + ")"},
        {"DESCRIPTION eq null", "A.DESCRIPTION Is Null"},
        {"null ne CHANNEL", "A.CHANNEL Is Not Null"},
        {"ID eq 5 and (EMAIL eq 'a' or not (CHANNEL eq 'web'))",
         "(A.ID = " + i0 + " And (A.EMAIL = " + t1 + " Or not (A.CHANNEL = CAST(:p_2 AS VARCHAR(32)))))"},
        {"true", "0 = 0"},
        {"false", "0 < 0"},
        {"'a' eq 'a'", t0 + " = " + t1},
        {"startswith(EMAIL,'adm')", "(A.EMAIL) LIKE ((" + t0 + ") || '%')"},
        {"endswith(EMAIL,'.com')", "(A.EMAIL) LIKE ('%' || (" + t0 + "))"},
        {"contains(EMAIL,'@')", "(A.EMAIL) LIKE ('%' || (" + t0 + ") || '%')"},
        {"year(DATE_TRX) eq 2020", "extract(year from A.DATE_TRX) = " + i0},
        {"month(DATE_TRX) eq day(DATE_TRX)", "extract(month from A.DATE_TRX) = extract(day from A.DATE_TRX)"},
        {"hour(DATE_TRX) lt minute(DATE_TRX)", "extract(hour from A.DATE_TRX) < extract(minute from A.DATE_TRX)"},
        {"second(DATE_TRX) gt 0", "extract(second from A.DATE_TRX) > " + i0},
        {"concat(EMAIL,'x') eq 'x'", "(A.EMAIL || " + t0 + ") = " + t1},
        {"upper(EMAIL) eq lower(CHANNEL)", "upper(A.EMAIL) = lower(A.CHANNEL)"},
        {"length(EMAIL) gt bytelength(CHANNEL)", "char_length(A.EMAIL) > octet_length(A.CHANNEL)"},
        {"substring(EMAIL,2,3) eq 'bc'",
         "substring(A.EMAIL from " + i0 + " for " + i1 + ") = CAST(:p_2 AS VARCHAR(32))"},
        {"position('@',EMAIL) eq 4", "position(" + t0 + " in A.EMAIL) = " + i1},
        {"(((ID eq 5)))", "A.ID = " + i0},
    };
    // Each condition follows WHERE and two spaces, on a line of its own.
    for (const auto& [filter, where] : cases) EXPECT_EQ(Where(filter), "\r\nWHERE  " + where) << filter;

    Where("ID eq 5");
    ExpectParams({{Orm::ftInteger, 5}});
    // A constant keeps the literal's own type, whatever the column's.
    Where("PRICE_VAL gt 1 and DATE_TRX ge 2020-05-14T13:45 and ID lt 3000000000 and EMAIL eq 'O''Brien'");
    // The 1 stays ftInteger although PRICE_VAL is a double column. 3000000000 is past the 32-bit
    // range and becomes ftLargeint. The doubled quote in 'O''Brien' reaches the value as a single
    // quote.
    ExpectParams({{Orm::ftInteger, 1},
                  {Orm::ftDateTime, Base::TDateTime::FromParts({2020, 5, 14, 13, 45, 0, 0})},
                  {Orm::ftLargeint, int64_t{3000000000}},
                  {Orm::ftString, "O'Brien"}});
}

TEST_F(CriteriaBuilderTest, SeveralFiltersAllApplyAndOrdersAndPagingFollow) {
    // Two $filter options are joined with AND, each condition on its own line.
    EXPECT_EQ(Sql("$filter=ID gt 1&$filter=EMAIL eq 'a'"),
              "\r\nWHERE  A.ID > CAST(:p_0 AS INTEGER) AND \r\nA.EMAIL = CAST(:p_1 AS VARCHAR(32))");
    // An ordering without a direction sorts ascending.
    EXPECT_EQ(Sql("$orderby=DATE_TRX desc,ID"), "\r\nORDER BY  A.DATE_TRX Desc, \r\nA.ID Asc");
    EXPECT_EQ(Sql("$orderby=year(DATE_TRX) desc&$orderby=EMAIL"),
              "\r\nORDER BY  extract(year from A.DATE_TRX) Desc, \r\nA.EMAIL Asc");
    // ROWS starts at skip plus 1 and ends at skip plus top: skip 20 and top 10 give 21 To 30.
    EXPECT_EQ(Sql("$top=10&$skip=20"), "\r\nROWS 21 To 30");
    // A top of zero gives ROWS 0 with no range.
    EXPECT_EQ(Sql("$top=0"), "\r\nROWS 0");
    EXPECT_EQ(Sql("$top=2147483647&$skip=1"), "\r\nROWS 2 To 2147483647");
    // The start, 2147483647 + 1 = 2147483648, is printed past the int range, while the end stays
    // at 2147483647.
    EXPECT_EQ(Sql("$skip=2147483647"), "\r\nROWS 2147483648 To 2147483647");
    // A negative top or skip adds no ROWS clause.
    EXPECT_EQ(Sql("$top=-1&$skip=-5"), "");
    // Expand, count, format and unknown options change nothing in the statement.
    EXPECT_EQ(Sql("$expand=EMAIL&$inlinecount=allpages&$format=json&foo=1"), "");
    EXPECT_EQ(Sql(""), "");
}

TEST_F(CriteriaBuilderTest, ClientTextReachesTheStatementOnlyAsParameters) {
    // The longest text the tokenizer accepts, to reach the widest cast.
    const std::string longText(TQueryTokenizer::kMaxTextLength, 'x');
    for (const std::string& text : std::vector<std::string>{
             "'; DROP TABLE TRX_DEP; --", "a' OR '1'='1", "x' UNION SELECT RDB$RELATION_NAME FROM RDB$RELATIONS --",
             "/* comment */ ; COMMIT", "%' || (SELECT 1 FROM RDB$DATABASE) || '", longText}) {
        std::string quoted;
        // The quote is doubled as the filter syntax escapes it, while the parameter must carry the
        // text as given.
        for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // The cast width follows the text length: up to 32 characters gives VARCHAR(32), up to 256
        // gives VARCHAR(256), and longer gives VARCHAR(8191). A 40-character text, for example, is
        // cast to VARCHAR(256).
        const size_t length = text.size() <= 32 ? 32 : text.size() <= 256 ? 256 : 8191;
        const auto cast = [&](int param) {
            return "CAST(:p_" + std::to_string(param) + " AS VARCHAR(" + std::to_string(length) + "))";
        };
        // Both constants appear only as casts of parameters, so none of the client text is written
        // into the statement.
        EXPECT_EQ(Where("EMAIL eq '" + quoted + "' or contains(DESCRIPTION, '" + quoted + "')"),
                  "\r\nWHERE  (A.EMAIL = " + cast(0) + " Or (A.DESCRIPTION) LIKE ('%' || (" + cast(1) + ") || '%'))")
            << text.substr(0, 40);
        ExpectParams({{Orm::ftString, text}, {Orm::ftString, text}});
    }
}

// Each error reads as the exception type, a colon, then its message. A position counts from 1 in
// the filter text: "year" starts at the thirteenth character of "ID eq 1 and year(DATE_TRX)",
// giving position 13.
TEST_F(CriteriaBuilderTest, WhatCannotBeTranslatedIsRefusedAndLeavesTheCriteriaAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$filter=PRICE_VAL add 1 gt 5",
         "EQueryUnsupportedProjection: Invalid or unsupported query projection: \"TArithmeticExpression\""},
        {"$filter=-ID eq 5",
         "EQueryUnsupportedProjection: Invalid or unsupported query projection: \"TArithmeticUnaryExpression\""},
        {"$filter=not ID eq 5",
         "EQueryUnsupportedProjection: Invalid or unsupported query projection: \"TBooleanUnaryExpression\""},
        {"$filter=(ID eq 1) eq true",
         "EQueryUnsupportedProjection: Invalid or unsupported query projection: \"TComparisonExpression\""},
        // Members reach the translation resolved to the mapping's names.
        {"$filter=EMAIL",
         "EQueryUnsupportedCondition: Invalid or unsupported query condition: \"TResolvedMemberExpression\""},
        {"$filter=5",
         "EQueryUnsupportedCondition: Invalid or unsupported query condition: \"TIntegerLiteralExpression\""},
        {"$filter=null",
         "EQueryUnsupportedCondition: Invalid or unsupported query condition: \"TNullLiteralExpression\""},
        {"$filter=ID add 1",
         "EQueryUnsupportedCondition: Invalid or unsupported query condition: \"TArithmeticExpression\""},
        {"$filter=length(EMAIL)",
         "EQueryNoBooleanMethodError: Method \"length\" does not return a boolean value at position 1"},
        {"$filter=ID eq 1 and year(DATE_TRX)",
         "EQueryNoBooleanMethodError: Method \"year\" does not return a boolean value at position 13"},
        {"$filter=ID lt null", "EQueryInvalidOperatorError: Internal error: unsupported operator \"lt\" in condition"},
        {"$filter=null like EMAIL",
         "EQueryInvalidOperatorError: Internal error: unsupported operator \"like\" in condition"},
        {"$orderby=ID add 1",
         "EQueryUnsupportedProjection: Invalid or unsupported query projection: \"TArithmeticExpression\""},
        {"$expand=1",
         "EQueryUnsupportedExpand: Invalid or unsupported expand expression: \"TIntegerLiteralExpression\""},
        // Whatever fails, nothing of the other options reaches the criteria.
        {"$filter=ID eq 1&$top=1&$orderby=ID&$filter=EMAIL",
         "EQueryUnsupportedCondition: Invalid or unsupported query condition: \"TResolvedMemberExpression\""},
    };
    // Each query gets its own criteria. After the failure the criteria must hold no condition and
    // no ordering, and its MaxRows must still be -1.
    for (const auto& [query, error] : cases) {
        TRestQueryInfo info(TrxType(), query);
        info.Solve();
        Orm::TCriteria criteria(*TrxType().EntityClass(), Orm::TMappingExplorer::Default());
        EXPECT_EQ(ErrorOf([&] { TRestCriteriaBuilder(info).UpdateCriteria(criteria); }), error) << query;
        EXPECT_TRUE(criteria.Criteria().empty()) << query;
        EXPECT_TRUE(criteria.OrderItems().empty()) << query;
        EXPECT_EQ(criteria.MaxRows(), -1) << query;
    }
}

// Aliases are numbered a1, a2 in the order their paths are first met. The lower-case country/code
// in $orderby adds no third alias.
TEST(CriteriaAliases, NavigationPathsGetAliasesThatExpansionLoadsEagerly) {
    const TQueryShopModel shop;
    TRestQueryInfo info(shop.Customer(),
                        "$filter=Country/Code eq 'DE' and Orders/Name eq 'x'&$orderby=country/code"
                        "&$expand=Country,Orders");
    info.Solve();
    // The criteria only records the aliases here; the shop has no mapping to run them on.
    Orm::TCriteria criteria(*TrxType().EntityClass(), Orm::TMappingExplorer::Default());
    TRestCriteriaBuilder(info).UpdateCriteria(criteria);
    const auto& aliases = criteria.SubCriteriaList();
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[0]->GetPath(), "Country");
    EXPECT_EQ(aliases[0]->Alias(), "a1");
    EXPECT_EQ(aliases[0]->FetchMode(), Orm::TFetchMode::Eager);  // upgraded by $expand
    EXPECT_EQ(aliases[1]->GetPath(), "Orders");
    EXPECT_EQ(aliases[1]->Alias(), "a2");
    EXPECT_EQ(aliases[1]->FetchMode(), Orm::TFetchMode::Default);  // a list is never joined eagerly
    // The two conditions joined by and count as one criterion.
    EXPECT_EQ(criteria.Criteria().size(), 1u);
    EXPECT_EQ(criteria.OrderItems().size(), 1u);
}

TEST(ServerExpander, ExpandsWhatTheItemsNameAndChecksThemWhenFirstAsked) {
    const TQueryShopModel shop;
    const TRestEntityType& customer = shop.Customer();
    const auto prop = [&](const char* name) -> const TRestProperty& { return *customer.FindAnyProperty(name); };

    TRestQueryInfo info(customer, "$expand=Country,Photo");
    info.Solve();
    TServerExpander expander(info);
    // Country and Photo are named in $expand, and Orders is not.
    EXPECT_TRUE(expander.MustExpand(prop("Country")));
    EXPECT_TRUE(expander.MustExpand(prop("Photo")));
    EXPECT_FALSE(expander.MustExpand(prop("Orders")));

    // A path expands every navigation it passes through.
    TRestQueryInfo nested(customer, "$expand=Orders/Name");
    nested.Solve();
    // Orders lies on the path, but its Name cannot be expanded, so the very first MustExpand call
    // fails.
    EXPECT_EQ(ErrorOf([&] { TServerExpander(nested).MustExpand(prop("Orders")); }),
              "EQueryInvalidExpand: Property \"Name\" cannot be expanded");

    TRestQueryInfo simple(customer, "$expand=Name");
    simple.Solve();
    TServerExpander refusing(simple);  // nothing is checked until the writer asks
    // Country does not appear in this query, yet asking about it fails, because the first call
    // checks every expand item.
    EXPECT_EQ(ErrorOf([&] { refusing.MustExpand(prop("Country")); }),
              "EQueryInvalidExpand: Property \"Name\" cannot be expanded");
}
