// Clients that test the listener's limits: request smuggling, odd framing, oversized and
// stalled input, and a process out of descriptors. Raw sockets over loopback, each case
// bounded in time.

#include <gtest/gtest.h>
#include <gtest/internal/gtest-port.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ListenerFixture.h"
#include "support/RawHttpClient.h"

using namespace std::chrono_literals;
using namespace Platform;
using TestSupport::ListenerFixture;
using TestSupport::RawHttpClient;

namespace {

std::string Get(const std::string& target, const std::string& version = "HTTP/1.1") {
    return "GET " + target + " " + version + "\r\nHost: localhost\r\n\r\n";
}

// Serves /app/ on a free port with short time-outs, echoing what arrived.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        FListener.SetTimeouts(300, 1500);
        ASSERT_EQ(FListener.Add("/app/"), NO_ERROR);
        FListener.ServeEcho();
    }

    void ExpectServing() {
        RawHttpClient client(FListener.Port());
        client.Send(Get("/app/alive"));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "ctx=0 url=/app/alive body=");
    }

    ListenerFixture FListener;
};

}  // namespace

TEST_F(Hostile, TransferCodingThatHidesTheBodyLengthIsRefusedAndTheConnectionClosed) {
    // Were the framing guessed, the bytes after the header would run as the next request.
    const std::string smuggled = "GET /app/smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const struct {
        const char* headers;
        int status;
    } cases[] = {
        {"Transfer-Encoding: gzip\r\n", 400},
        {"Transfer-Encoding: chunked, gzip\r\n", 400},
        {"Transfer-Encoding: chunked, chunked\r\n", 400},
        {"Transfer-Encoding: \r\n", 400},
        {"Transfer-Encoding: gzip\r\nContent-Length: 3\r\n", 400},
        {"Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", 400},
        {"Transfer-Encoding: gzip, chunked\r\n", 501},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
    };
    for (const auto& c : cases) {
        RawHttpClient client(FListener.Port());
        client.Send(std::string("POST /app/ HTTP/1.1\r\nHost: localhost\r\n") + c.headers + "\r\n" + smuggled);
        const auto response = client.Read();
        ASSERT_TRUE(response) << c.headers;
        EXPECT_EQ(response->Status(), c.status) << c.headers;
        EXPECT_TRUE(response->Has("connection: close\r\n")) << c.headers;
        EXPECT_FALSE(client.Read()) << c.headers << ": a second answer means the body ran as a request";
    }
    ExpectServing();
}

TEST_F(Hostile, HeaderLimitHoldsHoweverTheBytesArrive) {
    const auto request = [](std::size_t headerBytes) {
        std::string head = "GET /app/h HTTP/1.1\r\nHost: localhost\r\n";
        std::string text = head + "X-Fill: " + std::string(headerBytes - head.size() - 12, 'f') + "\r\n\r\n";
        EXPECT_EQ(text.size(), headerBytes);
        return text;
    };
    const struct {
        std::size_t bytes;
        int status;
    } cases[] = {{16000, 200}, {16384, 200}, {16385, 431}, {20429, 431}};
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{1000}}) {
            const std::string text = request(c.bytes);
            RawHttpClient client(FListener.Port());
            for (std::size_t at = 0; at < text.size(); at += piece) {
                client.Send(text.substr(at, piece));
                std::this_thread::sleep_for(1ms);
            }
            const auto response = client.Read();
            ASSERT_TRUE(response) << c.bytes << " bytes in pieces of " << piece;
            EXPECT_EQ(response->Status(), c.status) << c.bytes << " bytes in pieces of " << piece;
        }
    }
}

TEST_F(Hostile, ListenerAnswersCarryADateAndTellHttp10ClientsAboutTheConnection) {
    RawHttpClient kept(FListener.Port());
    for (int i = 0; i < 2; ++i) {
        kept.Send("GET /elsewhere HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        const auto notFound = kept.Read();
        ASSERT_TRUE(notFound);
        EXPECT_EQ(notFound->Status(), 404);
        EXPECT_TRUE(notFound->Has("date: ")) << notFound->headers;
        EXPECT_TRUE(notFound->Has("connection: keep-alive\r\n")) << notFound->headers;
    }
    EXPECT_FALSE(kept.Closed(100));

    RawHttpClient once(FListener.Port());
    once.Send("GET /elsewhere HTTP/1.0\r\n\r\n");
    const auto closing = once.Read();
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->Has("connection: close\r\n"));
    EXPECT_TRUE(once.Closed());

    RawHttpClient bad(FListener.Port());
    bad.Send("NONSENSE\r\n\r\n");
    const auto refused = bad.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status(), 400);
    EXPECT_TRUE(refused->Has("date: "));
}

TEST_F(Hostile, OneIdleTimeoutWhoeverAnswered) {
    // Header time-out 300 ms, idle time-out 1500 ms: after any answer the connection idles
    // as long as the idle time-out allows.
    for (const char* target : {"/elsewhere", "/app/x"}) {
        RawHttpClient client(FListener.Port());
        client.Send(Get(target));
        ASSERT_TRUE(client.Read()) << target;
        EXPECT_FALSE(client.Closed(700)) << target << ": closed before the idle time-out";
        client.Send(Get("/app/again"));
        const auto again = client.Read();
        ASSERT_TRUE(again) << target;
        EXPECT_EQ(again->Status(), 200) << target;
    }
}

