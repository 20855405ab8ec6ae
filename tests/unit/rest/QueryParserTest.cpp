// The query language: tokens, precedence, literals of every kind, methods, member paths,
// order and expand lists, and every syntax error with its exact text and position.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorText.h"
#include "QueryTestSupport.h"
#include "Rest.Query.Exceptions.h"
#include "Rest.Query.Parser.h"
#include "support/QueryPrinter.h"

using namespace Rest;

namespace {

// Pairs a filter text with the tree the printer makes of it.
struct TParseCase {
    std::string Filter;
    std::string Tree;  // as printed with its grouping in [ ]
};

}  // namespace

TEST(QueryParser, GroupsByPrecedenceAndReadsEveryLiteral) {
    // Keywords and identifiers match in any case and print in canonical spelling, and tab, CR, LF
    // and form feed all separate tokens. "and" binds tighter than "or"; mul, div and mod bind
    // tighter than add and sub; all of these group left to right. lt, gt, le and ge bind tighter
    // than eq. eq, ne, like and ilike share one level grouped left to right. A minus sign directly
    // before a number folds into the literal, while "- 5" or "-ID" stays a unary node.
    const std::vector<TParseCase> cases = {
        {"ID eq 5", "[ID eq 5]"},
        {"id EQ 5", "[ID eq 5]"},
        {"\tID\r\neq\f 5 ", "[ID eq 5]"},
        // not takes one primary only; a comparison is negated in parentheses.
        {"not ID eq 5", "[[not ID] eq 5]"},
        {"not (ID eq 5)", "[not ([ID eq 5])]"},
        {"NOT not true", "[not [not true]]"},
        {"ID eq 5 and EMAIL eq 'a' or ID eq 6", "[[[ID eq 5] and [EMAIL eq 'a']] or [ID eq 6]]"},
        {"ID eq 6 or ID eq 5 and EMAIL eq 'a'", "[[ID eq 6] or [[ID eq 5] and [EMAIL eq 'a']]]"},
        {"ID add 2 mul 3 eq 11", "[[ID add [2 mul 3]] eq 11]"},
        {"ID sub 1 sub 2 div 3 mod 4", "[[ID sub 1] sub [[2 div 3] mod 4]]"},
        {"ID lt 5 eq ID gt 6", "[[ID lt 5] eq [ID gt 6]]"},
        {"EMAIL like 'a%' ne EMAIL ilike 'B%'", "[[[EMAIL like 'a%'] ne EMAIL] ilike 'B%']"},
        {"ID le 1 or ID ge 2", "[[ID le 1] or [ID ge 2]]"},
        {"(ID add 2) mul 3 eq 9", "[[([ID add 2]) mul 3] eq 9]"},
        {"-ID eq -5", "[[- ID] eq -5]"},
        {"- (5) eq - 5", "[[- (5)] eq [- 5]]"},
        // Literals of every kind.
        {"EMAIL eq 'O''Brien'", "[EMAIL eq 'O''Brien']"},
        {"EMAIL eq ''", "[EMAIL eq '']"},
        {"PRICE_VAL gt 1.5", "[PRICE_VAL gt 1.5D]"},
        {"PRICE_VAL gt 1.5M", "[PRICE_VAL gt 1.5D]"},
        {"PRICE_VAL gt 1.5d", "[PRICE_VAL gt 1.5D]"},
        {"PRICE_VAL gt 2f", "[PRICE_VAL gt 2D]"},
        {"PRICE_VAL gt 1e3", "[PRICE_VAL gt 1000D]"},
        {"PRICE_VAL gt -2.5E-1", "[PRICE_VAL gt -0.25D]"},
        {"ID eq 5L", "[ID eq 5L]"},
        {"ID eq 2147483647", "[ID eq 2147483647]"},
        {"ID eq -2147483648", "[ID eq -2147483648]"},
        {"ID eq 3000000000", "[ID eq 3000000000L]"},
        {"ID eq -9223372036854775808", "[ID eq -9223372036854775808L]"},
        {"DESCRIPTION eq null or CHANNEL ne Null", "[[DESCRIPTION eq null] or [CHANNEL ne null]]"},
        {"true or True and false or False", "[[true or [true and false]] or false]"},
        {"DATE_TRX ge 2020-05-14", "[DATE_TRX ge 2020-05-14T00:00]"},
        {"DATE_TRX ge 2020-05-14T13:45", "[DATE_TRX ge 2020-05-14T13:45]"},
        {"DATE_TRX eq -2020-05-14", "[DATE_TRX eq [- 2020-05-14T00:00]]"},
        {"EMAIL eq 01234567-89ab-cdef-0123-456789ABCDEF", "[EMAIL eq 01234567-89AB-CDEF-0123-456789ABCDEF]"},
        {"EMAIL eq deadbeef-0000-0000-0000-000000000000", "[EMAIL eq DEADBEEF-0000-0000-0000-000000000000]"},
        {"EMAIL eq 1a2b3c4d-0000-0000-0000-000000000000", "[EMAIL eq 1A2B3C4D-0000-0000-0000-000000000000]"},
        // Methods, with their arguments in order.
        {"startswith(EMAIL,'adm')", "startswith(EMAIL, 'adm')"},
        {"EndsWith(EMAIL, 'x') and CONTAINS(EMAIL, 'y')", "[endswith(EMAIL, 'x') and contains(EMAIL, 'y')]"},
        {"year(DATE_TRX) eq 2020", "[year(DATE_TRX) eq 2020]"},
        {"substring(concat(EMAIL, 'x'), 1, length(EMAIL)) eq upper('ab')",
         "[substring(concat(EMAIL, 'x'), 1, length(EMAIL)) eq upper('ab')]"},
        {"position('@', EMAIL) gt bytelength(lower(EMAIL)) sub 10",
         "[position('@', EMAIL) gt [bytelength(lower(EMAIL)) sub 10]]"},
        {"month(DATE_TRX) eq day(DATE_TRX) and hour(DATE_TRX) eq minute(DATE_TRX) add second(DATE_TRX)",
         "[[month(DATE_TRX) eq day(DATE_TRX)] and [hour(DATE_TRX) eq [minute(DATE_TRX) add second(DATE_TRX)]]]"},
    };
    // Each case compares the printed tree with the expected one, naming the filter on failure.
    for (const TParseCase& c : cases) {
        EXPECT_EQ(ParsedFilter(c.Filter), c.Tree) << c.Filter;
    }
    // A date-time ends at a closing parenthesis like at a blank.
    EXPECT_EQ(ParsedFilter("(DATE_TRX lt 2020-05-14T13:45:12.345)"), "([DATE_TRX lt 2020-05-14T13:45:12.345])");
}

