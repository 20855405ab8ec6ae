// Compression and request logging on the wire: the real listener, a small module behind
// both middlewares (made by their components, compression first), and the request log
// written through the logging front end and the text logger to a real file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "Base.Exceptions.h"
#include "Base.OstrelLogging.h"
#include "OstrelLoggingTextOutputHandler.h"
#include "Web.Comp.CompressMiddleware.h"
#include "Web.Comp.LoggingMiddleware.h"
#include "Web.Utils.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;
using TestSupport::RawHttpClient;
using TestSupport::RawResponse;
using TestSupport::ReadAll;
using Web::THttpServerContext;

namespace {

// Two distinct exception types, so the 500 body and the log line show which path failed: the
// handler itself or its header callback.
QM_DECLARE_EXCEPTION(EHandlerFailure, Base::Exception);
QM_DECLARE_EXCEPTION(ECallbackFailure, Base::Exception);

// Varied but compressible text of `n` bytes.
std::string Body(size_t n) {
    // Repeats JSON-like records with changing numbers until there are at least n bytes, then cuts
    // to exactly n. The same n always gives the same text, so tests compare against Body(n) to
    // check a body arrived byte for byte.
    std::string text;
    for (int i = 0; text.size() < n; ++i) {
        text += "{\"ID\": " + std::to_string(i) + ", \"PRICE_VAL\": " + std::to_string(i * 37 % 1000) + ".5},\r\n";
    }
    text.resize(n);
    return text;
}

// Returns the first query parameter with this name as an unsigned number, or 0 when it is absent;
// a missing n therefore gives an empty body.
size_t Param(THttpServerContext& context, const std::string& name) {
    for (const auto& [key, value] : Web::TWebUtils::GetQueryParams(context.Request().Uri().Query(), false)) {
        if (key == name) return std::stoul(value);
    }
    return 0;
}

// The test module: the last path segment says how to answer.
void Answer(THttpServerContext& context) {
    const auto& segments = context.Request().Uri().Segments();
    const std::string action = segments.empty() ? "" : segments.back();
    auto& response = context.Response();
    response.SetStatusCode(200);
    if (action == "bytes") {  // a body of known length
        response.Close(Body(Param(context, "n")));
    } else if (action == "pieces") {  // a body written in pieces, length unknown
        // n pieces of size bytes each: n=3&size=10 gives a 30-byte body written as three 10-byte
        // writes with no length declared.
        const std::string body = Body(Param(context, "n") * Param(context, "size"));
        for (size_t at = 0; at < body.size(); at += Param(context, "size")) {
            response.Content().WriteBuffer(body.substr(at, Param(context, "size")));
        }
    } else if (action == "encoded") {
        // The body is already marked br, so the compress middleware must pass it and its
        // Content-Encoding through untouched.
        response.SetContentEncoding("br");
        response.Close(Body(5000));
    } else if (action == "status") {
        // Sets a status and writes no body, which gives a Content-Length: 0 response.
        response.SetStatusCode(static_cast<int>(Param(context, "code")));
    } else if (action == "boom") {
        throw EHandlerFailure("it broke");
    } else if (action == "callback") {
        // The shared flag makes the callback throw only on its first run. The later header send
        // for the error answer then goes through, and the client gets a 500 naming
        // ECallbackFailure.
        auto thrown = std::make_shared<bool>(false);
        response.OnHeaders([thrown](Web::THttpServerResponse&) {
            if (!std::exchange(*thrown, true)) throw ECallbackFailure("header callback failed");
        });
        response.Close(Body(2000));
    }
}

// Server component whose module runs Answer for requests under its base URL; the fixture adds the
// middlewares before creating the module.
class TTestServer : public Web::TWebServer {
protected:
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override {
        return std::make_unique<TestSupport::TLambdaModule>(BaseUrl(), Answer);
    }
};

// Decodes with Python's own gzip or zlib module, so our output meets a decoder that is not ours.
std::string Decode(const std::string& body, const std::string& module, const fs::path& scratch) {
    // Writes the body to a scratch file, runs module.decompress on it in python3 and reads the
    // decoded bytes back through the pipe. A non-zero exit marks the test failed, but what was
    // read is still returned.
    std::ofstream(scratch, std::ios::binary) << body;
    const std::string command = "python3 -c 'import sys, " + module + "; sys.stdout.buffer.write(" + module +
                                ".decompress(open(sys.argv[1], \"rb\").read()))' " + scratch.string();
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << "python3 could not decode the " << module << " body";
    return out;
}

std::string HeaderValue(const RawResponse& response, const std::string& name) {
    const size_t at = response.headers.find(name + ": ");
    if (at == std::string::npos) return "<none>";
    const size_t start = at + name.size() + 2;
    return response.headers.substr(start, response.headers.find("\r\n", start) - start);
}

class MiddlewareWireTest : public testing::Test {
protected:
    // Order matters here. Logging is installed and the text file handler registered before the
    // server starts. Compression is added first, then logging. The level is set to Error, so every
    // request line is tagged [Error], which the log regexes expect.
    MiddlewareWireTest() {
        fs::create_directories(Directory);
        Base::InstallOstrelLogging();
        LogOutput =
            &Ostrel::TOstrelCustomLogger::Instance().RegisterOutputHandlerClass<Ostrel::TOstrelLoggerTextOutputHandler>(
                {LogFile.string()});
        Component.SetBaseUrl("http://localhost:2001/app/");
        Component.MiddlewareList().Add(std::make_unique<Web::TWebCompressMiddleware>());
        auto& logging = static_cast<Web::TWebLoggingMiddleware&>(
            Component.MiddlewareList().Add(std::make_unique<Web::TWebLoggingMiddleware>()));
        logging.SetLogLevel(Base::TLogLevel::Error);
        Server.AddModule(Component.CreateModule());
        Server.Start();
    }
    // Stops the server before removing the log handler, so no request logs through a handler that
    // is gone, then deletes the scratch directory and its log.
    ~MiddlewareWireTest() override {
        Server.Stop();
        Ostrel::TOstrelCustomLogger::Instance().RemoveOutputHandler(*LogOutput);
        fs::remove_all(Directory);
    }