TEST(HostileVersions, LaterHttp1VersionsAreServedAs11AndHttp2Gets505) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    for (const char* version : {"HTTP/1.2", "HTTP/1.10"}) {
        RawHttpClient client(listener.Port());
        client.Send(Get("/app/v", version));
        const auto request = listener.Receive();
        ASSERT_EQ(request.result, NO_ERROR) << version;
        EXPECT_EQ(request.record->Version.MajorVersion, 1) << version;
        EXPECT_EQ(request.record->Version.MinorVersion, 1) << version;
        listener.Respond(*request.record, 200, "v");
        const auto response = client.Read();
        ASSERT_TRUE(response) << version;
        EXPECT_EQ(response->statusLine, "HTTP/1.1 200 OK") << version;
    }
    ListenerFixture serving;
    ASSERT_EQ(serving.Add("/app/"), NO_ERROR);
    serving.ServeEcho();
    for (const char* version : {"HTTP/2.0", "HTTP/3.0", "HTTP/0.9"}) {
        RawHttpClient client(serving.Port());
        client.Send(Get("/app/v", version));
        const auto response = client.Read();
        ASSERT_TRUE(response) << version;
        EXPECT_EQ(response->Status(), 505) << version;
        EXPECT_TRUE(client.Closed()) << version;
    }
    // Empty lines before the request line are skipped, also between pipelined requests.
    RawHttpClient client(listener.Port());
    client.Send("\r\n" + Get("/app/first") + "\r\n\n" + Get("/app/second"));
    for (const char* url : {"/app/first", "/app/second"}) {
        const auto request = listener.Receive();
        ASSERT_EQ(request.result, NO_ERROR) << url;
        EXPECT_EQ(request.Url(), url);
        listener.Respond(*request.record, 200, url);
        EXPECT_EQ(client.Read()->body, url);
    }
}

TEST_F(Hostile, StalledUploadsCannotTakeMoreThanTheBodyBudgetAndAreCutOff) {
    const auto upload = [](std::size_t length) {
        return "POST /app/up HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(length) +
               "\r\n\r\nfirst bytes";
    };
    constexpr std::size_t large = 30'000'000;  // four fit in the budget, a fifth does not
    std::vector<std::unique_ptr<RawHttpClient>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(std::make_unique<RawHttpClient>(FListener.Port()));
        stalled.back()->Send(upload(large));
    }
    std::this_thread::sleep_for(50ms);
    RawHttpClient refused(FListener.Port());
    refused.Send(upload(large));
    const auto answer = refused.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status(), 503);
    // A small body still gets through while the budget is spent.
    RawHttpClient small(FListener.Port());
    small.Send("POST /app/s HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(small.Read()->body, "ctx=0 url=/app/s body=ok");

    // Bodies that stop coming are cut off (header time-out 300 ms here), which gives the
    // budget back.
    for (auto& client : stalled) EXPECT_TRUE(client->Closed(3000));
    RawHttpClient later(FListener.Port());
    later.Send(upload(large));
    EXPECT_FALSE(later.Readable(200)) << "refused although the stalled bodies were freed";
}

TEST(HostileDescriptors, OutOfDescriptorsTheListenerPausesInsteadOfSpinningAndRecovers) {
    ListenerFixture listener;
    ASSERT_EQ(listener.Add("/app/"), NO_ERROR);
    testing::internal::CaptureStderr();
    // Nothing drives the listener yet, so these connections wait in the backlog.
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(listener.Port()));
        clients.back()->Send(Get("/app/crowd"));
    }
    // Only this test process runs short of descriptors: its limit is set so that the
    // listener can accept eight of them. Descriptors are numbered from the lowest free one,
    // so the gaps below the limit are filled first.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) highest = fd;
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) <= highest;) fillers.push_back(fd);
    ::close(highest + 1);
    rlimit lowered = original;
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + 8);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    listener.ServeEcho();

    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(2s);
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpuMs = [](const rusage& usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const long busyMs = cpuMs(after) - cpuMs(before);

    clients.resize(2);  // frees descriptors: the listener takes up the waiting connections
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    for (const int fd : fillers) ::close(fd);
    RawHttpClient next(listener.Port());
    next.Send(Get("/app/next"));
    const auto answer = next.Read();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_LT(busyMs, 150) << "the process kept a core busy while it could not accept";
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ctx=0 url=/app/next body=");
    for (auto& client : clients) EXPECT_EQ(client->Read()->body, "ctx=0 url=/app/crowd body=");
    const auto said = [&](const std::string& text) {
        std::size_t count = 0;
        for (auto at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) ++count;
        return count;
    };
    // One notice per shortage, not one per retry: a busy machine may run short twice while
    // the crowd is taken up, but every pause is followed by its recovery.
    const std::size_t pauses = said("cannot accept connections");
    EXPECT_GE(pauses, 1u) << errors;
    EXPECT_LE(pauses, 3u) << errors;
    EXPECT_EQ(said("accepts connections again"), pauses) << errors;
}