TEST(QueryParser, LiteralValuesAreExact) {
    // Each parse has the literal as the whole expression. The dynamic_cast to a reference throws
    // if the node is of another kind, which fails the test.
    const auto parse = [](const std::string& text) { return TQueryParser(text, TrxType()).Parse(); };
    const auto text = parse("'O''Brien'");
    // The doubled quote is stored as one quote, so 'O''Brien' gives O'Brien.
    EXPECT_EQ(dynamic_cast<const TStringLiteralExpression&>(*text).Value(), "O'Brien");
    const auto date = parse("2020-05-14T13:45");
    // Omitted seconds and milliseconds become 0 in the parts.
    EXPECT_EQ(dynamic_cast<const TDateTimeLiteralExpression&>(*date).Value().ToParts(),
              (Base::TDateTimeParts{2020, 5, 14, 13, 45, 0, 0}));
    const auto guid = parse("01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(dynamic_cast<const TGuidLiteralExpression&>(*guid).Value().ToString(),
              "01234567-89AB-CDEF-0123-456789ABCDEF");
    const auto number = parse("1.5M");
    // The M suffix still produces a double literal.
    EXPECT_EQ(dynamic_cast<const TDoubleLiteralExpression&>(*number).Value(), 1.5);
}

// Printing a parsed tree and parsing the print again must give the same text. The printed form is
// therefore stable, including negative literals, date-only values and GUIDs.
TEST(QueryParser, PrintedTreesParseBackToThemselves) {
    for (const std::string filter :
         {"ID eq 5 and EMAIL eq 'a''b' or not (ID eq 6)", "-ID eq -5 and - (5) eq - 5L",
          "PRICE_VAL gt 1.5 and PRICE_VAL lt 1e300 and PRICE_VAL ne -0.0",
          "DATE_TRX ge 1899-12-30T10:00 and DATE_TRX lt 2020-05-14 and DATE_TRX ne -2001-01-01",
          "EMAIL eq deadbeef-0000-0000-0000-000000000000 or EMAIL eq 1a2b3c4d-0000-0000-0000-000000000000",
          "substring(concat(EMAIL, 'x'), 1, length(EMAIL)) eq upper('ab') or (((true)))",
          "ID add 2 mul (3 sub ID) div 4 mod 5 eq 11 and DESCRIPTION eq null"}) {
        const std::string printed = TQueryPrinter::Print(*TQueryParser(filter, TrxType()).Parse());
        EXPECT_EQ(TQueryPrinter::Print(*TQueryParser(printed, TrxType()).Parse()), printed) << filter;
    }
}