    RawResponse Request(const std::string& target, const std::string& acceptEncoding = "",
                        const std::string& method = "GET") {
        RawHttpClient client(Server.Session().Port());
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
        if (!acceptEncoding.empty()) request += "Accept-Encoding: " + acceptEncoding + "\r\n";
        client.Send(request + "\r\n");
        // HEAD answers carry no body, so Read is told not to wait for one. A missing answer fails
        // the expectation and returns a placeholder with status 000, so callers can keep going.
        auto response = client.Read(method == "HEAD");
        EXPECT_TRUE(response) << target;
        return response.value_or(RawResponse{"HTTP/1.1 000 none", "", ""});
    }

    std::vector<std::string> LogLines() { return TestSupport::CrLfLines(ReadAll(LogFile)); }

    // The directory is named per process under the system temp directory, so separate test
    // processes never share a log file.
    fs::path Directory = fs::temp_directory_path() / ("qm-mw-" + std::to_string(getpid()));
    fs::path LogFile = Directory / "Rest.log";
    Ostrel::TOstrelLoggerTextOutputHandler* LogOutput = nullptr;
    TTestServer Component;
    TestSupport::TFreePortServer Server;
};

TEST_F(MiddlewareWireTest, CodingFollowsAcceptEncoding) {
    struct TCase {
        const char* Accept;
        const char* Encoding;  // "<none>" for an uncompressed body
    };
    // Cases: gzip wins when both codings are allowed, q=0 rules a coding out, a blank before q
    // still parses, "*" allows gzip, and "*;q=0" or identity keep the body plain.
    const TCase cases[] = {
        {"", "<none>"},        {"gzip, deflate", "gzip"}, {"deflate", "deflate"}, {"gzip;q=0, deflate", "deflate"},
        {"gzip; q=0", "gzip"}, {"identity", "<none>"},    {"*", "gzip"},          {"*;q=0", "<none>"},
    };
    const std::string body = Body(4000);
    for (const TCase& c : cases) {
        const RawResponse r = Request("/app/bytes?n=4000", c.Accept);
        EXPECT_EQ(r.Status(), 200) << c.Accept;
        EXPECT_EQ(HeaderValue(r, "content-encoding"), c.Encoding) << c.Accept;
        // Vary is expected on every answer because this 4000-byte body could have been compressed
        // for another client.
        EXPECT_EQ(HeaderValue(r, "vary"), "accept-encoding") << "compressed or not: " << c.Accept;
        if (std::string(c.Encoding) == "<none>") {
            EXPECT_EQ(r.body, body) << c.Accept;
            EXPECT_EQ(HeaderValue(r, "content-length"), "4000") << c.Accept;
        } else {
            EXPECT_NE(r.body, body) << c.Accept;
            // A compressed body's length is not known in advance, so it goes out chunked and
            // Content-Length disappears.
            EXPECT_EQ(HeaderValue(r, "transfer-encoding"), "chunked") << c.Accept;
        }
    }
}

TEST_F(MiddlewareWireTest, IndependentDecodersReadTheBodies) {
    const std::string body = Body(300000);  // several 64 KiB buffers of output and a remainder
    const RawResponse gzip = Request("/app/bytes?n=300000", "gzip");
    ASSERT_EQ(HeaderValue(gzip, "content-encoding"), "gzip");
    // The compressed size must be under a quarter of the original, which the repetitive Body text
    // allows.
    EXPECT_LT(gzip.body.size(), body.size() / 4);
    EXPECT_EQ(Decode(gzip.body, "gzip", Directory / "body.gz"), body);

    const RawResponse zlib = Request("/app/bytes?n=300000", "deflate");
    ASSERT_EQ(HeaderValue(zlib, "content-encoding"), "deflate");
    // On the wire, deflate is the zlib format, so Python's zlib module decodes it.
    EXPECT_EQ(Decode(zlib.body, "zlib", Directory / "body.z"), body);

    // Three 10-byte writes of unknown total length are compressed even though they come to only 30
    // bytes.
    const RawResponse pieces = Request("/app/pieces?n=3&size=10", "gzip");
    EXPECT_EQ(HeaderValue(pieces, "content-encoding"), "gzip") << "unknown length: compressed however short";
    EXPECT_EQ(Decode(pieces.body, "gzip", Directory / "pieces.gz"), Body(30));
}

TEST_F(MiddlewareWireTest, SmallKnownBodiesHeadAndEncodedBodiesStayAsTheyAre) {
    // 1023 bytes stays plain and 1024 is compressed, so known-length bodies are compressed from
    // 1024 bytes up. Below that, no Vary is sent at all.
    const RawResponse below = Request("/app/bytes?n=1023", "gzip");
    EXPECT_EQ(HeaderValue(below, "content-length"), "1023");
    EXPECT_EQ(HeaderValue(below, "content-encoding"), "<none>");
    EXPECT_EQ(HeaderValue(below, "vary"), "<none>") << "no client would get it compressed";
    EXPECT_EQ(below.body, Body(1023));

    const RawResponse at = Request("/app/bytes?n=1024", "gzip");
    EXPECT_EQ(HeaderValue(at, "content-length"), "<none>");
    EXPECT_EQ(HeaderValue(at, "transfer-encoding"), "chunked");
    EXPECT_EQ(HeaderValue(at, "content-encoding"), "gzip");

    // HEAD keeps the declared length and stays plain, yet still gets Vary because a GET of the
    // same target would be compressed.
    const RawResponse head = Request("/app/bytes?n=4000", "gzip", "HEAD");
    EXPECT_EQ(HeaderValue(head, "content-length"), "4000");
    EXPECT_EQ(HeaderValue(head, "content-encoding"), "<none>");
    EXPECT_EQ(HeaderValue(head, "vary"), "accept-encoding");

    const RawResponse encoded = Request("/app/encoded", "gzip");
    EXPECT_EQ(HeaderValue(encoded, "content-encoding"), "br");
    EXPECT_EQ(encoded.body, Body(5000)) << "passed through unchanged";

    // A response with no body is not compressed and keeps Content-Length: 0.
    const RawResponse empty = Request("/app/status?code=200", "gzip");
    EXPECT_EQ(HeaderValue(empty, "content-length"), "0");
    EXPECT_EQ(HeaderValue(empty, "content-encoding"), "<none>");
}

// Two requests give exactly two lines. Each holds the method, the target as sent (query, percent
// escapes, fragment and upper-case path kept), the final status and the elapsed milliseconds with
// two decimals.
TEST_F(MiddlewareWireTest, OneLinePerRequestWithTheFinalStatus) {
    EXPECT_EQ(Request("/app/status?code=403&name=a%20b#frag").Status(), 403);
    EXPECT_EQ(Request("/APP/bytes?n=5000", "gzip").Status(), 200);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u) << ReadAll(LogFile);
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])";
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(
            stamp +
            R"(\[Error\]\[Value: GET /app/status\?code=403&name=a%20b#frag 403 - \d+\.\d\d ms\]\[Type: string\])")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"(\[Error\]\[Value: GET /APP/bytes\?n=5000 200 - .*)")))
        << lines[1];
}

