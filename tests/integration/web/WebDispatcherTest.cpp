// The dispatcher component with a server component and the real listener, over loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Base.Exceptions.h"
#include "Web.Comp.HttpSysDispatcher.h"
#include "support/HttpSysServerFixture.h"
#include "support/RawHttpClient.h"

using TestSupport::RawHttpClient;
using TestSupport::TFreePortDispatcher;
using Web::THttpServerContext;

namespace {

// A named exception class, so the 500 body can be checked for "EHandlerFailure".
QM_DECLARE_EXCEPTION(EHandlerFailure, Base::Exception);

// Says when it is freed, so a test sees a module go while a request still runs in it.
class TWatchedModule : public TestSupport::TLambdaModule {
public:
    // `freed` is held by reference and raised in the destructor. The counter therefore has to
    // outlive every module, which `TAppServer::ModulesFreed` does as a member of the fixture.
    TWatchedModule(std::string_view baseUri, TestSupport::THandler handler, std::atomic<int>& freed)
        : TLambdaModule(baseUri, std::move(handler)), FFreed(freed) {}
    ~TWatchedModule() override { ++FFreed; }

private:
    std::atomic<int>& FFreed;
};

// A server component whose module answers by the first path segment after the base.
class TAppServer : public Web::TWebServer {
public:
    // A promise can be set only once, so each fixture serves at most one "slow" request and one
    // "held" request.
    std::promise<void> SlowStarted;
    std::atomic<bool> SlowFinished{false};
    std::promise<void> HeldStarted;
    std::promise<void> ReleaseHeld;
    std::promise<int> HeldSawFreed;  // modules freed while the held request was still running
    std::atomic<int> ModulesFreed{0};

protected:
    // Builds the module for the current base URL. Its handler calls back into this server, and its
    // destructor counts into `ModulesFreed`.
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override {
        return std::make_unique<TWatchedModule>(
            BaseUrl(), [this](THttpServerContext& context) { Answer(context); }, ModulesFreed);
    }

private:
    // Picks the action by the last path segment. An unknown action answers 200 with nothing
    // written.
    void Answer(THttpServerContext& context) {
        const std::vector<std::string>& segments = context.Request().Uri().Segments();
        const std::string action = segments.empty() ? "" : segments.back();
        auto& response = context.Response();
        response.SetStatusCode(200);
        if (action == "hello") {
            response.Close("hello");
        } else if (action == "big") {
            // Forty writes of 1000 bytes make 40000 bytes without `Close`. The length is never
            // stated, so the response has to be chunked.
            const std::string piece(1000, 'b');
            for (int i = 0; i < 40; ++i) {
                response.Content().WriteBuffer(piece);
            }
        } else if (action == "boom") {
            throw EHandlerFailure("it broke");
        } else if (action == "partial") {
            // A minimum chunk of 1 sends "abc" out before the throw. The headers have then already
            // gone, so a 500 can no longer replace them.
            response.SetMinChunkSize(1);
            response.Content().WriteBuffer("abc");
            throw EHandlerFailure("broke while streaming");
        } else if (action == "held") {
            // Tells the test that the request is running, blocks until the test releases it, then
            // records how many modules were freed while it waited.
            HeldStarted.set_value();
            ReleaseHeld.get_future().wait();
            HeldSawFreed.set_value(ModulesFreed);
            response.Close("held");
        } else if (action == "slow") {
            SlowStarted.set_value();
            // Sleeps 800 ms so that the test's `Stop` is called while the handler is still
            // running.
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            SlowFinished = true;
            response.Close("late");
        }
    }
};

class WebDispatcherTest : public testing::Test {
protected:
    void SetUp() override {
        Server.SetBaseUrl("http://localhost:2001/svc/");
        Server.SetDispatcher(&Dispatcher);
    }

    // Opens a new connection for each call. For HEAD the reader is told to expect no body. An
    // empty optional means no whole response arrived.
    std::optional<TestSupport::RawResponse> Get(const std::string& path, const std::string& method = "GET") {
        RawHttpClient client(Dispatcher.Port());
        client.Send(method + " " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        return client.Read(method == "HEAD");
    }

    TFreePortDispatcher Dispatcher;
    TAppServer Server;
};

// The base matches without regard to case ("/SVC/hello" is served). "/svcx" does not match,
// because the base ends in a slash. Paths outside the base get 404 with "content-length: 0" and an
// empty body.
TEST_F(WebDispatcherTest, ServesUnderTheBaseUrlOnly) {
    Dispatcher.Start();
    ASSERT_TRUE(Dispatcher.Active());

    const auto hello = Get("/SVC/hello");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->Status(), 200);
    EXPECT_EQ(hello->body, "hello");

    for (const char* outside : {"/other/hello", "/svcx/hello", "/"}) {
        const auto answer = Get(outside);
        ASSERT_TRUE(answer) << outside;
        EXPECT_EQ(answer->Status(), 404) << outside;
        EXPECT_TRUE(answer->Has("content-length: 0")) << outside;
        EXPECT_EQ(answer->body, "") << outside;
    }
}

TEST_F(WebDispatcherTest, BodyOfUnknownLengthIsChunked) {
    Dispatcher.Start();
    const auto big = Get("/svc/big");
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->Has("transfer-encoding: chunked"));
    EXPECT_EQ(big->body, std::string(40000, 'b'));
}