TEST(QueryParser, SyntaxErrorsSayWhatAndWhere) {
    struct TCase {
        std::string Filter;
        std::string Error;
    };
    // Positions count from 1. An expression that ends early is reported one past the end, so "ID
    // eq" gives 6 and "" gives 1. A token after a complete expression is reported by its kind at
    // its start. Argument count errors point at the token after the call, or one past the end when
    // nothing follows, as in "startswith(EMAIL)" at 18. An unterminated string is reported at its
    // opening quote, and a bad number at its first character.
    const std::vector<TCase> cases = {
        {"ID eq", "EQuerySyntaxError: Unterminated expression at position 6"},
        {"", "EQuerySyntaxError: Unterminated expression at position 1"},
        {"ID eq 5)", "EQuerySyntaxError: Invalid char \")\" at position 8"},
        {"ID eq 5 up", "EQuerySyntaxError: Invalid identifier \"up\" at position 9"},
        {"ID eq 5 (", "EQuerySyntaxError: Invalid char \"(\" at position 9"},
        {"ID eq /", "EQuerySyntaxError: Invalid char \"/\" at position 7"},
        {"ID eq ,", "EQuerySyntaxError: Invalid char \",\" at position 7"},
        {"ID eq 5 -", "EQuerySyntaxError: Invalid char \"-\" at position 9"},
        {"ID eq 5 .", "EQuerySyntaxError: Syntax error at position 9"},
        {"ID eq 5 'a'", "EQuerySyntaxError: Invalid string literal at position 9"},
        {"ID eq 5 6", "EQuerySyntaxError: Invalid integer literal at position 9"},
        {"ID eq 5 6L", "EQuerySyntaxError: Invalid int64 literal at position 9"},
        {"ID eq 5 6.5", "EQuerySyntaxError: Invalid double literal at position 9"},
        {"ID eq 5 true", "EQuerySyntaxError: Invalid boolean literal at position 9"},
        {"ID eq 5 null", "EQuerySyntaxError: Invalid null literal at position 9"},
        {"ID eq 5 2020-01-01", "EQuerySyntaxError: Invalid datetime literal at position 9"},
        {"ID eq 5 01234567-89ab-cdef-0123-456789abcdef", "EQuerySyntaxError: Invalid guid literal at position 9"},
        // A zone makes it no date-time: the integer 2020, then an unexpected integer.
        {"DATE_TRX ge 2020-05-14T13:45Z", "EQuerySyntaxError: Invalid integer literal at position 17"},
        // A month out of range is no date either.
        {"DATE_TRX ge 2020-13-01", "EQuerySyntaxError: Invalid integer literal at position 17"},
        {"Foo eq 1", "EQueryUnknownIdentifierError: Unknown identifier: \"Foo\" at position 5"},
        {"ID eq Foo", "EQueryUnknownIdentifierError: Unknown identifier: \"Foo\" at position 10"},
        {"startswith(EMAIL)",
         "EQueryWrongArgumentCountError: Wrong argument count in method call. Expected: 2; Actual: 1 at position 18"},
        {"length() eq 1",
         "EQueryWrongArgumentCountError: Wrong argument count in method call. Expected: 1; Actual: 0 at position 10"},
        {"startswith(EMAIL 'a')", "EQuerySyntaxError: Invalid string literal at position 18"},
        {"startswith(EMAIL,", "EQuerySyntaxError: Unterminated expression at position 18"},
        {"startswith(EMAIL,)", "EQuerySyntaxError: Invalid char \")\" at position 18"},
        {"startswith(,EMAIL)", "EQuerySyntaxError: Invalid char \",\" at position 12"},
        {"foo(EMAIL)", "EQueryUnknownMethodError: Unknown method \"foo\" at position 4"},
        {"eq 5", "EQueryInvalidOperatorSyntaxError: Invalid operator \"eq\" at position 1"},
        {"ID eq AND", "EQueryInvalidOperatorSyntaxError: Invalid operator \"AND\" at position 7"},
        {"(ID eq 5", "EQueryParenCloseExpectedError: Parenthesis close \")\" expected at position 9"},
        {".ID", "EQueryIndentifierExpectedError: Identifier expected at position 1"},
        {"EMAIL eq 'abc", "EQueryUnterminatedStringError: Unterminated string at position 10"},
        {"EMAIL eq 'it''s", "EQueryUnterminatedStringError: Unterminated string at position 10"},
        {"ID eq 5 # 1", "EQueryInvalidCharError: Invalid char \"#\" at position 9"},
        {"ID eq \v5", "EQueryInvalidCharError: Invalid char \"\v\" at position 7"},
        {"ID eq 1.", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 1.e5", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 1e", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 1E+", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 1.5L", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 1e2L", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 99999999999999999999", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"ID eq 3000000000000000000000L", "EQueryInvalidNumberError: Invalid number at position 7"},
        {"PRICE_VAL eq 1e999", "EQueryInvalidNumberError: Invalid number at position 14"},
        {"EMAIL eq X'0A'", "EBaseQuerySyntaxError: Binary literal not supported at position 10"},
        {"EMAIL eq BINARY'0A'", "EBaseQuerySyntaxError: Binary literal not supported at position 10"},
        {"ID/EMAIL eq 1", "EQueryNavigationPropertyExpected: Property \"ID\" does not have subproperties"},
        // Positions count characters as the client does, not bytes.
        {"EMAIL eq 'é€😀' and Föö eq 1", "EQueryUnknownIdentifierError: Unknown identifier: \"Föö\" at position 25"},
        {"EMAIL eq 'é' € 1", "EQueryInvalidCharError: Invalid char \"€\" at position 14"},
    };
    // Each case compares the exception's class name and message with the expected text.
    for (const TCase& c : cases) {
        EXPECT_EQ(ErrorOf([&] { TQueryParser(c.Filter, TrxType()).Parse(); }), c.Error) << c.Filter;
    }
}

