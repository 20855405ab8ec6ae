// Splitting a request's query string into options and checking the simple ones.

#include <gtest/gtest.h>

#include "ErrorText.h"
#include "QueryTestSupport.h"
#include "Rest.Module.QueryInfo.h"
#include "Rest.Query.Exceptions.h"
#include "support/QueryPrinter.h"

using namespace Rest;

namespace {

// Constructs the query info for the transaction type, runs Solve, and returns the solved info by
// value. Any exception from Solve propagates.
TRestQueryInfo Solved(const std::string& query) {
    TRestQueryInfo info(TrxType(), query);
    info.Solve();
    return info;
}

// Returns the error text (class name, colon, message) of solving the query.
std::string ErrorSolving(const std::string& query) {
    return ErrorOf([&] { Solved(query); });
}

}  // namespace

TEST(QueryInfo, EmptyQueriesAreSolvedAtOnce) {
    // "" and "?" count as empty and report Solved() without a call to Solve.
    for (const std::string query : {"", "?"}) {
        const TRestQueryInfo info(TrxType(), query);
        EXPECT_TRUE(info.IsEmpty());
        EXPECT_TRUE(info.Solved());
    }
    // "?&&=&" is not empty, but its empty parts yield no filters, no custom options and no $top.
    const TRestQueryInfo info = Solved("?&&=&");
    EXPECT_FALSE(info.IsEmpty());
    EXPECT_TRUE(info.Filters().empty());
    EXPECT_TRUE(info.Custom().empty());
    EXPECT_FALSE(info.HasTop());
}

TEST(QueryInfo, OptionsAreDecodedNamedInAnyCaseAndRepeated) {
    // Option names match in any case, and values are percent-decoded before they are parsed, so
    // %27a%2Bb%27 becomes 'a+b'. Repeated $filter and $orderby accumulate in order, while a
    // repeated $top keeps the last value, 10. The $format value keeps its blanks, " JSON ", and is
    // still recognised. Options without a leading $ go to Custom raw and undecoded.
    const TRestQueryInfo info = Solved(
        "?$FILTER=EMAIL%20eq%20%27a%2Bb%27&$filter=ID gt 1&$OrderBy=DATE_TRX desc&$orderby=ID"
        "&$expand=EMAIL&$Top=5&$top=10&$skip=20&$inlinecount=AllPages&$format=%20JSON%20&foo=1&na%20me=v%26");
    ASSERT_EQ(info.Filters().size(), 2u);
    EXPECT_EQ(TQueryPrinter::Print(*info.Filters()[0]), "EMAIL eq 'a+b'");
    EXPECT_EQ(TQueryPrinter::Print(*info.Filters()[1]), "ID gt 1");
    ASSERT_EQ(info.Orders().size(), 2u);
    EXPECT_FALSE(info.Orders()[0].FAscending);
    EXPECT_EQ(info.ExpandItems().size(), 1u);
    EXPECT_TRUE(info.HasTop());
    EXPECT_EQ(info.Top(), 10);
    EXPECT_TRUE(info.HasSkip());
    EXPECT_EQ(info.Skip(), 20);
    EXPECT_EQ(info.InlineCount(), TQueryInlineCount::AllPages);
    EXPECT_EQ(info.Format(), TQueryPayloadFormat::Json);
    EXPECT_EQ(info.FormatValue(), " JSON ");
    EXPECT_EQ(info.Custom(), (std::vector<std::string>{"foo=1", "na%20me=v%26"}));
}