// HEAD and GET are pipelined on one connection. If HEAD carried a body, the GET's status line
// would be read from inside it.
TEST_F(WebDispatcherTest, HeadGetsHeadersOnlyAndTheConnectionStaysUsable) {
    Dispatcher.Start();
    RawHttpClient client(Dispatcher.Port());
    client.Send(
        "HEAD /svc/hello HTTP/1.1\r\nHost: localhost\r\n\r\n"
        "GET /svc/hello HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const auto head = client.Read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status(), 200);
    EXPECT_TRUE(head->Has("content-length: 5"));
    const auto get = client.Read();
    ASSERT_TRUE(get) << "a body sent for HEAD would have shifted this answer";
    EXPECT_EQ(get->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(get->body, "hello");
}

// A throw before any output becomes 500 with a text body naming the exception class and its
// message.
TEST_F(WebDispatcherTest, FailuresBecome500OrACutConnection) {
    Dispatcher.Start();
    const auto boom = Get("/svc/boom");
    ASSERT_TRUE(boom);
    EXPECT_EQ(boom->Status(), 500);
    EXPECT_TRUE(boom->Has("content-type: text/plain"));
    EXPECT_EQ(boom->body, "Exception Class: EHandlerFailure \r\nMessage: it broke");

    // A pipelined second request: if the cut connection were kept, its answer would follow
    // the unfinished chunked body and be read as part of it.
    RawHttpClient client(Dispatcher.Port());
    client.Send(
        "GET /svc/partial HTTP/1.1\r\nHost: localhost\r\n\r\n"
        "GET /svc/hello HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::optional<TestSupport::RawResponse> cut;
    EXPECT_NO_THROW(cut = client.Read());
    // The read must end without a response and without throwing, because the server closes the
    // connection mid-body.
    EXPECT_FALSE(cut) << "a body cut by a failure must end with the connection";

    const auto after = Get("/svc/hello");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "hello") << "the server keeps serving";
}

// Detaching the only server leaves no URL prefix, so `Start` throws and the dispatcher stays
// inactive. Reattaching the server lets the next `Start` succeed.
TEST_F(WebDispatcherTest, StartWithoutServersFailsAndLeavesItStopped) {
    Server.SetDispatcher(nullptr);
    try {
        Dispatcher.Start();
        FAIL() << "started without any module";
    } catch (const Web::EHttpSysSessionException& e) {
        EXPECT_EQ(e.Message(), "You must specify a least one prefix in UrlPrefixes property.");
    }
    EXPECT_FALSE(Dispatcher.Active());

    Server.SetDispatcher(&Dispatcher);
    Dispatcher.Start();
    EXPECT_TRUE(Dispatcher.Active());
}

// The base URL is read at each `Start`: after the move, "/moved/" answers and "/svc/" is 404. Each
// `Start` and `Stop` fires its callback once, giving 3 and 2.
TEST_F(WebDispatcherTest, RestartsWithTheSettingsOfTheMoment) {
    int starts = 0, stops = 0;
    Dispatcher.SetOnStart([&](Web::TWebHttpSysDispatcher&) { ++starts; });
    Dispatcher.SetOnStop([&](Web::TWebHttpSysDispatcher&) { ++stops; });

    Dispatcher.Start();
    ASSERT_EQ(Get("/svc/hello")->Status(), 200);
    Dispatcher.Stop();
    EXPECT_FALSE(Dispatcher.Active());

    Server.SetBaseUrl("http://localhost:2001/moved/");
    Dispatcher.Start();
    EXPECT_TRUE(Dispatcher.Active());
    EXPECT_EQ(Get("/moved/hello")->body, "hello");
    EXPECT_EQ(Get("/svc/hello")->Status(), 404);
    Dispatcher.Stop();
    Dispatcher.Start();
    EXPECT_EQ(Get("/moved/hello")->body, "hello");
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(stops, 2);
}

// `Stop` must wait for the 800 ms handler. `SlowFinished` is already true when it returns, and the
// client still receives "late".
TEST_F(WebDispatcherTest, StopLetsARunningRequestFinish) {
    Dispatcher.Start();
    RawHttpClient client(Dispatcher.Port());
    client.Send("GET /svc/slow HTTP/1.1\r\nHost: localhost\r\n\r\n");
    Server.SlowStarted.get_future().wait();

    Dispatcher.Stop();
    EXPECT_TRUE(Server.SlowFinished) << "Stop returned while the request still ran";
    EXPECT_FALSE(Dispatcher.Active());
    const auto answer = client.Read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "late");
}

TEST_F(WebDispatcherTest, RequestOutlivingStopKeepsItsModuleThroughTheNextStart) {
    // A 50 ms stop timeout makes `Stop` give up on the held request while it is still blocked.
    Dispatcher.HttpSys().ThreadPool().SetStopTimeout(50);
    Dispatcher.Start();
    RawHttpClient held(Dispatcher.Port());
    held.Send("GET /svc/held HTTP/1.1\r\nHost: localhost\r\n\r\n");
    Server.HeldStarted.get_future().wait();

    Dispatcher.Stop();   // gives up on the held request after 50 ms
    Dispatcher.Start();  // builds a new module in place of the one the request runs in
    EXPECT_EQ(Get("/svc/hello")->body, "hello");
    Server.ReleaseHeld.set_value();
    // The held request saw 0 freed modules, so its module lived on through the `Stop` and the new
    // `Start`.
    EXPECT_EQ(Server.HeldSawFreed.get_future().get(), 0) << "the module was freed under a running request";
    // Once the late request has ended, its module goes.
    for (int i = 0; i < 200 && Server.ModulesFreed == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly one module is freed: the old one. The module built by the second `Start` is still in
    // use.
    EXPECT_EQ(Server.ModulesFreed, 1);
}

}  // namespace