TEST(QueryParser, EveryErrorIsTheClientsWithStatus400) {
    // Each error must derive from EQueryError with status 400. Its error code is the class name
    // without its first letter, so EQuerySyntaxError gives QuerySyntaxError.
    for (const std::string filter : {"ID eq", "Foo eq 1", "ID/EMAIL eq 1", "'abc", "1.5L", "€"}) {
        try {
            TQueryParser(filter, TrxType()).Parse();
            // Reached only if Parse returns without throwing.
            ADD_FAILURE() << filter;
        } catch (const EQueryError& e) {
            EXPECT_EQ(e.StatusCode(), 400) << filter;
            EXPECT_EQ(e.ErrorCode(), e.ClassName().substr(1)) << filter;
        }
    }
}

TEST(QueryParser, MethodsAddedAtStartUpAreKnownByName) {
    // AddMethod registers a name, matched in any case, for an existing method with its own
    // argument range. The tree prints the target name. Registrations are global and stay for the
    // rest of the run.
    TQueryParser::AddMethod("QmTestShout", {"upper", 1, 1, false});
    EXPECT_EQ(ParsedFilter("qmtestshout(EMAIL) eq 'A'"), "[upper(EMAIL) eq 'A']");
    TQueryParser::AddMethod("qmtestpad", {"concat", 1, 2, false});
    // With differing minimum and maximum, the message gives the range "1 to 2". Position 13 is the
    // "eq" after the empty call.
    EXPECT_EQ(ErrorOf([] { TQueryParser("qmtestpad() eq 'A'", TrxType()).Parse(); }),
              "EQueryWrongArgumentCountError: Wrong argument count in method call. Expected: 1 to 2; Actual: 0 at "
              "position 13");
}

