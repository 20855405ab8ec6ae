/*
 * Drives a real HTTP listener from a raw socket client and checks what goes over the wire:
 * keep-alive and pipelining, HTTP/1.0 connection handling, chunked and close-delimited responses,
 * 100-continue, rejection of bad or oversized requests, header and idle time-outs, and recovery
 * after a client leaves or a header callback throws. Most tests share a fixture server running
 * TestSupport::Echo, whose answer body is the method, the absolute URL, the version and a blank,
 * followed by the request body. The other tests build their own server with a custom handler.
 * Checks that a failure leaves the server usable end by getting a normal answer on a fresh
 * connection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

using namespace std::chrono_literals;
using TestSupport::HttpSysServerFixture;
using TestSupport::RawHttpClient;
using Web::THttpServerContext;

namespace {

std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

// Writes the body in pieces without announcing its length.
void Stream(THttpServerContext& context, const std::string& piece, int pieces) {
    // No Content-Length is ever set, so the server must choose the framing itself, and that choice
    // is what the unannounced-length test checks.
    context.Response().SetStatusCode(200);
    // Each WriteBuffer call adds one piece, so 7 pieces of 5000 bytes give a 35000-byte body.
    for (int i = 0; i < pieces; ++i) context.Response().Content().WriteBuffer(piece);
}

// Fixture holding one echo server per test; ExpectServing is the probe run after bad input to
// confirm the listener still answers a new connection.
class HttpServer : public ::testing::Test {
protected:
    HttpSysServerFixture FServer{TestSupport::Echo};

    void ExpectServing() {
        RawHttpClient client(FServer.Port());
        client.Send(Get("/app/still"));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        // The trailing blank with nothing after it is the echo of an empty request body.
        EXPECT_EQ(response->body, "GET http://localhost/app/still HTTP/1.1 ");
    }
};

}  // namespace

// The first exchange proves the connection stays open after a response. Five more requests then go
// out in one write and must come back in order. /nowhere reaches no module, so its answer has an
// empty body, yet the same connection still serves /app/5.
TEST_F(HttpServer, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    RawHttpClient client(FServer.Port());
    client.Send(Get("/app/1"));
    EXPECT_EQ(client.Read()->body, "GET http://localhost/app/1 HTTP/1.1 ");
    // The POST declares two bytes, so the parser must take exactly "hi" as the body before it
    // reads the next request line.
    client.Send(Get("/app/2") + Get("/app/3") +
                "POST /app/4 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nhi" + Get("/nowhere") +
                Get("/app/5"));
    for (const char* expected :
         {"GET http://localhost/app/2 HTTP/1.1 ", "GET http://localhost/app/3 HTTP/1.1 ",
          "POST http://localhost/app/4 HTTP/1.1 hi", "", "GET http://localhost/app/5 HTTP/1.1 "}) {
        const auto response = client.Read();
        ASSERT_TRUE(response) << expected;
        EXPECT_EQ(response->body, expected);
    }
    // No close within 100 ms shows that the pipelined error answer did not end the keep-alive
    // connection.
    EXPECT_FALSE(client.Closed(100));
}

// HTTP/1.0 closes after one response by default; an explicit Connection: keep-alive keeps the
// socket open for both loop iterations.
TEST_F(HttpServer, Http10ClosesUnlessAskedToKeepTheConnection) {
    RawHttpClient once(FServer.Port());
    once.Send("GET /app/a HTTP/1.0\r\n\r\n");
    const auto first = once.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->statusLine, "HTTP/1.0 200 OK");
    EXPECT_TRUE(first->Has("connection: close\r\n"));
    EXPECT_TRUE(once.Closed());

    RawHttpClient kept(FServer.Port());
    for (int i = 0; i < 2; ++i) {
        kept.Send("GET /app/b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        const auto response = kept.Read();
        ASSERT_TRUE(response);
        EXPECT_TRUE(response->Has("connection: keep-alive\r\n"));
        EXPECT_EQ(response->body, "GET http:///app/b HTTP/1.0 ");
    }
}

// Seven 5000-byte pieces (35000 bytes) with no declared length. HTTP/1.1 gets chunked framing.
// HTTP/1.0 has no chunking, so the server ends the body by closing and answers connection: close
// even though the client asked for keep-alive.
TEST(HttpServerBodies, UnannouncedResponseLengthIsChunkedFor11AndCloseDelimitedFor10) {
    const std::string piece(5000, 'z');
    HttpSysServerFixture server([&](THttpServerContext& context) { Stream(context, piece, 7); });
    RawHttpClient v11(server.Port());
    v11.Send(Get("/app/"));
    const auto chunked = v11.Read();
    ASSERT_TRUE(chunked);
    EXPECT_TRUE(chunked->Has("transfer-encoding: chunked\r\n"));
    // The size is compared after the client removes the chunk framing, so it must be exactly 5000
    // * 7.
    EXPECT_EQ(chunked->body.size(), piece.size() * 7);

    RawHttpClient v10(server.Port());
    v10.Send("GET /app/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const auto plain = v10.Read();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->Has("transfer-encoding"));
    EXPECT_TRUE(plain->Has("connection: close\r\n"));
    EXPECT_EQ(plain->body.size(), piece.size() * 7);
}

// A 12000-byte header line plus a chunked request body. Chunk sizes are hex, so 3 covers "abc",
// 1000 covers the 4096 'd' bytes, and the 0 chunk ends the body. The echo must show both chunks
// joined.
TEST_F(HttpServer, LargeHeadersAndUnannouncedBodiesArriveWhole) {
    RawHttpClient client(FServer.Port());
    const std::string big(12000, 'h');
    client.Send("POST /app/big HTTP/1.1\r\nHost: localhost\r\nX-Big: " + big +
                "\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n1000\r\n" + std::string(4096, 'd') +
                "\r\n0\r\n\r\n");
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "POST http://localhost/app/big HTTP/1.1 abc" + std::string(4096, 'd'));
}

TEST_F(HttpServer, ClientWaitingForContinueGetsItBeforeSendingTheBody) {
    RawHttpClient client(FServer.Port());
    client.Send("PUT /app/c HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    // True is passed here, as for HEAD responses in the middleware tests, for a response that has
    // no body to wait for.
    const auto interim = client.Read(true);
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->statusLine, "HTTP/1.1 100 Continue");
    // The body goes out only after the interim answer, so the final echo proves the server read
    // the four declared bytes after sending 100 Continue.
    client.Send("body");
    EXPECT_EQ(client.Read()->body, "PUT http://localhost/app/c HTTP/1.1 body");
}

// Each row sends one bad request on a new connection. It checks the status, an empty body and
// whether the server closes, then confirms with ExpectServing that the listener still answers.
TEST_F(HttpServer, BadInputIsAnsweredAsStatedAndTheServerServesOn) {
    const std::string hugeHeader =
        "GET /app/ HTTP/1.1\r\nHost: localhost\r\nX-Huge: " + std::string(17000, 'x') + "\r\n\r\n";
    // The closes flag is checked only for rows that expect an answer.
    const struct {
        const char* name;
        std::string request;
        int status;  // 0: the connection is closed without an answer
        bool closes;
    } cases[] = {
        {"headers over 16 KiB", hugeHeader, 431, true},
        {"body over 32 MiB", "POST /app/ HTTP/1.1\r\nHost: localhost\r\nContent-Length: 40000000\r\n\r\nabc", 413,
         true},
        {"body over 32 MiB, partly sent",
         "POST /app/ HTTP/1.1\r\nHost: localhost\r\nContent-Length: 40000000\r\n\r\n" + std::string(2000000, 'b'), 413,
         true},
        {"malformed request line", "GARBAGE\r\n\r\n", 400, true},
        {"malformed header", "GET /app/ HTTP/1.1\r\nHost: localhost\r\nNo colon here\r\n\r\n", 400, true},
        {"bad chunk size", "POST /app/ HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
         true},
        {"conflicting lengths",
         "POST /app/ HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400, true},
        {"missing host", "GET /app/ HTTP/1.1\r\n\r\n", 400, true},
        // A host that would move the path a module sees: the path comes from the target alone.
        {"host with a slash", "GET /app/ HTTP/1.1\r\nHost: a/b\r\n\r\n", 400, true},
        {"host with a query mark", "GET /app/ HTTP/1.1\r\nHost: a?\r\n\r\n", 400, true},
        {"host with a hash", "GET /app/ HTTP/1.1\r\nHost: a#b\r\n\r\n", 400, true},
        {"host with user info", "GET /app/ HTTP/1.1\r\nHost: u@a\r\n\r\n", 400, true},
        {"host with a blank", "GET /app/ HTTP/1.1\r\nHost: a b\r\n\r\n", 400, true},
        {"host with a control", "GET /app/ HTTP/1.1\r\nHost: a\x01b\r\n\r\n", 400, true},
        {"HTTP/1.0 host with a slash", "GET /app/ HTTP/1.0\r\nHost: /x\r\n\r\n", 400, true},
        {"not HTTP/1", "GET /app/ HTTP/2.0\r\nHost: localhost\r\n\r\n", 505, true},
        {"unknown path", Get("/elsewhere/"), 404, false},
        {"header never completed", "GET /app/ HTTP/1.1\r\nHost: loc", 0, true},
    };
    for (const auto& c : cases) {
        RawHttpClient client(FServer.Port());
        client.Send(c.request);
        const auto response = client.Read();
        // An unfinished header gets no answer at all, so Read must come back empty.
        if (c.status == 0) {
            EXPECT_FALSE(response) << c.name;
        } else {
            ASSERT_TRUE(response) << c.name;
            EXPECT_EQ(response->Status(), c.status) << c.name;
            EXPECT_EQ(response->body, "") << c.name;
            // Well within the idle time-out, so only a deliberate close counts.
            EXPECT_EQ(client.Closed(300), c.closes) << c.name;
        }
        ExpectServing();
    }
}

// The header time-out must count from the start of the request, not from the latest byte. The test
// passes if the connection is cut at any point, whether a send throws or the peer is seen to have
// closed.
TEST_F(HttpServer, HeaderSentByteByByteDoesNotPutOffTheHeaderTimeout) {
    RawHttpClient client(FServer.Port());
    bool cutOff = false;
    client.Send("GET /app/ HTTP/1.1\r\n");
    // Twenty bytes 100 ms apart: twice the header time-out if each byte extended it.
    for (int i = 0; i < 20 && !cutOff; ++i) {
        std::this_thread::sleep_for(100ms);
        try {
            client.Send("x");
        } catch (const std::exception&) {
            cutOff = true;
        }
        // Closed(0) only polls, so each round also notices a close that a successful send did not
        // reveal.
        cutOff = cutOff || client.Closed(0);
    }
    EXPECT_TRUE(cutOff);
}

// After one answered request the client stays silent, and the server must close the idle
// connection within three seconds.
TEST_F(HttpServer, IdleConnectionIsClosed) {
    RawHttpClient client(FServer.Port());
    client.Send(Get("/app/"));
    ASSERT_TRUE(client.Read());
    EXPECT_TRUE(client.Closed(3000));
}

// The handler streams 256 pieces of 64 KiB (16 MiB) to a client that reads nothing and then
// resets. The failed write must leave exactly one log entry, and a new connection must still be
// answered.
TEST(HttpServerFailures, ClientLeavingMidResponseFailsOnlyThatRequest) {
    const std::string piece(64 * 1024, 'x');
    HttpSysServerFixture server([&](THttpServerContext& context) {
        if (context.Request().Uri().Path() == "/app/small") return TestSupport::Echo(context);
        Stream(context, piece, 256);
    });
    {
        RawHttpClient client(server.Port());
        // A 4 KiB receive buffer makes the server's writes stall early, so the reset arrives while
        // the response is still being sent.
        client.SetReceiveBuffer(4096);
        client.Send(Get("/app/large"));
        std::this_thread::sleep_for(100ms);
        // Makes the close at the end of this block a reset rather than an orderly shutdown.
        client.ResetOnClose();
    }
    std::vector<std::string> log;
    // Polls the server log for up to about two seconds (200 tries, 10 ms apart) until the failure
    // is recorded.
    for (int i = 0; i < 200 && log.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        log = server.Log();
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "Exception on process requesting. EHttpApiException: HTTP Server API Error.\r\nThe specified network "
              "name is no longer available.");
    RawHttpClient next(server.Port());
    next.Send(Get("/app/small"));
    EXPECT_EQ(next.Read()->body, "GET http://localhost/app/small HTTP/1.1 ");
}

// One curl run with the same URL twice pipes "streamed" as a chunked upload to each transfer. -w
// prints num_connects after each transfer, so "connects=1" then "connects=0" shows that only one
// connection was opened.
TEST_F(HttpServer, CurlReusesTheConnectionAndUploadsChunked) {
    const std::string url = "http://127.0.0.1:" + std::to_string(FServer.Port()) + "/app/c";
    const std::string command =
        "printf 'streamed' | curl -s --max-time 10 -H 'Transfer-Encoding: chunked' "
        "--data-binary @- -w ' connects=%{num_connects}\\n' " +
        url + " " + url;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose gives curl's exit status, so any curl failure, including hitting the 10-second
    // max-time, fails the test.
    ASSERT_EQ(::pclose(pipe), 0);
    // The second transfer rides on the first one's connection.
    EXPECT_EQ(output,
              "POST http://127.0.0.1:" + std::to_string(FServer.Port()) + "/app/c HTTP/1.1 streamed connects=1\n" +
                  "POST http://127.0.0.1:" + std::to_string(FServer.Port()) + "/app/c HTTP/1.1 streamed connects=0\n");
}

// The callback throws on every send, so neither the handler's response nor the 500 that replaces
// it can go out. The client must still get something within two seconds, either a 500 or a closed
// connection, and the server must then serve a new connection.
TEST(HttpServerFailures, HeaderCallbackFailingOnEverySendStillEndsTheExchange) {
    // Like a log file that cannot be opened: even the dispatcher's 500 cannot be sent.
    HttpSysServerFixture server([](THttpServerContext& context) {
        if (context.Request().Uri().Path() == "/app/ok") return TestSupport::Echo(context);
        context.Response().OnHeaders([](Web::THttpServerResponse&) { throw std::runtime_error("cannot log"); });
        context.Response().SetStatusCode(200);
        context.Response().Close("never sent");
    });
    RawHttpClient client(server.Port());
    client.Send(Get("/app/fails"));
    // Waits up to 2000 ms for the socket to become readable before reading.
    ASSERT_TRUE(client.Readable(2000)) << "the client was left waiting";
    const auto answer = client.Read();
    if (answer) {
        EXPECT_EQ(answer->Status(), 500);  // otherwise the server closed the connection
    }

    RawHttpClient next(server.Port());
    next.Send(Get("/app/ok"));
    EXPECT_EQ(next.Read()->body, "GET http://localhost/app/ok HTTP/1.1 ");
}