// Both failures become a 500 whose body names the exception class and message, and each request is
// logged once. The log line keeps the 200 that Answer set before it failed.
TEST_F(MiddlewareWireTest, FailuresAreAnswered500AndLoggedOnce) {
    const RawResponse boom = Request("/app/boom", "gzip");
    EXPECT_EQ(boom.Status(), 500);
    EXPECT_EQ(boom.body, "Exception Class: EHandlerFailure \r\nMessage: it broke");

    const RawResponse callback = Request("/app/callback", "gzip");
    EXPECT_EQ(callback.Status(), 500);
    EXPECT_EQ(callback.body, "Exception Class: ECallbackFailure \r\nMessage: header callback failed");

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u) << ReadAll(LogFile);
    EXPECT_NE(lines[0].find("[Error][Value: (EHandlerFailure) it broke - GET /app/boom 200 - "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[Value: (ECallbackFailure) header callback failed - GET /app/callback 200 - "),
              std::string::npos)
        << lines[1];
}

// Eight clients each send 40 requests on one keep-alive connection at the same time. Every one of
// the 320 lines must match whole, and \1 ties the logged status to the code in the same line's
// query, so interleaved writes show up as mismatches.
TEST_F(MiddlewareWireTest, ConcurrentRequestsGiveWholeLines) {
    constexpr int kClients = 8, kRequests = 40;
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            RawHttpClient client(Server.Session().Port());
            for (int i = 0; i < kRequests; ++i) {
                client.Send("GET /app/status?code=" + std::to_string(200 + c) + "&i=" + std::to_string(i) +
                            " HTTP/1.1\r\nHost: localhost\r\n\r\n");
                if (client.Read()) ++answered;
            }
        });
    }
    for (auto& client : clients) client.join();
    ASSERT_EQ(answered, kClients * kRequests);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kClients * kRequests));
    const std::regex whole(
        R"(\[[^\]]+\]\[Error\]\[Value: GET /app/status\?code=(20\d)&i=\d+ \1 - \d+\.\d\d ms\]\[Type: string\])");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(MiddlewareWireTest, AnUnwritableLogLosesLinesAndNeverChangesAnAnswer) {
    // Every open of the log now fails. Three answered requests mean three lost lines. After the
    // directory is removed, the next request writes again, and stderr holds one report when
    // writing stops and one when it resumes with the lost count.
    fs::create_directories(LogFile);  // the log's name now leads to a directory
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        const RawResponse answer = Request("/app/bytes?n=10");
        EXPECT_EQ(answer.Status(), 200);
        EXPECT_EQ(answer.body, Body(10));
    }
    EXPECT_EQ(LogOutput->LostLines(), 3u);
    fs::remove(LogFile);
    EXPECT_EQ(Request("/app/bytes?n=10").Status(), 200) << "the same server, no restart";
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "log output: Cannot open file \"" + LogFile.string() +
                          "\". Is a directory; lines are lost until it can be written.\n"
                          "log output: writing \"" +
                          LogFile.string() + "\" again; 3 lines were lost.\n");
    // Only the line written after writing resumed is in the file.
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find("GET /app/bytes?n=10 200"), std::string::npos);
}