TEST(QueryParser, RefusesTreesTooDeepToWalk) {
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    // One level past kMaxDepth, each form of nesting is refused: parentheses, not, unary minus, a
    // chain of or, and nested calls. The message names 500 levels.
    const int tooMany = TQueryParser::kMaxDepth + 1;
    for (const std::string& filter :
         {repeat("(", tooMany) + "true" + repeat(")", tooMany), repeat("not ", tooMany) + "true",
          repeat("-", tooMany) + "5 eq ID", "ID eq 1" + repeat(" or ID eq 1", tooMany),
          repeat("length(", tooMany) + "EMAIL" + repeat(")", tooMany)}) {
        EXPECT_TRUE(ErrorOf([&] {
                        TQueryParser(filter, TrxType()).Parse();
                    }).starts_with("EBaseQuerySyntaxError: Expression nested more than 500 levels deep at position "))
            << filter.substr(0, 40);
    }
    // Long but shallow is fine: a chain of 200 alternatives.
    EXPECT_NO_THROW(TQueryParser("ID eq 1" + repeat(" or ID eq 1", 200), TrxType()).Parse());
}

TEST(QueryParser, RefusesTextLiteralsLongerThanAParameterHolds) {
    const std::string longest(TQueryTokenizer::kMaxTextLength, 'x');
    // A literal of exactly kMaxTextLength characters is accepted.
    EXPECT_NO_THROW(TQueryParser("EMAIL eq '" + longest + "'", TrxType()).Parse());
    // Here the final '' is an escaped quote, so the string never closes and the error points at
    // the opening quote at 10.
    EXPECT_EQ(ErrorOf([&] { TQueryParser("EMAIL eq '" + longest + "''", TrxType()).Parse(); }),
              "EQueryUnterminatedStringError: Unterminated string at position 10");
    // One character more than kMaxTextLength is refused at the opening quote. The message names
    // 8000.
    EXPECT_EQ(ErrorOf([&] { TQueryParser("EMAIL eq '" + longest + "x'", TrxType()).Parse(); }),
              "EBaseQuerySyntaxError: Text literal longer than 8000 characters at position 10");
}

