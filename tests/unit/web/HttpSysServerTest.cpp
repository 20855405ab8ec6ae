/*
 * Runs the server over real loopback sockets through the fixture and a raw client, so assertions
 * see the bytes actually sent. The tests cover refusal to start without modules, prefix rewriting,
 * port conflicts, stop and restart, how Stop waits for running handlers, HEAD, how header values
 * are written, and the request fields a handler sees. NumericHost and the worker pool are also
 * tested directly.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Web.HttpSys.Server.h"
#include "Web.Win.Socket.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

using namespace std::chrono_literals;
using TestSupport::HttpSysServerFixture;
using TestSupport::RawHttpClient;
using TestSupport::TLambdaModule;
using Web::THttpServerContext;

namespace {

// Builds the smallest valid request head: the request line, a Host header and the blank line that
// ends the head. The method defaults to GET.
std::string Get(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

// A handler that does nothing, for modules that only contribute a URL prefix and never get a
// request.
void Nothing(THttpServerContext&) {}

}  // namespace

TEST(HttpSysServer, StartWithoutModulesIsRefused) {
    Web::THttpSysServer server;
    try {
        server.Start();
        FAIL() << "started without modules";
    } catch (const Web::EHttpSysSessionException& e) {
        EXPECT_EQ(e.Message(), "You must specify a least one prefix in UrlPrefixes property.");
    }
    // A refused Start leaves the server not running.
    EXPECT_FALSE(server.IsRunning());
}

TEST(HttpSysServer, PrefixesReplaceTheHostWithTheWildcardUnlessAskedToKeepIt) {
    // Exposes the protected UpdateUrlPrefixes so the computed prefixes can be read without binding
    // any port.
    struct TProbe : Web::THttpSysServer {
        using THttpSysServer::UpdateUrlPrefixes;
    };
    for (const bool keepHost : {false, true}) {
        TProbe server;
        server.SetKeepHostInUrlPrefixes(keepHost);
        server.AddModule(std::make_unique<TLambdaModule>("http://LocalHost:2001/replicate/", Nothing));
        server.AddModule(std::make_unique<TLambdaModule>("https://example.org/Other", Nothing));
        server.UpdateUrlPrefixes();
        const std::vector<std::string> expected =
            keepHost ? std::vector<std::string>{"http://LocalHost:2001/replicate/", "https://example.org:443/Other"}
                     : std::vector<std::string>{"http://+:2001/replicate/", "https://+:443/Other"};
        EXPECT_EQ(server.Session().UrlPrefixes(), expected);
    }
}

// The fixture already holds the port, so the second server's Start throws. Its message carries the
// prefix in its rewritten "+" form and the system's error text.
TEST(HttpSysServer, TakenPortIsReportedThroughTheRegistrationMessageAndAStartLaterWorks) {
    HttpSysServerFixture running(TestSupport::Echo);
    const std::string url = "http://localhost:" + std::to_string(running.Port()) + "/app/";
    Web::THttpSysServer second;
    second.AddModule(std::make_unique<TLambdaModule>(url, TestSupport::Echo));
    try {
        second.Start();
        FAIL() << "two servers on one prefix";
    } catch (const Web::EHttpSysSessionException& e) {
        EXPECT_EQ(e.Message(),
                  "Could not add the following Url to the server.\r\nBe sure that you have reserved the Url in "
                  "Http.Sys with proper permissions.\r\n\r\nUrl: http://+:" +
                      std::to_string(running.Port()) +
                      "/app/\r\nError: Cannot create a file when that file already exists.");
    }
    EXPECT_FALSE(second.IsRunning());
    // Once the first server stops, the same second instance starts and serves, so a failed Start
    // leaves the server usable.
    running.Server().Stop();
    second.Start();
    RawHttpClient client(second.Session().Port());
    client.Send(Get("/app/x"));
    // The asserted body holds the method, an absolute URL built from the Host header and the path,
    // and the protocol.
    EXPECT_EQ(client.Read()->body, "GET http://localhost/app/x HTTP/1.1 ");
}

// Each of three rounds serves one request, stops and starts again on the same server. A new client
// is opened every round against the session's current port.
TEST(HttpSysServer, RestartsAfterStop) {
    HttpSysServerFixture fixture(TestSupport::Echo);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(fixture.Server().IsRunning());
        RawHttpClient client(fixture.Server().Session().Port());
        client.Send(Get("/app/r"));
        EXPECT_EQ(client.Read()->Status(), 200);
        fixture.Server().Stop();
        EXPECT_FALSE(fixture.Server().IsRunning());
        fixture.Server().Start();
    }
}

// The handler blocks until release is set, so it outlives the pool's stop time-out. Stop returns
// while finished is still 0, and the worker completes only after the release.
TEST(HttpSysServer, StopWaitsForRunningRequestsUpToItsTimeout) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    std::atomic<bool> entered{false};
    HttpSysServerFixture fixture([&](THttpServerContext& context) {
        entered = true;
        released.wait();
        context.Response().SetStatusCode(200);
        ++finished;
    });
    // The time-out is set on the server's thread pool, which is what Stop waits on.
    fixture.Server().ThreadPool().SetStopTimeout(200);
    RawHttpClient client(fixture.Port());
    client.Send(Get("/app/slow"));
    while (!entered) std::this_thread::sleep_for(1ms);
    // The request outlives the stop time-out: Stop returns while it still runs.
    fixture.Server().Stop();
    EXPECT_EQ(finished, 0);
    release.set_value();
    // Polls up to 200 times at 5 ms each, about one second, for the released worker to finish.
    for (int i = 0; i < 200 && finished == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(finished, 1);
}

// The handler sleeps 200 ms, inside the default stop time-out. Stop therefore returns only after
// the handler finished, and the client still receives the full body.
TEST(HttpSysServer, StopLetsARequestWithinTheTimeoutFinish) {
    std::atomic<bool> entered{false}, finished{false};
    HttpSysServerFixture fixture([&](THttpServerContext& context) {
        entered = true;
        std::this_thread::sleep_for(200ms);
        context.Response().SetStatusCode(200);
        context.Response().Close("done");
        finished = true;
    });
    RawHttpClient client(fixture.Port());
    client.Send(Get("/app/slow"));
    while (!entered) std::this_thread::sleep_for(1ms);
    fixture.Server().Stop();
    EXPECT_TRUE(finished);
    EXPECT_EQ(client.Read()->body, "done");
}

// The HEAD reply keeps content-length 12 for the 12-byte body but sends no body bytes. If those
// bytes had gone out, the following GET on the same connection would read them as the start of its
// answer.
TEST(HttpSysServer, HeadAnswerCarriesTheLengthButNoBody) {
    HttpSysServerFixture fixture([](THttpServerContext& context) {
        context.Response().SetStatusCode(200);
        context.Response().Close("twelve bytes");
    });
    RawHttpClient client(fixture.Port());
    client.Send(Get("/app/", "HEAD"));
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->Has("content-length: 12\r\n"));
    // The exchange is complete: the connection goes straight on to the next request.
    client.Send(Get("/app/"));
    EXPECT_EQ(client.Read()->body, "twelve bytes");
}

// Each LF-separated piece of the Set-Cookie value is sent as its own set-cookie line. Other
// headers go out unchanged with lower-case names, and Close without content gives content-length
// 0.
TEST(HttpSysServer, CookiesJoinedByLineFeedsGoOutAsSeparateHeaders) {
    HttpSysServerFixture fixture([](THttpServerContext& context) {
        context.Response().SetStatusCode(200);
        context.Response().Headers().SetValue("Set-Cookie", "a=1\nb=2\n");
        context.Response().Headers().SetValue("X-Trace", "t");
        context.Response().Headers().SetValue("ETag", "\"e\"");
        context.Response().Close();
    });
    RawHttpClient client(fixture.Port());
    client.Send(Get("/app/"));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->Has("set-cookie: a=1\r\n"));
    EXPECT_TRUE(response->Has("set-cookie: b=2\r\n"));
    EXPECT_TRUE(response->Has("x-trace: t\r\n"));
    EXPECT_TRUE(response->Has("etag: \"e\"\r\n"));
    EXPECT_TRUE(response->Has("content-length: 0\r\n"));
}

// The promise carries what the handler saw from the worker thread back to the test thread. The
// client connects over IPv6, so the remote IP is ::1. RawUri is absolute, built from the Host
// header, and the X-CUSTOM value comes back trimmed through a lower-case lookup.
TEST(HttpSysServer, RequestCarriesHeadersRemoteAddressAndAbsoluteUrl) {
    std::promise<std::vector<std::string>> seen;
    HttpSysServerFixture fixture([&](THttpServerContext& context) {
        auto& request = context.Request();
        seen.set_value({request.RemoteIp(), request.RawUri(), request.Headers().Get("x-custom"),
                        request.Headers().Get("Accept"), request.Headers().Get("host")});
        context.Response().SetStatusCode(204);
    });
    // Named so the second client argument reads as the address-family choice.
    const bool ipv6 = true;
    RawHttpClient client(fixture.Port(), ipv6);
    client.Send("GET /app/p?q=1 HTTP/1.1\r\nHost: example:1\r\nX-CUSTOM:  v \r\nAccept: a\r\n\r\n");
    const auto values = seen.get_future().get();
    EXPECT_EQ(values, (std::vector<std::string>{"::1", "http://example:1/app/p?q=1", "v", "a", "example:1"}));
    EXPECT_EQ(client.Read()->Status(), 204);
}

TEST(HttpSysServer, RequestRecordLargerThanAPageArrivesWhole) {
    // The worker reads the record in the size the receive thread was told; a header far
    // past the usual size must come through unchanged.
    const std::string big(12000, 'b');
    // The 12000-byte value is far past a usual page, so any truncation of the record would change
    // the string compared below.
    std::promise<std::string> seen;
    HttpSysServerFixture fixture([&](THttpServerContext& context) {
        seen.set_value(context.Request().Headers().Get("x-big"));
        context.Response().SetStatusCode(204);
    });
    RawHttpClient client(fixture.Port());
    client.Send("GET /app/p HTTP/1.1\r\nHost: localhost\r\nX-Big: " + big + "\r\n\r\n");
    EXPECT_EQ(seen.get_future().get(), big);
    EXPECT_EQ(client.Read()->Status(), 204);
}

// Covers an IPv4 loopback, an IPv6 loopback, an AF_UNIX address and a null pointer. Only the two
// IP families give text; the other two give an empty string.
TEST(HttpSysServer, NumericHostOfBothAddressFamilies) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    // sockaddr_in holds the address in network byte order, hence htonl.
    v4.sin_addr.s_addr = htonl(0x7f000001);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_EQ(Web::NumericHost(reinterpret_cast<sockaddr*>(&v4)), "127.0.0.1");
    EXPECT_EQ(Web::NumericHost(reinterpret_cast<sockaddr*>(&v6)), "::1");
    EXPECT_EQ(Web::NumericHost(&other), "");
    EXPECT_EQ(Web::NumericHost(nullptr), "");
}

// Three items all block on one shared future, so WorkCount reports 3. A Stop with a time-out of 50
// returns false because they are still blocked. After the release, the pool is started again and a
// Stop with 5000 returns true once all three ran and the count is back to 0.
TEST(HttpSysServer, PoolCountsItemsAndReportsIdleOnlyWhenAllEnded) {
    Web::TWinThreadPool pool;
    pool.Start();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.QueueUserWorkItem([released, &ran] {
            released.wait();
            ++ran;
        }));
    EXPECT_EQ(pool.WorkCount(), 3);
    pool.SetStopTimeout(50);
    EXPECT_FALSE(pool.Stop());
    release.set_value();
    pool.Start();
    pool.SetStopTimeout(5000);
    EXPECT_TRUE(pool.Stop());
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(pool.WorkCount(), 0);
}

// CR and LF inside a header value are each turned into a blank, so the whole value stays on the
// x-echo line: CRLF gives two blanks and the lone LF one.
TEST(HttpSysServer, LineBreaksInAHeaderValueCannotStartAHeaderOfTheirOwn) {
    HttpSysServerFixture fixture([](THttpServerContext& context) {
        context.Response().SetStatusCode(200);
        context.Response().Headers().SetValue("X-Echo", "a\r\nX-Evil: 1\nb");
        context.Response().Close("ok");
    });
    RawHttpClient client(fixture.Port());
    client.Send(Get("/app/"));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->Has("x-echo: a  x-evil: 1 b\r\n")) << response->headers;
    EXPECT_EQ(response->body, "ok");
}