// Each target carries characters that could break or forge a log line. Angle brackets must be
// logged as %3C and %3E, escaped CR LF stays escaped, and a 3200-byte markup query is logged in
// full. Each case starts with the log removed, so exactly one line and one newline are expected.
TEST_F(MiddlewareWireTest, HostileUrlsGiveOneLineWithEveryByteTheClientSent) {
    struct TCase {
        std::string Target;
        std::string Logged;
    };
    const std::string markup = [] {
        std::string text;
        for (int i = 0; i < 400; ++i) text += "<b>x</b>";
        return text;
    }();
    std::string markupLogged;
    // Each "<b>x</b>" is logged as %3Cb%3Ex%3C/b%3E; the slash is left as it is.
    for (int i = 0; i < 400; ++i) markupLogged += "%3Cb%3Ex%3C/b%3E";
    const std::vector<TCase> cases = {
        {"/app/status?code=200&a=<&Id=7&b=>", "/app/status?code=200&a=%3C&Id=7&b=%3E"},
        {"/app/status?code=200&q=<BR>[2020-01-01][Error][Value:forged]",
         "/app/status?code=200&q=%3CBR%3E[2020-01-01][Error][Value:forged] 200 - "},
        {"/app/status?code=200&q=<br/><HR>x", "/app/status?code=200&q=%3Cbr/%3E%3CHR%3Ex"},
        {"/app/status?code=200&q=%0D%0A%3Cx%3E", "/app/status?code=200&q=%0D%0A%3Cx%3E"},
        {"/app/status?code=200&q=" + markup, "/app/status?code=200&q=" + markupLogged},
    };
    for (const TCase& c : cases) {
        fs::remove(LogFile);
        EXPECT_EQ(Request(c.Target).Status(), 200) << c.Target.substr(0, 80);
        const std::string file = ReadAll(LogFile);
        const auto lines = LogLines();
        ASSERT_EQ(lines.size(), 1u) << file.substr(0, 400);
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1) << file.substr(0, 400);
        EXPECT_NE(lines[0].find("[Value: GET " + c.Logged), std::string::npos) << lines[0].substr(0, 400);
    }
}

}  // namespace