TEST(QueryParser, MembersFollowNavigationAndEnumerationsAreNamed) {
    const TQueryShopModel shop;
    const auto& customer = shop.Customer();
    // Member paths follow navigation with "/", match in any case, and print canonically. An
    // enumeration value may be bare or qualified by its type name and prints qualified.
    EXPECT_EQ(ParsedFilter("country/code eq 'DE' and Orders/Name eq 'x'", customer),
              "[[Country/Code eq 'DE'] and [Orders/Name eq 'x']]");
    EXPECT_EQ(ParsedFilter("Paint eq Green or Paint eq Color.Blue", customer),
              "[[Paint eq Color.Green] or [Paint eq Color.Blue]]");
    // Enumeration values match only in their exact case, so "green" fails. An unknown member after
    // "/" is reported without a position. "Country/ eq" takes "eq" as the member name.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"Country/Nope eq 1", "EQueryUnknownProperty: Unknown property \"Nope\" in query string"},
        {"Country/ eq 1", "EQueryUnknownProperty: Unknown property \"eq\" in query string"},
        {"Country/'x' eq 1", "EQueryIndentifierExpectedError: Identifier expected at position 9"},
        {"Country/Code/Id eq 1", "EQueryNavigationPropertyExpected: Property \"Code\" does not have subproperties"},
        {"Paint eq green", "EQueryUnknownIdentifierError: Unknown identifier: \"green\" at position 15"},
        {"Paint eq Color.Pink", "EQueryUnknownIdentifierError: Unknown identifier: \"Pink\" at position 20"},
        {"Paint eq Colour.Red", "EQueryUnknownIdentifierError: Unknown identifier: \"Colour\" at position 16"},
        {"Paint eq Color.5", "EQueryIndentifierExpectedError: Identifier expected at position 16"},
    };
    for (const auto& [filter, error] : errors) {
        EXPECT_EQ(ErrorOf([&] { TQueryParser(filter, customer).Parse(); }), error) << filter;
    }
}

TEST(QueryParser, OrderListsTakeDirectionsAndExpandListsTakePaths) {
    // A key without a direction sorts ascending. asc and desc match in any case, and blanks around
    // commas are ignored.
    const auto orders = TQueryOrderParser("DATE_TRX desc,ID", TrxType()).ParseOrders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(TQueryPrinter::Print(*orders[0].FExpression), "DATE_TRX");
    EXPECT_FALSE(orders[0].FAscending);
    EXPECT_EQ(TQueryPrinter::Print(*orders[1].FExpression), "ID");
    EXPECT_TRUE(orders[1].FAscending);

    const auto mixed = TQueryOrderParser("year(DATE_TRX) ASC , EMAIL DESC", TrxType()).ParseOrders();
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_TRUE(mixed[0].FAscending);
    EXPECT_FALSE(mixed[1].FAscending);
    // A list of blanks gives no orderings rather than an error.
    EXPECT_TRUE(TQueryOrderParser(" ", TrxType()).ParseOrders().empty());

    // One direction per key is allowed, and a trailing comma expects another key at one past the
    // end.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"ID up", "EQuerySyntaxError: Invalid identifier \"up\" at position 4"},
        {"ID asc desc", "EQuerySyntaxError: Invalid identifier \"desc\" at position 8"},
        {"ID,", "EQuerySyntaxError: Unterminated expression at position 4"},
        {"ID desc)", "EQuerySyntaxError: Invalid char \")\" at position 8"},
    };
    for (const auto& [text, error] : errors) {
        EXPECT_EQ(ErrorOf([&] { TQueryOrderParser(text, TrxType()).ParseOrders(); }), error) << text;
    }

    const TQueryShopModel shop;
    const auto items = TQueryExpandParser("Country, Orders", shop.Customer()).ParseItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(TQueryPrinter::Print(*items[1].FExpression), "Orders");
    // An empty expand list gives no items, while two paths not separated by a comma fail at the
    // second.
    EXPECT_TRUE(TQueryExpandParser("", TrxType()).ParseItems().empty());
    EXPECT_EQ(ErrorOf([&] { TQueryExpandParser("EMAIL ID", TrxType()).ParseItems(); }),
              "EQuerySyntaxError: Invalid identifier \"ID\" at position 7");
}
