// The text of the interactive API page.

#include <gtest/gtest.h>

#include <string>

#include "Rest.OpenAPI.Services.h"
#include "support/Golden.h"

using namespace Rest;

namespace {

const std::string kDescription = "http://localhost:2001/replicate/openapi/swagger.json";
const std::string kDist = "/replicate/swaggerui/dist/";

std::string Page(const TRestSwaggerUIOptions& options, const std::string& descriptionUrl = kDescription) {
    return SwaggerUIPage("Server API", descriptionUrl, kDist, options, "bm9uY2Vub25jZQ==");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SwaggerUIPage, ThisSystemsPage) {
    const std::string page = Page({});
    EXPECT_TRUE(TestSupport::MatchesGoldenFile(page, "tests/unit/openapi/golden", "swaggerui.html"));
    EXPECT_EQ(page.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";
    for (size_t at = page.find('\n'); at != std::string::npos; at = page.find('\n', at + 1)) {
        ASSERT_EQ(page[at - 1], '\r') << "every line ends in CR LF";
    }
}

TEST(SwaggerUIPage, ExpansionAndFilterComeFromTheOptions) {
    struct Case {
        TSwaggerUIExpansion Expansion;
        bool ShowFilter;
        const char* Expected;
    };
    for (const Case& c :
         {Case{TSwaggerUIExpansion::List, false, "docExpansion: \"list\",\r\n        filter: false,"},
          Case{TSwaggerUIExpansion::None, true, "docExpansion: \"none\",\r\n        filter: true,"},
          Case{TSwaggerUIExpansion::Full, false, "docExpansion: \"full\",\r\n        filter: false,"}}) {
        TRestSwaggerUIOptions options;
        options.DocExpansion = c.Expansion;
        options.ShowFilter = c.ShowFilter;
        EXPECT_TRUE(Contains(Page(options), c.Expected)) << c.Expected;
    }
}

TEST(SwaggerUIPage, QueryTextPassesOnToTheDocument) {
    EXPECT_TRUE(Contains(Page({}, kDescription + "?authmode=jwt&entityurl=all"),
                         "url: \"" + kDescription + "?authmode=jwt&entityurl=all\","));
}

TEST(SwaggerUIPage, QueryTextCannotBreakOutOfTheScript) {
    // What a client puts in the query lands inside a script string of the page.
    const std::string hostile = kDescription + "?x=\"</script><script>alert(1)</script>\\\n\xE2\x80\xA8";
    const std::string page = Page({}, hostile);
    EXPECT_FALSE(Contains(page, "alert(1)</script>"));
    EXPECT_FALSE(Contains(page, "\"</script>"));
    EXPECT_TRUE(Contains(page,
                         "?x=\\u0022\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"
                         "\\u005c\\u000a\\u2028\","));
}

TEST(SwaggerUIPage, PolicyKeepsThePageToTheGateway) {
    const std::string policy = SwaggerUIContentPolicy("bm9uY2U=");
    for (const char* directive :
         {"default-src 'none'", "script-src 'self' 'nonce-bm9uY2U='", "style-src 'self' 'nonce-bm9uY2U='",
          "img-src 'self' data:", "font-src 'self' data:", "connect-src 'self'", "base-uri 'none'",
          "form-action 'none'", "frame-ancestors 'none'"}) {
        EXPECT_TRUE(Contains(policy, directive)) << directive << " in " << policy;
    }
    EXPECT_FALSE(Contains(policy, "unsafe")) << policy;
    EXPECT_FALSE(Contains(policy, "*")) << policy;
}