TEST(QueryInfo, SimpleOptionsTakeTheirValuesOrRefuseThem) {
    struct TCase {
        std::string Query;
        int32_t Top;
    };
    for (const TCase& c : std::vector<TCase>{
             {"$top=0", 0}, {"$top=1", 1}, {"$top=2147483647", 2147483647}, {"$top=-1", -1}, {"$top=+5", 5}}) {
        EXPECT_EQ(Solved(c.Query).Top(), c.Top) << c.Query;
    }
    // $skip accepts the smallest int32.
    EXPECT_EQ(Solved("$skip=-2147483648").Skip(), -2147483648);
    // Of several $inlinecount options the last one wins, matched in any case.
    EXPECT_EQ(Solved("$inlinecount=allpages&$inlinecount=NONE").InlineCount(), TQueryInlineCount::None);
    for (const auto& [value, format] :
         std::vector<std::pair<std::string, TQueryPayloadFormat>>{{"json", TQueryPayloadFormat::Json},
                                                                  {"VerboseJson", TQueryPayloadFormat::VerboseJson},
                                                                  {"atom", TQueryPayloadFormat::Atom},
                                                                  {"XML", TQueryPayloadFormat::Xml},
                                                                  {"csv", TQueryPayloadFormat::Custom}}) {
        EXPECT_EQ(Solved("$format=" + value).Format(), format) << value;
    }

    // 2147483648 is one past the int32 range. An empty value, a blank left by decoding %20, two
    // signs and hex are all refused. An option with no "=" reports the whole item as its value.
    // $select and $search are refused with their spelling kept.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"$top=abc", "EQueryInvalidTop: Invalid $top value: \"abc\""},
        {"$top=2147483648", "EQueryInvalidTop: Invalid $top value: \"2147483648\""},
        {"$top=", "EQueryInvalidTop: Invalid $top value: \"\""},
        {"$top=%205", "EQueryInvalidTop: Invalid $top value: \" 5\""},
        {"$top=+-5", "EQueryInvalidTop: Invalid $top value: \"+-5\""},
        {"$top=0x10", "EQueryInvalidTop: Invalid $top value: \"0x10\""},
        {"$top", "EQueryInvalidTop: Invalid $top value: \"$top\""},
        {"$skip=1.5", "EQueryInvalidSkip: Invalid $skip value: \"1.5\""},
        {"$inlinecount=some", "EQueryInvalidInlineCount: Invalid $inlinecount value: \"some\""},
        {"$select=ID", "ERestHttpUnsupportedQuery: Unsupported query string: \"$select\""},
        {"$Search=x", "ERestHttpUnsupportedQuery: Unsupported query string: \"$Search\""},
        // "+" is no blank in a query option.
        {"$filter=ID+eq+5", "EQueryInvalidCharError: Invalid char \"+\" at position 3"},
        {"$filter=ID eq 1&$filter=ID eq", "EQuerySyntaxError: Unterminated expression at position 6"},
        {"$orderby=ID up", "EQuerySyntaxError: Invalid identifier \"up\" at position 4"},
        {"$expand=EMAIL ID", "EQuerySyntaxError: Invalid identifier \"ID\" at position 7"},
    };
    for (const auto& [query, error] : errors) EXPECT_EQ(ErrorSolving(query), error) << query;
}

TEST(QueryInfo, OrderingsStopAtWhatTheDatabaseSortsOn) {
    std::string keys = "ID";
    // Builds exactly kMaxOrderings comma-joined keys, which is the most the parser accepts.
    for (size_t i = 1; i < TQueryOrderParser::kMaxOrderings; ++i) keys += ",ID";
    TRestQueryInfo most(TrxType(), "$orderby=" + keys);
    most.Solve();
    EXPECT_EQ(most.Orders().size(), TQueryOrderParser::kMaxOrderings);
    // Refused at the comma that would start one more, whatever follows it.
    EXPECT_EQ(ErrorSolving("$orderby=" + keys + ",ID,ID,@"),
              "EBaseQuerySyntaxError: More than 255 orderings at position " + std::to_string(keys.size() + 1));
}

TEST(QueryInfo, AFailingOptionLeavesNothingOfItself) {
    // The second $orderby fails on Foo. The filter and the first $orderby are kept, but its own
    // valid EMAIL is not, and Solved() stays false.
    TRestQueryInfo info(TrxType(), "$filter=ID eq 1&$orderby=ID&$orderby=EMAIL,Foo");
    EXPECT_THROW(info.Solve(), EQueryUnknownIdentifierError);
    EXPECT_EQ(info.Filters().size(), 1u);
    EXPECT_EQ(info.Orders().size(), 1u);
    EXPECT_FALSE(info.Solved());
}
