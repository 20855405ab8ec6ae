/*
 * Tests the web components that build request modules. A server component makes one module per
 * build through its CreateWebModule hook and wraps it with middleware from an ordered, owning
 * list. A dispatcher component fills an HTTP dispatcher with those modules when it is activated.
 * TMemoryDispatcher does this activation into an in-memory THttpDispatcher, so requests run
 * through TMemoryContext without a socket. The tests cover middleware order, failures while
 * building, the module-create event, servers and dispatchers unlinking when either is freed, and
 * list ownership.
 */
#include <gtest/gtest.h>

#include "Base.Exceptions.h"
#include "Web.Comp.Server.h"
#include "unit/web/MemoryTransport.h"

using Web::THttpDispatcher;
using Web::THttpServerContext;
using Web::THttpServerProc;
using Web::TWebMiddleware;
using Web::TWebServer;
using WebTest::TMemoryContext;

namespace {

// The exception TTagComponent throws, so the tests can tell its failure apart from any other.
QM_DECLARE_EXCEPTION(EProbeConfig, Base::Exception);

// Adds its tag to the "x-trace" response header on the way in.
class TTagMiddleware : public Web::THttpServerMiddleware {
public:
    explicit TTagMiddleware(std::string tag) : FTag(std::move(tag)) {}

protected:
    // AddValue adds to the header rather than replacing it, so several tags collect in the order
    // their middleware ran, read back as "compress,log".
    void ProcessRequest(THttpServerContext& context, const THttpServerProc& next) override {
        context.Response().Headers().AddValue("x-trace", FTag);
        next(context);
    }

private:
    std::string FTag;
};

// A middleware component; records its destruction in `freed`. An empty tag makes it give
// no middleware, and "fail" makes creating one fail.
class TTagComponent : public TWebMiddleware {
public:
    TTagComponent(std::string tag, std::string* freed = nullptr) : FTag(std::move(tag)), FFreed(freed) {}
    ~TTagComponent() override {
        if (FFreed) {
            *FFreed += FTag;
        }
    }

protected:
    // The component built with "" gives no middleware, so it leaves no trace in the header even
    // though it is in the list.
    std::shared_ptr<Web::IHttpServerMiddleware> CreateMiddlewareInterface() override {
        if (FTag == "fail") {
            throw EProbeConfig("bad setting");
        }
        return FTag.empty() ? nullptr : std::make_shared<TTagMiddleware>(FTag);
    }

private:
    std::string FTag;
    std::string* FFreed;
};

class TEchoModule : public Web::THttpServerModule {
public:
    // FAlive counts live modules, up on construction and down on destruction, so a test can see
    // whether an earlier or half-built module was freed.
    TEchoModule(const std::string& baseUrl, int* alive) : THttpServerModule(baseUrl), FAlive(alive) { ++*FAlive; }
    ~TEchoModule() override { --*FAlive; }

protected:
    void ProcessRequest(THttpServerContext& context) override { context.Response().SetStatusCode(200); }

private:
    int* FAlive;
};

class TEchoServer : public TWebServer {
public:
    int ModulesAlive = 0;

protected:
    // Each call builds a fresh module at the current BaseUrl, so a base URL changed while stopped
    // shows up at the next start.
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override {
        return std::make_unique<TEchoModule>(BaseUrl(), &ModulesAlive);
    }
};

// A dispatcher component that serves from memory: activation builds the modules exactly
// as a listening dispatcher does, without a socket.
class TMemoryDispatcher : public Web::TWebDispatcher {
public:
    THttpDispatcher Http;
    // Deactivating here runs this class's DoDeactivate while the derived object still exists.
    ~TMemoryDispatcher() override { SetActive(false); }

