// Behind a TLS-terminating proxy: X-Forwarded-Proto and X-Forwarded-Host, from a trusted
// proxy's address only and only when valid, decide the scheme and host of the absolute URLs
// the REST module writes: the API description's host and schemes and the page's
// description URL (made like every location header).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RestServerFixture.h"

using RestTest::THeaders;

namespace {

class ForwardedHeadersTest : public testing::Test, protected RestTest::RestServerFixture {
protected:
    // Both the API description and its page are switched on, because Ask reads from each of them.
    ForwardedHeadersTest() {
        Server.SwaggerOptions().Enabled = true;
        Server.SwaggerUIOptions().Enabled = true;
    }

    // The description's "host" and "schemes" members and the page's description URL.
    struct TSeen {
        std::string Host;
        std::string Schemes;
        std::string PageUrl;
    };

    // Sends the same headers to the description and to its page and pulls out the three values,
    // with "-" for any value that is absent.
    TSeen Ask(const THeaders& headers) {
        const std::string document = Send("GET", "openapi/swagger.json", headers).body;
        const std::string page = Send("GET", "swaggerui", headers).body;
        return {Member(document, "\"host\":\"", '"'), Member(document, "\"schemes\":[", ']'), PageUrl(page)};
    }

    // The text between `opening` and the next `closing`; "-" when it is missing.
    static std::string Member(const std::string& text, const std::string& opening, char closing) {
        const auto at = text.find(opening);
        if (at == std::string::npos) return "-";
        const auto start = at + opening.size();
        // For opening "\"host\":\"" and closing '"', a document holding "host":"localhost" yields
        // localhost. If no closing character follows, find returns npos and the rest of the text
        // is taken.
        return text.substr(start, text.find(closing, start) - start);
    }

    static std::string PageUrl(const std::string& page) {
        const std::string tail = "/replicate/openapi/swagger.json";
        const auto end = page.find(tail);
        if (end == std::string::npos) return "-";
        const auto start = page.rfind('"', end) + 1;
        return page.substr(start, end + tail.size() - start);
    }
};

TEST_F(ForwardedHeadersTest, OnlyValidHeadersFromATrustedProxyChangeTheUrls) {
    Server.Settings().TrustedProxies = Web::TTrustedProxies::Parse("10.1.1.1, 127.0.0.1");
    // What the server writes with no forwarded headers: the name from the Host header, no
    // "schemes" member, and plain http.
    const TSeen own{"localhost", "-", "http://localhost/replicate/openapi/swagger.json"};
    struct Case {
        const char* Name;
        THeaders Headers;
        TSeen Seen;
    };
    // A valid value changes only what it names, and every invalid one leaves all three values
    // exactly as in `own`. In a list only the first entry counts; it is trimmed, and the scheme's
    // letter case is ignored.
    const std::vector<Case> cases = {
        {"none", {}, own},
        {"both",
         {{"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "api.example.com"}},
         {"api.example.com", "\"https\"", "https://api.example.com/replicate/openapi/swagger.json"}},
        {"first of a list, any case, with a port",
         {{"X-Forwarded-Proto", "HTTPS, http"}, {"X-Forwarded-Host", " api.example.com:8443 , inner.local"}},
         {"api.example.com:8443", "\"https\"", "https://api.example.com:8443/replicate/openapi/swagger.json"}},
        {"an IPv6 host",
         {{"X-Forwarded-Host", "[2001:db8::1]:8443"}},
         {"[2001:db8::1]:8443", "-", "http://[2001:db8::1]:8443/replicate/openapi/swagger.json"}},
        {"scheme only",
         {{"X-Forwarded-Proto", "https"}},
         {"localhost", "\"https\"", "https://localhost/replicate/openapi/swagger.json"}},
        {"unknown scheme", {{"X-Forwarded-Proto", "javascript"}}, own},
        {"host with a path", {{"X-Forwarded-Host", "evil.example/x"}}, own},
        {"host with a space", {{"X-Forwarded-Host", "evil.example x"}}, own},
        {"host with user info", {{"X-Forwarded-Host", "user@evil.example"}}, own},
        {"host with markup", {{"X-Forwarded-Host", "<script>"}}, own},
        {"host with quotes", {{"X-Forwarded-Host", "a\"b"}}, own},
        {"unclosed bracket", {{"X-Forwarded-Host", "[::1"}}, own},
        {"port out of range", {{"X-Forwarded-Host", "api.example.com:70000"}}, own},
        {"empty", {{"X-Forwarded-Host", ""}, {"X-Forwarded-Proto", ""}}, own},
        {"too long", {{"X-Forwarded-Host", std::string(300, 'a')}}, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSeen seen = Ask(c.Headers);
        EXPECT_EQ(seen.Host, c.Seen.Host);
        EXPECT_EQ(seen.Schemes, c.Seen.Schemes);
        EXPECT_EQ(seen.PageUrl, c.Seen.PageUrl);
    }
}

TEST_F(ForwardedHeadersTest, HeadersFromAnyOtherAddressChangeNothing) {
    const THeaders forwarded = {{"X-Forwarded-Proto", "https"}, {"X-Forwarded-Host", "api.example.com"}};
    for (const char* trusted : {"", "10.1.1.1", "::1", "127.0.0.2"}) {
        SCOPED_TRACE(trusted);
        Server.Settings().TrustedProxies = Web::TTrustedProxies::Parse(trusted);
        // Stopped so that Send restarts the dispatcher with the trusted list just set.
        Dispatcher.Stop();
        const TSeen seen = Ask(forwarded);
        EXPECT_EQ(seen.Host, "localhost");
        EXPECT_EQ(seen.Schemes, "-");
        EXPECT_EQ(seen.PageUrl, "http://localhost/replicate/openapi/swagger.json");
    }
}

}  // namespace
