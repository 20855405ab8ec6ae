/*
 * Tests THttpDispatcher routing and error handling, with TMemoryContext standing in for a
 * connection and recording what reaches the wire. TProbeModule writes its name into the x-module
 * header, so Dispatch can report which module answered, or the status code when none did.
 * TTraceMiddleware appends its name to a shared trace on the way in and out, which shows how
 * middleware nests around the module. The tests cover longest base-path matching, the root
 * fallback, the default 404 and 400 answers, middleware order and early stops, and how an
 * exception becomes either a 500 or a cut-off stream, depending on whether output had already
 * started.
 */
#include <gtest/gtest.h>

#include "Base.Exceptions.h"
#include "Web.HttpServer.Dispatcher.h"
#include "unit/web/MemoryTransport.h"

using Web::THttpDispatcher;
using Web::THttpServerContext;
using Web::THttpServerProc;
using WebTest::TMemoryContext;

namespace {

// Handlers throw this exception; its class name has to appear as "EProbeFailure" in both the 500
// body and the log line.
QM_DECLARE_EXCEPTION(EProbeFailure, Base::Exception);

// A module that names itself in a response header and then runs an optional handler.
class TProbeModule : public Web::THttpServerModule {
public:
    TProbeModule(const std::string& baseUrl, std::string name,
                 std::function<void(THttpServerContext&)> handler = nullptr)
        : THttpServerModule(baseUrl), FName(std::move(name)), FHandler(std::move(handler)) {}

protected:
    // The header is set before the handler runs, so it reaches the wire when the handler sets no
    // status, as the 400 case shows.
    void ProcessRequest(THttpServerContext& context) override {
        context.Response().Headers().SetValue("x-module", FName);
        if (FHandler) {
            FHandler(context);
        }
    }

private:
    std::string FName;
    std::function<void(THttpServerContext&)> FHandler;
};

// Records its name on the way in and out, or stops the request when told to.
class TTraceMiddleware : public Web::THttpServerMiddleware {
public:
    TTraceMiddleware(std::string name, std::string& trace, bool stop = false)
        : FName(std::move(name)), FTrace(trace), FStop(stop) {}

protected:
    // A stopping middleware never calls next, so the inner middleware and the module never run and
    // no "<name" is written for it, while the outer ones still close, giving "A>Stop><A".
    void ProcessRequest(THttpServerContext& context, const THttpServerProc& next) override {
        FTrace += FName + ">";
        if (FStop) {
            context.Response().SetStatusCode(401);
            return;
        }
        next(context);
        FTrace += "<" + FName;
    }

private:
    std::string FName;
    std::string& FTrace;
    bool FStop;
};

// Keeps each logged message so a test can compare the exact line written for an exception.
struct TCollectingLog : Web::ILogEngine {
    std::vector<std::string> Lines;
    void Log(const std::string& message) override { Lines.push_back(message); }
};

// Every dispatched request has to end with the response closed. The result is the answering
// module's name, or else the status, such as "404" for an unmatched URI.
std::string Dispatch(THttpDispatcher& dispatcher, const std::string& uri, std::string* wire = nullptr) {
    TMemoryContext context("GET", uri);
    dispatcher.DispatchRequest(context);
    EXPECT_TRUE(context.Response().Closed()) << uri;
    if (wire) {
        *wire = context.Memory().Wire;
    }
    const std::string module = context.Response().Headers().Get("x-module");
    return module.empty() ? std::to_string(context.Response().StatusCode()) : module;
}

TEST(Dispatcher, PicksTheLongestMatchingBasePath) {
    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://localhost:2001/replicate/", "rest"));
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://other:1/a", "a"));
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://x/a/b/", "ab"));
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://y/a/", "second a"));

    // Matching goes by whole path segments, not by string prefix, so "/replicat" and
    // "/replicatex/" both miss the "/replicate/" module.
    const std::pair<std::string, std::string> cases[] = {
        {"http://localhost:2001/replicate/", "rest"},
        {"http://localhost:2001/replicate", "rest"},
        {"http://localhost:2001/REPLICATE/correction?Id=5", "rest"},
        {"http://elsewhere:9/Replicate//TRX_DEP/", "rest"},  // host and port play no part
        {"http://localhost:2001/replicat", "404"},
        {"http://localhost:2001/replicatex/", "404"},
        {"http://localhost:2001/", "404"},
        {"http://h/a/b/c", "ab"},
        {"http://h/A/B", "ab"},
        {"http://h/a/c", "a"},  // among equally long matches the first registered wins
        {"http://h/a", "a"},
        {"http://h/%61/b", "ab"},  // segments are compared decoded
    };
    for (const auto& [uri, expected] : cases) {
        EXPECT_EQ(Dispatch(dispatcher, uri), expected) << uri;
    }
}

TEST(Dispatcher, RootModuleAnswersWhatNothingElseMatches) {
    // Both registration orders are run, so the root module must act as the fallback whether it was
    // added first or last.
    for (const bool rootFirst : {true, false}) {
        THttpDispatcher dispatcher;
        auto root = std::make_unique<TProbeModule>("http://localhost:2001/", "root");
        auto a = std::make_unique<TProbeModule>("http://localhost:2001/a/", "a");
        if (rootFirst) {
            dispatcher.AddModule(std::move(root));
            dispatcher.AddModule(std::move(a));
        } else {
            dispatcher.AddModule(std::move(a));
            dispatcher.AddModule(std::move(root));
        }
        EXPECT_EQ(Dispatch(dispatcher, "http://h/a/x"), "a");
        EXPECT_EQ(Dispatch(dispatcher, "http://h/b"), "root");
        EXPECT_EQ(Dispatch(dispatcher, "http://h/"), "root");
    }
}

TEST(Dispatcher, UnmatchedAndUnansweredRequests) {
    THttpDispatcher empty;
    std::string wire;
    Dispatch(empty, "http://h/x", &wire);
    // With no modules the dispatcher writes a 404 with an empty body itself.
    EXPECT_EQ(wire, "HTTP/1.1 404 Not Found\r\ncontent-length:0\r\n\r\n");

    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://h/silent", "silent"));
    Dispatch(dispatcher, "http://h/silent", &wire);
    EXPECT_EQ(wire, "HTTP/1.1 400 Bad Request\r\nx-module:silent\r\ncontent-length:0\r\n\r\n")
        << "a module that sets no status leaves the dispatcher's 400";
}

TEST(Dispatcher, MiddlewareRunsFirstAddedOutermost) {
    std::string trace;
    auto module = std::make_unique<TProbeModule>("http://h/m", "m", [&](THttpServerContext& context) {
        trace += "M";
        context.Response().SetStatusCode(200);
    });
    // A is added first, so it is outermost: it enters before B and leaves after it.
    module->AddMiddleware(std::make_shared<TTraceMiddleware>("A", trace));
    module->AddMiddleware(std::make_shared<TTraceMiddleware>("B", trace));
    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::move(module));

