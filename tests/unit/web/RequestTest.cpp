/*
 * Checks the server request object without a transport. It covers method mapping, protocol version
 * parsing, Content-Length parsing, URI re-parsing, loading the body from an in-memory stream, the
 * forward-only body stream, and the remote address taken from extra info.
 */
#include <gtest/gtest.h>

#include "unit/web/MemoryTransport.h"

using Web::THttpMethod;
using Web::THttpServerRequest;
using WebTest::TMemoryRequestStream;

namespace {

// Only the exact upper-case names map to their values; "get", TRACE and the empty method all give
// Other.
TEST(Request, MethodTypeIsExactAndCaseSensitive) {
    const std::pair<std::string, THttpMethod> cases[] = {
        {"GET", THttpMethod::Get},         {"POST", THttpMethod::Post}, {"PUT", THttpMethod::Put},
        {"DELETE", THttpMethod::Delete},   {"HEAD", THttpMethod::Head}, {"PATCH", THttpMethod::Patch},
        {"OPTIONS", THttpMethod::Options}, {"get", THttpMethod::Other}, {"TRACE", THttpMethod::Other},
        {"", THttpMethod::Other},
    };
    for (const auto& [text, method] : cases) {
        THttpServerRequest request;
        request.SetMethod(text);
        EXPECT_EQ(request.MethodType(), method) << text;
    }
}

// Versions are read only from an exact upper-case "HTTP/major.minor". Anything else, such as
// HTTP/2 or lower-case http, gives -1 for both parts, and a new request's protocol is HTTP/1.1.
TEST(Request, ProtocolVersions) {
    const std::tuple<std::string, int, int> cases[] = {
        {"HTTP/1.1", 1, 1}, {"HTTP/1.0", 1, 0}, {"HTTP/2", -1, -1}, {"http/1.1", -1, -1}};
    for (const auto& [protocol, major, minor] : cases) {
        THttpServerRequest request;
        request.SetProtocol(protocol);
        EXPECT_EQ(request.MajorVersion(), major) << protocol;
        EXPECT_EQ(request.MinorVersion(), minor) << protocol;
    }
    EXPECT_EQ(THttpServerRequest().Protocol(), "HTTP/1.1");
}

// The value is trimmed and must then be all digits. A sign, trailing letters, an empty value or a
// number past the 64-bit range each give -1, as does a missing header.
TEST(Request, ContentLengthHeader) {
    const std::pair<std::string, int64_t> cases[] = {{" 12 ", 12}, {"0", 0}, {"12a", -1},
                                                     {"-5", -1},   {"", -1}, {"99999999999999999999", -1}};
    for (const auto& [text, length] : cases) {
        THttpServerRequest request;
        request.Headers().SetValue("Content-Length", text);
        EXPECT_EQ(request.ContentLength(), length) << text;
    }
    EXPECT_EQ(THttpServerRequest().ContentLength(), -1);
}

TEST(Request, UriIsParsedFromRawUriAndReparsedWhenItChanges) {
    THttpServerRequest request;
    // Setting RawUri again re-parses it, so the segments and query below belong to the new URI
    // only.
    request.SetRawUri("http://h:1/a/b?x=1");
    EXPECT_EQ(request.Uri().Segments(), (std::vector<std::string>{"a", "b"}));
    request.SetRawUri("http://h:1/c");
    EXPECT_EQ(request.Uri().Segments(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(request.Uri().OriginalQuery(), "");
}

// Content reads the stream once and keeps the bytes. With a known length it reads at most that
// many; with an unknown length it reads until a read returns 0. A length of 0 reads nothing.
TEST(Request, ContentIsReadWhole) {
    const std::string big(10000, 'x');
    struct Case {
        const char* name;
        std::string body;
        std::string lengthHeader;  // empty: no header
        size_t piece;
        std::string expected;
    };
    const Case cases[] = {
        {"known length in pieces", "hello world", "11", 4, "hello world"},
        {"unknown length beyond the first buffer", big, "", 1000, big},
        {"unknown length, no body", "", "", 1000, ""},
        {"zero length is not read", "ignored", "0", 1000, ""},
        {"announced length longer than the body", "abc", "10", 1000, "abc"},
        {"body longer than announced", "abcdef", "3", 1000, "abc"},
    };
    for (const Case& c : cases) {
        THttpServerRequest request;
        if (!c.lengthHeader.empty()) {
            request.Headers().SetValue("content-length", c.lengthHeader);
        }
        // The stream's announced length is taken from the header after it was set, so both agree.
        request.SetContentStream(std::make_unique<TMemoryRequestStream>(c.body, request.ContentLength(), c.piece));
        const Base::TBytes& content = request.Content();
        EXPECT_EQ(std::string(content.begin(), content.end()), c.expected) << c.name;
        // The same address on the second call shows the stream is not read again.
        EXPECT_EQ(&request.Content(), &content) << "loaded once";
    }
    THttpServerRequest withoutStream;
    withoutStream.Headers().SetValue("content-length", "5");
    // Without a stream the body is empty even though the header announces 5 bytes.
    EXPECT_TRUE(withoutStream.Content().empty());
}

// A read of 0 bytes returns 0, and a piece size of 4 caps a read of 8 at 4. Without a length, Size
// is the bytes read so far. Write stores nothing, a seek to the current position 4 is accepted,
// and a relative seek forward throws.
TEST(Request, BodyStreamIsForwardOnly) {
    TMemoryRequestStream unknown("abcdef", -1, 4);
    char buffer[8];
    EXPECT_EQ(unknown.Read(buffer, 0), 0u);
    EXPECT_EQ(unknown.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(unknown.Size(), 4) << "without a length the size is what was read";
    EXPECT_EQ(unknown.Write("x", 1), 0u);
    EXPECT_EQ(unknown.Seek(4, Base::TSeekOrigin::Beginning), 4);
    EXPECT_THROW(unknown.Seek(1, Base::TSeekOrigin::Current), Base::EStreamError);

    TMemoryRequestStream known("abcdef", 6);
    EXPECT_EQ(known.Size(), 6);
}

// Without extra info the remote IP is empty; once set, the value comes from the extra info.
TEST(Request, RemoteIpComesFromTheTransport) {
    struct TExtra : Web::IHttpRequestExtraInfo {
        std::string RemoteIp() const override { return "::1"; }
    };
    THttpServerRequest request;
    EXPECT_EQ(request.RemoteIp(), "");
    request.SetExtraInfo(std::make_unique<TExtra>());
    EXPECT_EQ(request.RemoteIp(), "::1");
}

}  // namespace
