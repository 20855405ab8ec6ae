/*
 * Checks the web helpers by feeding them fixed inputs and comparing each result with a
 * hand-written expectation. TUri parsing is driven by a table of UriCase rows, one TUri built per
 * row. The other tests cover scheme detection, the segment stack's cursor, percent decoding and
 * encoding, query splitting, status reason lookup, and splitting a name from its "@" annotation.
 * No test shares state with another.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Web.Uri.h"
#include "Web.Utils.h"

using Web::TQueryParam;
using Web::TUri;
using Web::TWebUtils;

namespace {

// One row per URI: the input text, then the value each TUri accessor should return. The original*
// fields keep escapes, while path, query, fragment and segments are decoded.
struct UriCase {
    std::string text;
    std::string scheme, userInfo, host;
    int port;
    std::string originalPath, path, originalQuery, query, originalFragment, fragment;
    std::vector<std::string> segments;
    std::string authority;
};

// Fixture for the parameterised suite; each UriCase value runs SplitsIntoParts once.
class UriParsing : public testing::TestWithParam<UriCase> {};

TEST_P(UriParsing, SplitsIntoParts) {
    const UriCase& c = GetParam();
    // A single TUri per row is checked through every accessor, and OriginalUri must give back the
    // input text unchanged.
    const TUri uri(c.text);
    EXPECT_EQ(uri.Scheme(), c.scheme);
    EXPECT_EQ(uri.UserInfo(), c.userInfo);
    EXPECT_EQ(uri.Host(), c.host);
    EXPECT_EQ(uri.Port(), c.port);
    EXPECT_EQ(uri.OriginalPath(), c.originalPath);
    EXPECT_EQ(uri.Path(), c.path);
    EXPECT_EQ(uri.OriginalQuery(), c.originalQuery);
    EXPECT_EQ(uri.Query(), c.query);
    EXPECT_EQ(uri.OriginalFragment(), c.originalFragment);
    EXPECT_EQ(uri.Fragment(), c.fragment);
    EXPECT_EQ(uri.Segments(), c.segments);
    EXPECT_EQ(uri.Authority(), c.authority);
    EXPECT_EQ(uri.OriginalUri(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UriParsing,
    testing::Values(
        UriCase{"http://localhost:2001/replicate/",
                "http",
                "",
                "localhost",
                2001,
                "/replicate/",
                "/replicate/",
                "",
                "",
                "",
                "",
                {"replicate"},
                "localhost:2001"},
        UriCase{"HTTP://Host.Example//a//b%20c/?x=%41&y#frag%41",
                "http",
                "",
                "Host.Example",
                80,
                "//a//b%20c/",
                "//a//b c/",
                "?x=%41&y",
                "?x=A&y",
                "#frag%41",
                "#fragA",
                {"a", "b c"},
                "Host.Example"},
        UriCase{"https://secure", "https", "", "secure", 443, "/", "/", "", "", "", "", {}, "secure"},
        UriCase{"http://h:80/p", "http", "", "h", 80, "/p", "/p", "", "", "", "", {"p"}, "h"},
        UriCase{"https://h:80/", "https", "", "h", 80, "/", "/", "", "", "", "", {}, "h:80"},
        UriCase{"ftp://user:pw@files:21/x",
                "ftp",
                "user:pw",
                "files",
                21,
                "/x",
                "/x",
                "",
                "",
                "",
                "",
                {"x"},
                "user:pw@files:21"},
        UriCase{"ftp://files/x", "ftp", "", "files", 0, "/x", "/x", "", "", "", "", {"x"}, "files"},
        UriCase{"/replicate/correction?Id=5",
                "",
                "",
                "",
                80,
                "/replicate/correction",
                "/replicate/correction",
                "?Id=5",
                "?Id=5",
                "",
                "",
                {"replicate", "correction"},
                ""},
        UriCase{"http://h?q=1", "http", "", "h", 80, "/", "/", "?q=1", "?q=1", "", "", {}, "h"},
        UriCase{"http://h:notaport/", "http", "", "h", 80, "/", "/", "", "", "", "", {}, "h"},
        // The port of a bracketed IPv6 literal is found after the closing bracket.
        UriCase{"http://[::1]:8080/a", "http", "", "[::1]", 8080, "/a", "/a", "", "", "", "", {"a"}, "[::1]:8080"},
        // A segment keeps an escaped slash as part of itself.
        UriCase{"/a%2Fb/c", "", "", "", 80, "/a%2Fb/c", "/a/b/c", "", "", "", "", {"a/b", "c"}, ""},
        UriCase{"", "", "", "", 80, "/", "/", "", "", "", "", {}, ""}));

// A scheme must be letters followed by "://", matched regardless of case. Digits ("h1"), an empty
// scheme or a leading "/" fail, while nothing is needed after "://".
TEST(Uri, HasScheme) {
    EXPECT_TRUE(TUri::HasScheme("http://x"));
    EXPECT_TRUE(TUri::HasScheme("Https://"));
    EXPECT_FALSE(TUri::HasScheme("/http://x"));
    EXPECT_FALSE(TUri::HasScheme("://x"));
    EXPECT_FALSE(TUri::HasScheme("h1://x"));
}

// Pop returns the current segment and advances, and Peek(n) looks n past the cursor, giving ""
// beyond the end. Push steps back one, so two Pushes after one Pop still leave all three segments.
// ToString joins the segments with "/" and adds no leading slash.
TEST(UriSegmentStack, PopPeekPushAndJoin) {
    Web::TUriSegmentStack stack({"a", "b", "c"});
    EXPECT_EQ(stack.Pop(), "a");
    EXPECT_EQ(stack.Peek(), "b");
    EXPECT_EQ(stack.Peek(1), "c");
    EXPECT_EQ(stack.Peek(2), "");
    EXPECT_EQ(stack.Count(), 2);
    stack.Push();
    stack.Push();
    EXPECT_EQ(stack.Count(), 3) << "Push never goes before the first segment";
    EXPECT_EQ(stack.ToString(), "a/b/c");
}

// Each pair is input and expected decoded bytes. Malformed escapes stay literal, and invalid UTF-8
// turns into U+FFFD.
TEST(PercentCoding, Decode) {
    const std::pair<std::string, std::string> cases[] = {
        {"%E2%82%AC", "\xE2\x82\xAC"},  // the euro sign's three escapes
        {"100%", "100%"},               // "%" at the end stays
        {"%4", "%4"},                   // one hex digit is not an escape
        {"%zz%41", "%zzA"},             // neither is a non-hex pair
        {"a+b%2b", "a+b+"},             // "+" is not a blank here
        {"%FF", "\xEF\xBF\xBD"},        // bytes that are not UTF-8 become U+FFFD
        {"%C3", "\xEF\xBF\xBD"},        // so does a truncated sequence
        {"%E2%82A",
         "\xEF\xBF\xBD"
         "A"},                                                  // one mark for the whole cut sequence
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // and an encoded surrogate
        {"caf\xC3\xA9", "caf\xC3\xA9"},                         // raw UTF-8 passes through
        {"%00x", std::string("\0x", 2)},
    };
    // The input is streamed into the failure message so a failing row can be identified.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TWebUtils::PercentDecode(in), out) << in;
    }
}

// Unreserved characters pass through, everything else becomes %XX per byte, including NUL. The
// vector overload escapes "/" inside each element but joins the elements with a literal "/".
TEST(PercentCoding, EncodeKeepsUnreservedAndRoundTrips) {
    EXPECT_EQ(TWebUtils::PercentEncode("aZ09!'()*-._~"), "aZ09!'()*-._~");
    EXPECT_EQ(TWebUtils::PercentEncode("a b/c?\xE2\x82\xAC"), "a%20b%2Fc%3F%E2%82%AC");
    EXPECT_EQ(TWebUtils::PercentEncode(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(TWebUtils::PercentEncode(std::vector<std::string>{"a b", "c/d"}), "a%20b/c%2Fd");
    const std::string text = "x=1&y=\xE2\x82\xAC %25";
    // Decoding the encoded text must give back the exact bytes, including a literal "%25".
    EXPECT_EQ(TWebUtils::PercentDecode(TWebUtils::PercentEncode(text)), text);
}

// decodePlus decides whether "+" becomes a blank, and "%2B" always becomes "+".
TEST(QueryParams, Splitting) {
    struct Case {
        std::string query;
        bool decodePlus;
        std::vector<TQueryParam> params;
    };
    // Only the first "=" splits, and a part without "=" gets an empty name with the text as its
    // value. Empty parts between "&&" still count. Only one leading "?" is stripped, and escapes
    // are decoded after splitting, so "%3D" and "%26" do not split.
    const Case cases[] = {
        {"?$filter=Name%20eq%20'x'&loose", false, {{"$filter", "Name eq 'x'"}, {"", "loose"}}},
        {"", false, {}},
        {"?", false, {}},
        {"a=1&&b=", false, {{"a", "1"}, {"", ""}, {"b", ""}}},
        {"k=a=b", false, {{"k", "a=b"}}},
        {"a+b=c+d%2B", false, {{"a+b", "c+d+"}}},
        {"a+b=c+d%2B", true, {{"a b", "c d+"}}},
        {"%41%3D=%26", false, {{"A=", "&"}}},
        {"??x=1", false, {{"?x", "1"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TWebUtils::GetQueryParams(c.query, c.decodePlus), c.params) << c.query;
    }
}

// Codes missing from the table, such as 418, give an empty reason.
TEST(WebUtils, StatusReasonsAndAnnotations) {
    EXPECT_EQ(TWebUtils::GetStatusReason(200), "OK");
    EXPECT_EQ(TWebUtils::GetStatusReason(505), "Http Version Not Supported");
    EXPECT_EQ(TWebUtils::GetStatusReason(418), "");
    // The first and last of the table, and codes outside any table.
    EXPECT_EQ(TWebUtils::GetStatusReason(100), "Continue");
    EXPECT_EQ(TWebUtils::GetStatusReason(507), "Insufficient Storage");
    // Values below, above and at the extremes of int must also return empty.
    for (const int outside : {99, 600, 0, -100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        EXPECT_EQ(TWebUtils::GetStatusReason(outside), "") << outside;
    }

    std::string name, annotation;
    // The text is split at "@" into name and annotation.
    TWebUtils::GetNameAndAnnotation("Items@odata.count", name, annotation);
    EXPECT_EQ(name, "Items");
    EXPECT_EQ(annotation, "odata.count");
    // The same variables are reused, so this call also shows that the annotation is reset to empty
    // rather than left over from the previous call.
    TWebUtils::GetNameAndAnnotation("plain", name, annotation);
    EXPECT_EQ(name, "plain");
    EXPECT_EQ(annotation, "");
}

}  // namespace