    EXPECT_EQ(Dispatch(dispatcher, "http://h/m"), "m");
    EXPECT_EQ(trace, "A>B>M<B<A");
    trace.clear();
    Dispatch(dispatcher, "http://h/m");
    EXPECT_EQ(trace, "A>B>M<B<A") << "the chain serves every request";
}

TEST(Dispatcher, MiddlewareThatDoesNotCallNextEndsTheRequest) {
    std::string trace;
    auto module = std::make_unique<TProbeModule>("http://h/m", "m", [&](THttpServerContext&) { trace += "M"; });
    module->AddMiddleware(std::make_shared<TTraceMiddleware>("A", trace));
    module->AddMiddleware(std::make_shared<TTraceMiddleware>("Stop", trace, true));
    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::move(module));

    std::string wire;
    Dispatch(dispatcher, "http://h/m", &wire);
    EXPECT_EQ(trace, "A>Stop><A");
    EXPECT_EQ(wire, "HTTP/1.1 401 Unauthorized\r\ncontent-length:0\r\n\r\n");
}

TEST(Dispatcher, ExceptionBeforeOutputBecomesPlainText500) {
    struct Case {
        std::function<void()> raise;
        std::string className, message;
    };
    const Case cases[] = {
        {[] { throw EProbeFailure("boom 100%s"); }, "EProbeFailure", "boom 100%s"},
        {[] { throw std::out_of_range("index 7"); }, "out_of_range", "index 7"},
    };
    for (const Case& c : cases) {
        THttpDispatcher dispatcher;
        const auto log = std::make_shared<TCollectingLog>();
        dispatcher.SetLogEngine(log);
        dispatcher.AddModule(std::make_unique<TProbeModule>("http://h/", "m", [&](THttpServerContext& context) {
            context.Response().SetStatusCode(201);
            context.Response().Headers().SetValue("x-before", "dropped");
            // The declared length of 1000 must not survive: the 500 replaces status, headers and
            // length with those of its own plain-text body.
            context.Response().SetContentLength(1000);
            c.raise();
        }));
        std::string wire;
        Dispatch(dispatcher, "http://h/x", &wire);
        const std::string body = "Exception Class: " + c.className + " \r\nMessage: " + c.message;
        EXPECT_EQ(wire,
                  "HTTP/1.1 500 Internal Server Error\r\ncontent-type:text/plain\r\n"
                  "content-length:" +
                      std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(log->Lines,
                  std::vector<std::string>{"Exception on process requesting. " + c.className + ": " + c.message});
    }
}

TEST(Dispatcher, ExceptionAfterStreamingCutsTheResponseWithout500) {
    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://h/", "m", [](THttpServerContext& context) {
        context.Response().SetStatusCode(200);
        // A minimum chunk of 4 is smaller than the 7 bytes of "partial", so that chunk and the 200
        // headers are sent before the throw and a 500 can no longer replace them. The 7 in the
        // expected tail is the chunk-size line.
        context.Response().SetMinChunkSize(4);
        context.Response().Content().WriteBuffer("partial");
        throw EProbeFailure("late");
    }));
    TMemoryContext context("GET", "http://h/x");
    dispatcher.DispatchRequest(context);
    const std::string& wire = context.Memory().Wire;
    EXPECT_TRUE(wire.starts_with("HTTP/1.1 200 OK\r\n")) << wire;
    EXPECT_TRUE(wire.ends_with("7\r\npartial\r\n")) << "no last chunk after a failure: " << wire;
    EXPECT_FALSE(context.Response().KeepAlive()) << "the connection must not be reused";
    EXPECT_EQ(context.Memory().Finishes, 1);
    EXPECT_TRUE(context.Response().Closed());
}

TEST(Dispatcher, TransportFailureNeverEscapes) {
    THttpDispatcher dispatcher;
    dispatcher.AddModule(std::make_unique<TProbeModule>("http://h/", "m"));
    TMemoryContext context("GET", "http://h/");
    // Makes the transport fail while the headers are sent; DispatchRequest must absorb that
    // failure itself.
    context.Memory().FailHeaderSend = true;
    EXPECT_NO_THROW(dispatcher.DispatchRequest(context));
}

TEST(Module, RelativeSegmentsFollowTheBasePath) {
    // The base path is stripped and empty segments are dropped, so "//" gives no "" entry and the
    // root path gives none at all.
    const TProbeModule module("http://localhost:2001/replicate/", "m");
    EXPECT_EQ(module.GetRelativeSegments(Web::TUri("/replicate/TRX_DEP(5)//Name/")),
              (std::vector<std::string>{"TRX_DEP(5)", "Name"}));
    EXPECT_TRUE(module.GetRelativeSegments(Web::TUri("/")).empty());
}

}  // namespace
