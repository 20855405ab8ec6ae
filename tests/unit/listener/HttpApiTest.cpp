/*
 * Drives the listener through its HTTP API over loopback, with RawHttpClient writing raw request
 * bytes and ListenerFixture owning a session, URL group and request queue. Each test registers its
 * own prefixes, then either calls ServeEcho, which answers every request with "ctx=<context>
 * url=<url> body=<body>", or pulls requests itself with Receive and answers them with Respond.
 * Some tests also call the API functions directly on the fixture's Queue or Group, to check error
 * codes after a response, after a queue close, or when registrations clash. Tests that need more
 * traffic share one port between several fixtures through UsePort.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ListenerFixture.h"
#include "support/RawHttpClient.h"

using namespace Platform;
using namespace std::chrono_literals;
using TestSupport::ListenerFixture;
using TestSupport::RawHttpClient;

namespace {

// The request ends in a blank line and has no body, so the listener sees one complete request per
// call.
std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

}  // namespace

TEST(HttpApi, RoutesToTheLongestPrefixWithoutRegardToCase) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/", 1), NO_ERROR);
    ASSERT_EQ(listener.Add("/app/deep/", 2), NO_ERROR);
    listener.ServeEcho();
    // Each case is sent on the same connection, in order. The expected contexts show the longest
    // matching prefix winning. Letter case, percent escapes and repeated slashes are folded only
    // for matching, while the URL reported to the echo stays exactly as sent.
    const struct {
        const char* target;
        int status;
        const char* body;
    } cases[] = {
        {"/app/x", 200, "ctx=1 url=/app/x body="},
        {"/APP/Deep/x?q=1", 200, "ctx=2 url=/APP/Deep/x?q=1 body="},
        {"/app/deeper", 200, "ctx=1 url=/app/deeper body="},
        {"/app", 200, "ctx=1 url=/app body="},
        {"/app/%64eep/", 200, "ctx=2 url=/app/%64eep/ body="},
        {"//app//deep/", 200, "ctx=2 url=//app//deep/ body="},
        {"/app%2F%2f%44EEP/x", 200, "ctx=2 url=/app%2F%2f%44EEP/x body="},  // escaped slashes fold too
        {"/app/deep%2", 200, "ctx=1 url=/app/deep%2 body="},                // no escape: "%2" stays
        {"/ap", 404, ""},
        {"/other/app/", 404, ""},
        {"/", 404, ""},
    };
    // Every case shares one connection, so each answer, a 404 included, must leave the connection
    // usable and be framed for the next read.
    RawHttpClient client(listener.Port());
    for (const auto& c : cases) {
        client.Send(Get(c.target));
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.target;
        EXPECT_EQ(response->Status(), c.status) << c.target;
        EXPECT_EQ(response->body, c.body) << c.target;
        if (c.status == 404) {
            // A 404 carries no body, so its length must be stated as zero for the following
            // response on this connection to be read correctly.
            EXPECT_TRUE(response->Has("content-length: 0\r\n"));
        }
    }
}

TEST(HttpApi, RequestRecordCarriesVerbUrlHeadersAndAddresses) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    RawHttpClient client(listener.Port());
    // The request combines an unknown verb, HTTP/1.0, two Accept lines differing only in case, and
    // one header the API has no slot for.
    client.Send("PATCH /app/x HTTP/1.0\r\nHost: h:1\r\nAccept: a\r\naccept: b\r\nX-Custom: v\r\n\r\n");
    const auto request = listener.Receive();
    ASSERT_EQ(request.result, NO_ERROR);
    const auto& record = *request.record;
    EXPECT_EQ(record.Verb, HttpVerbUnknown);
    // An unknown verb keeps its raw text and length in the record.
    EXPECT_EQ(std::string(record.pUnknownVerb, record.UnknownVerbLength), "PATCH");
    EXPECT_EQ(request.Url(), "/app/x");
    EXPECT_EQ(record.Version.MajorVersion, 1);
    EXPECT_EQ(record.Version.MinorVersion, 0);
    EXPECT_EQ(request.Known(HttpHeaderHost), "h:1");
    // Both Accept lines, despite the case difference, are joined with ", " into one value.
    EXPECT_EQ(request.Known(20), "a, b");  // accept
    ASSERT_EQ(record.Headers.UnknownHeaderCount, 1u);
    EXPECT_EQ(std::string(record.Headers.pUnknownHeaders[0].pName), "X-Custom");
    EXPECT_EQ(std::string(record.Headers.pUnknownHeaders[0].pRawValue), "v");
    EXPECT_EQ(record.Address.pRemoteAddress->sa_family, AF_INET);
    EXPECT_NE(record.ConnectionId, 0u);
}

TEST(HttpApi, LargeHeadersAskForABiggerBufferOnce) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    RawHttpClient client(listener.Port());
    const std::string big(6000, 'x');
    client.Send("GET /app/ HTTP/1.1\r\nHost: h\r\nX-Big: " + big + "\r\n\r\n");
    // The 6000-byte header cannot fit a 4096-byte buffer. A receiveCalls of 2 means one retry with
    // a larger buffer was enough.
    const auto request = listener.Receive(4096);
    ASSERT_EQ(request.result, NO_ERROR);
    EXPECT_EQ(request.receiveCalls, 2);
    EXPECT_EQ(std::string(request.record->Headers.pUnknownHeaders[0].pRawValue), big);
    // The same request cannot be fetched again once it has been answered.
    const HTTP_REQUEST_ID id = request.record->RequestId;
    EXPECT_EQ(listener.Respond(*request.record, 200, "done"), NO_ERROR);
    // Using uint64_t storage keeps the buffer aligned for HTTP_REQUEST; 1024 elements of 8 bytes
    // are the 8192 bytes passed below.
    std::vector<std::uint64_t> storage(1024);
    ULONG size = 0;
    EXPECT_EQ(HttpReceiveHttpRequest(listener.Queue(), id, 0, reinterpret_cast<HTTP_REQUEST*>(storage.data()), 8192,
                                     &size, nullptr),
              ERROR_CONNECTION_INVALID);
    EXPECT_EQ(client.Read()->body, "done");
}

TEST(HttpApi, BodyIsReadInPiecesUntilEndOfBody) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    RawHttpClient client(listener.Port());
    client.Send(
        "POST /app/ HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    const auto request = listener.Receive();
    ASSERT_EQ(request.result, NO_ERROR);
    const HTTP_REQUEST_ID id = request.record->RequestId;
    // A 4-byte buffer forces several calls per chunk: "hello" alone needs two. Chunk framing must
    // not leak into the assembled body.
    char buffer[4];
    ULONG read = 0;
    std::string body;
    ULONG result;
    while ((result = HttpReceiveRequestEntityBody(listener.Queue(), id, 1, buffer, sizeof buffer, &read, nullptr)) ==
           NO_ERROR)
        body.append(buffer, read);
    // The loop stops at the first result other than NO_ERROR. The end of the body must show up as
    // ERROR_HANDLE_EOF with nothing read.
    EXPECT_EQ(result, ERROR_HANDLE_EOF);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(body, "hello world");
    EXPECT_EQ(listener.Respond(*request.record, 200, ""), NO_ERROR);
}

TEST(HttpApi, BytesArrivingTogetherBeyondOneReadAreAllRead) {
    // The socket reports new bytes once, when they arrive: a read that fills its buffer must
    // be followed by another, or the rest of the request waits for bytes that never come.
    // Here the rest arrives while the request before it is being answered, so that all of it
    // is there when the listener reads again, after what it kept of the request's start.
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    RawHttpClient client(listener.Port());
    // The second request's head is sent without its closing blank line, so the listener has to
    // keep a partial start between reads.
    client.Send(Get("/app/first") + "POST /app/second HTTP/1.1\r\nHost: h\r\n");
    const auto first = listener.Receive();
    ASSERT_EQ(first.result, NO_ERROR);
    const std::string body(20000, 'b');
    client.Send("Content-Length: 20000\r\n\r\n" + body);
    std::this_thread::sleep_for(100ms);  // for the bytes to arrive
    EXPECT_EQ(listener.Respond(*first.record, 200, ""), NO_ERROR);
    // Receive runs on another thread so a hang can be bounded. The future's destructor waits for
    // the task, which is why the queue is closed before FAIL to abort the blocked Receive.
    auto received = std::async(std::launch::async, [&listener] { return listener.Receive(); });
    if (received.wait_for(10s) != std::future_status::ready) {
        listener.CloseQueue();
        FAIL() << "the rest of the request was never read";
    }
    const auto second = received.get();
    ASSERT_EQ(second.result, NO_ERROR);
    // One spare byte is allocated, so a body longer than expected would show up as a size mismatch
    // after the resize.
    std::string read(body.size() + 1, '\0');
    ULONG bytes = 0;
    ASSERT_EQ(HttpReceiveRequestEntityBody(listener.Queue(), second.record->RequestId, 0, read.data(),
                                           static_cast<ULONG>(read.size()), &bytes, nullptr),
              NO_ERROR);
    read.resize(bytes);
    EXPECT_EQ(read, body);
    EXPECT_EQ(listener.Respond(*second.record, 200, ""), NO_ERROR);
}

TEST(HttpApi, ClosingTheQueueAbortsAWaitingReceiveAndCutsOpenRequests) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    RawHttpClient client(listener.Port());
    client.Send(Get("/app/"));
    const auto open = listener.Receive();
    ASSERT_EQ(open.result, NO_ERROR);
    ULONG waiting = NO_ERROR;
    // No second request is ever sent, so this Receive blocks. The 50 ms sleep lets it start
    // waiting before the queue is closed.
    std::thread receiver([&] { waiting = listener.Receive().result; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The handle is copied first because CloseQueue makes the fixture drop it, yet it is still
    // needed below to prove the open request was cut.
    const HANDLE queue = listener.Queue();
    listener.CloseQueue();
    receiver.join();
    EXPECT_EQ(waiting, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(listener.Receive().result, ERROR_INVALID_PARAMETER);  // the fixture forgot its handle
    ULONG sent = 0;
    EXPECT_EQ(
        HttpSendResponseEntityBody(queue, open.record->RequestId, 0, 0, nullptr, &sent, nullptr, 0, nullptr, nullptr),
        ERROR_CONNECTION_INVALID);
    EXPECT_TRUE(client.Closed());
}

TEST(HttpApi, RegistrationFailsForATakenPortOrAPrefixTwice) {
    ListenerFixture first;
    ASSERT_EQ(first.Add("/app/"), NO_ERROR);
    ListenerFixture second;
    const std::string same = "http://+:" + std::to_string(first.Port()) + "/app/";
    // The same port and prefix in a second group is refused, but a different prefix on that port
    // is accepted, so a port is shared between sessions.
    EXPECT_EQ(HttpAddUrlToUrlGroup(second.Group(), same.c_str(), 0, 0), ERROR_ALREADY_EXISTS);
    const std::string other = "http://+:" + std::to_string(first.Port()) + "/other/";
    EXPECT_EQ(HttpAddUrlToUrlGroup(second.Group(), other.c_str(), 0, 0), NO_ERROR);

    // A port held by a socket outside the listener cannot be registered.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address binds to port 0, which lets the kernel pick a free port; getsockname then
    // reads which one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string taken = "http://+:" + std::to_string(ntohs(address.sin_port)) + "/app/";
    ListenerFixture third;
    EXPECT_EQ(HttpAddUrlToUrlGroup(third.Group(), taken.c_str(), 0, 0), ERROR_SHARING_VIOLATION);
    ::close(holder);

    // Each of these is refused: an https scheme, a missing port, a missing trailing slash, a port
    // above 65535, and text that is not a URL.
    for (const char* bad : {"https://+:1/app/", "http://+/app/", "http://+:1/app", "http://+:99999/app/", "nonsense"})
        EXPECT_EQ(HttpAddUrlToUrlGroup(third.Group(), bad, 0, 0), ERROR_INVALID_PARAMETER) << bad;
}

TEST(HttpApi, PortIsReleasedWhenItsLastPrefixGoes) {
    USHORT port = 0;
    {
        ListenerFixture listener;
        ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
        // The fixture is destroyed when this block ends, removing its only prefix on the port.
        port = listener.Port();
    }
    ListenerFixture again;
    const std::string url = "http://+:" + std::to_string(port) + "/app/";
    EXPECT_EQ(HttpAddUrlToUrlGroup(again.Group(), url.c_str(), 0, 0), NO_ERROR);
}

TEST(HttpApi, FullQueueAnswers503) {
    ListenerFixture idle;
    ASSERT_EQ(idle.Add("/app/"), NO_ERROR);
    // A length of 1 means one waiting request fits, and the next one must be refused.
    const ULONG length = 1;
    ASSERT_EQ(
        HttpSetRequestQueueProperty(idle.Queue(), HttpServerQueueLengthProperty, &length, sizeof length, 0, nullptr),
        NO_ERROR);
    // A second queue on the same port keeps the sockets driven while the first receives nothing.
    ListenerFixture busy;
    // The idle fixture never receives, so this second fixture on the same port is what keeps
    // reading the sockets.
    busy.UsePort(idle.Port());
    ASSERT_EQ(busy.Add("/busy/"), NO_ERROR);
    busy.ServeEcho();

    RawHttpClient first(idle.Port());
    first.Send(Get("/app/1"));
    RawHttpClient second(idle.Port());
    second.Send(Get("/app/2"));
    // Whichever request the listener parsed second finds the queue full.
    bool firstRefused = false;
    // The loop polls for at most about 500 rounds of 10 ms. Because the idle queue never answers,
    // whichever client gets readable first is the one that was refused.
    for (int i = 0; i < 500; ++i) {
        if (first.Readable(10)) {
            firstRefused = true;
            break;
        }
        if (second.Readable(0)) break;
    }
    RawHttpClient& refusedClient = firstRefused ? first : second;
    RawHttpClient& queuedClient = firstRefused ? second : first;
    const auto refused = refusedClient.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status(), 503);

    const auto queued = idle.Receive();
    ASSERT_EQ(queued.result, NO_ERROR);
    // The other request is the one sitting in the queue.
    EXPECT_EQ(queued.Url(), firstRefused ? "/app/2" : "/app/1");
    idle.Respond(*queued.record, 200, "queued");
    EXPECT_EQ(queuedClient.Read()->body, "queued");
}

TEST(HttpApi, SendToAClientThatLeftFailsAndTheListenerServesOn) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    {
        RawHttpClient client(listener.Port());
        client.Send(Get("/app/"));
        // Leaving the block then resets the connection instead of closing it in order, so sending
        // to it fails.
        client.ResetOnClose();
    }
    const auto request = listener.Receive();
    ASSERT_EQ(request.result, NO_ERROR);
    const std::string big(4 * 1024 * 1024, 'x');
    // A 4 MiB body makes the write run into the reset connection; the send must report
    // ERROR_NETNAME_DELETED rather than succeed.
    EXPECT_EQ(listener.Respond(*request.record, 200, big), ERROR_NETNAME_DELETED);

    listener.ServeEcho();
    RawHttpClient next(listener.Port());
    next.Send(Get("/app/next"));
    EXPECT_EQ(next.Read()->Status(), 200);
}

TEST(HttpApi, TimeoutsOfAPortChangeSafelyWhileItsConnectionsRun) {
    // Every session that registers on a port brings its time-outs to it, while the port's
    // connections read them for each request (a sanitizer build sees any race).
    ListenerFixture serving;
    ASSERT_EQ(serving.Add("/app/"), NO_ERROR);
    serving.ServeEcho();
    // The done flag stops the traffic threads early, and answered counts request pairs that were
    // fully answered.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> traffic;
    for (int t = 0; t < 3; ++t) {
        traffic.emplace_back([&] {
            RawHttpClient client(serving.Port());
            for (int i = 0; i < 20000 && !done; ++i) {
                client.Send(Get("/app/x") + Get("/app/y"));
                // A failed read ends the thread quietly; the final request below still checks that
                // the port serves.
                if (!client.Read() || !client.Read()) return;
                ++answered;
            }
        });
    }
    while (answered < 30) std::this_thread::sleep_for(1ms);
    // Each iteration registers a new prefix on the shared port with its own time-outs and then
    // destroys the fixture, removing the prefix again.
    for (int i = 0; i < 1000; ++i) {
        ListenerFixture other;
        other.UsePort(serving.Port());
        other.SetTimeouts(1000 + i, 2000 + i);
        ASSERT_EQ(other.Add("/other" + std::to_string(i) + "/"), NO_ERROR);
    }
    done = true;
    for (auto& thread : traffic) thread.join();
    // After the churn, the original prefix must still answer on the same port.
    RawHttpClient client(serving.Port());
    client.Send(Get("/app/y"));
    EXPECT_EQ(client.Read()->Status(), 200);
}