    // Gives the status and the x-trace header as one string, e.g. "200 compress,log"; with no
    // header the text ends in a blank, as in "404 ".
    std::string Request(const std::string& uri) {
        TMemoryContext context("GET", uri);
        Http.DispatchRequest(context);
        return std::to_string(context.Response().StatusCode()) + " " + context.Response().Headers().Get("x-trace");
    }

protected:
    // ClearModules comes first so a second start replaces the first start's modules instead of
    // adding to them.
    void DoActivate() override {
        Http.ClearModules();
        AddModules(Http);
        FActive = true;
    }
    void DoDeactivate() override { FActive = false; }
    bool GetIsActive() const override { return FActive; }

private:
    bool FActive = false;
};

TEST(WebComponents, StartBuildsModulesWithMiddlewareInListOrder) {
    TMemoryDispatcher dispatcher;
    TEchoServer server;
    server.SetBaseUrl("http://localhost:2001/replicate/");
    server.SetDispatcher(&dispatcher);
    server.MiddlewareList().Add(std::make_unique<TTagComponent>("compress"));
    server.MiddlewareList().Add(std::make_unique<TTagComponent>(""));
    TWebMiddleware& logging = server.MiddlewareList().Add(std::make_unique<TTagComponent>("log"));
    int modulesAdded = 0;
    dispatcher.SetAfterModulesAdded([&](Web::TWebDispatcher&, THttpDispatcher& http) {
        modulesAdded = static_cast<int>(http.ModulesInfo()->size());
    });

    dispatcher.Start();
    EXPECT_TRUE(dispatcher.Active());
    // One server gives one module, however many middleware components it has.
    EXPECT_EQ(modulesAdded, 1);
    EXPECT_EQ(dispatcher.Request("http://h/replicate/x"), "200 compress,log");
    EXPECT_EQ(dispatcher.Request("http://h/other"), "404 ");

    // Settings changed while stopped take effect at the next start, on fresh modules.
    dispatcher.Stop();
    EXPECT_FALSE(dispatcher.Active());
    server.SetBaseUrl("http://localhost:2001/other");
    // An index below zero moves log to the front, so the next request reads "log,compress".
    server.MiddlewareList().SetMiddlewareIndex(logging, -5);
    dispatcher.Start();
    EXPECT_EQ(dispatcher.Request("http://h/other"), "200 log,compress");
    EXPECT_EQ(server.ModulesAlive, 1) << "the previous start's module was freed";
}

TEST(WebComponents, FailedModuleCreationIsReportedAndLeavesNothing) {
    TEchoServer server;
    server.MiddlewareList().Add(std::make_unique<TTagComponent>("fail"));
    // Building the middleware throws inside module creation, and ModulesAlive staying 0 shows the
    // module already made was freed.
    EXPECT_THROW(server.CreateModule(), EProbeConfig);
    EXPECT_EQ(server.ModulesAlive, 0);

    TMemoryDispatcher dispatcher;
    server.SetDispatcher(&dispatcher);
    // Start passes the same exception on and leaves the dispatcher inactive.
    EXPECT_THROW(dispatcher.Start(), EProbeConfig);
    EXPECT_FALSE(dispatcher.Active());
}

TEST(WebComponents, ModuleCreateEventSeesTheFinishedModule) {
    TEchoServer server;
    server.SetBaseUrl("http://h/a/b");
    server.MiddlewareList().Add(std::make_unique<TTagComponent>("m"));
    std::string seen;
    server.SetOnModuleCreate([&](TWebServer& sender, Web::THttpServerModule& module) {
        seen = sender.BaseUrl() + " " + module.BaseUri().OriginalPath();
    });
    server.CreateModule();
    // OriginalPath keeps the path as given, "/a/b", with no slash added at the end.
    EXPECT_EQ(seen, "http://h/a/b /a/b");
}

TEST(WebComponents, ServerAndDispatcherForgetEachOtherWhenFreed) {
    TEchoServer server;
    {
        TMemoryDispatcher first;
        TMemoryDispatcher second;
        server.SetDispatcher(&first);
        EXPECT_EQ(first.GetServerCount(), 1);
        server.SetDispatcher(&second);
        // A server has at most one dispatcher: attaching it to second takes it out of first's
        // list.
        EXPECT_EQ(first.GetServerCount(), 0);
        EXPECT_EQ(&second.GetServer(0), &server);
    }
    // Freeing a dispatcher clears its servers' link to it; below, freeing a server takes it out of
    // its dispatcher, so the later start has no modules and answers 404.
    EXPECT_EQ(server.Dispatcher(), nullptr);

    TMemoryDispatcher dispatcher;
    {
        TEchoServer shortLived;
        shortLived.SetDispatcher(&dispatcher);
        EXPECT_EQ(dispatcher.GetServerCount(), 1);
    }
    EXPECT_EQ(dispatcher.GetServerCount(), 0);
    dispatcher.Start();
    EXPECT_EQ(dispatcher.Request("http://h/"), "404 ");
}

TEST(WebMiddlewareList, OwnsOrdersAndFreesLastFirst) {
    std::string freed;
    {
        TEchoServer server;
        Web::TWebMiddlewareList& list = server.MiddlewareList();
        TWebMiddleware& a = list.Add(std::make_unique<TTagComponent>("a", &freed));
        TWebMiddleware& b = list.Add(std::make_unique<TTagComponent>("b", &freed));
        TWebMiddleware& c = list.Add(std::make_unique<TTagComponent>("c", &freed));
        EXPECT_EQ(a.Server(), &server);
        EXPECT_EQ(a.DisplayName(), "TTagComponent");

        // An index past the end places the item last, so a moves from 0 to 2.
        list.SetMiddlewareIndex(a, 99);
        EXPECT_EQ(list.IndexOf(a), 2);
        list.SetMiddlewareIndex(c, 0);
        EXPECT_EQ(&list.Items(0), &c);
        EXPECT_EQ(&list.Items(1), &b);

        // Remove hands ownership back and clears the Server link; a second Remove finds nothing
        // and gives nullptr.
        std::unique_ptr<TWebMiddleware> taken = list.Remove(b);
        EXPECT_EQ(taken->Server(), nullptr);
        EXPECT_EQ(list.IndexOf(b), -1);
        EXPECT_EQ(list.Remove(b), nullptr);
        taken.reset();
        EXPECT_EQ(freed, "b");
    }
    // After the moves the list holds c then a, so freeing last first appends "a" then "c" to the
    // "b" already freed.
    EXPECT_EQ(freed, "bac") << "the list frees its middleware last first";
}

}  // namespace
