// One request's handler without a socket: its "rest-*" settings, media types, operation
// context and the objects it frees.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "EntitiesUnit.h"
#include "Rest.Exceptions.h"
#include "Rest.Server.RequestHandler.h"
#include "unit/web/MemoryTransport.h"

using namespace Rest;

namespace {

// Stands in for the database: these tests hand out a connection but never use it.
struct TUnusedConnection : Orm::IDBConnection {
    // Every member that would open or use the database throws through Fail, so a test that reaches
    // the database fails with a clear message instead of passing quietly.
    void Connect() override { Fail(); }
    void Disconnect() override {}
    bool IsConnected() override { return false; }
    std::shared_ptr<Orm::IDBStatement> CreateStatement() override { Fail(); }
    std::shared_ptr<Orm::IDBTransaction> BeginTransaction() override { Fail(); }
    // Answers without touching the database, unlike the members above that call Fail.
    std::string SqlDialect() override { return "Firebird"; }
    // Being [[noreturn]] is what lets CreateStatement and BeginTransaction end in Fail() without
    // any return statement.
    [[noreturn]] static void Fail() { throw std::logic_error("this test does not reach the database"); }
};

// Hands out a fresh unused connection on every call and counts the calls in Taken, so a test can
// check how many connections one request asked for.
struct TCountingPool : Orm::IDBConnectionPool {
    int Taken = 0;
    std::shared_ptr<Orm::IDBConnection> GetConnection() override {
        ++Taken;
        return std::make_shared<TUnusedConnection>();
    }
};

// Counts its own destruction, to see what the end of a request frees.
struct TTracked : Base::TObject {
    // The counter is held by reference, so it must outlive every TTracked; each test keeps it in
    // its own frame around the request.
    explicit TTracked(int& freed) : Freed(freed) {}
    ~TTracked() override { ++Freed; }
    int& Freed;
};

// A handler whose service document is whatever the test does inside the request.
class TScriptedHandler : public TRestRequestHandler {
public:
    using TRestRequestHandler::TRestRequestHandler;
    // An empty std::function throws std::bad_function_call when it is called, so Script must be
    // set before the service document is written; RunScript sets it before ProcessRequest.
    std::function<void(TRestRequestHandler&)> Script;

protected:
    // FContext's URL is the module's base URL with no path, which resolves to the service
    // document, so ProcessRequest lands here and runs the test's code inside a real request.
    void WriteServiceDocument() override { Script(*this); }
};

class RequestHandlerTest : public testing::Test {
protected:
    // FPool is declared before FModule so that it is already built when FModule's initializer
    // takes a share of it; the tests then read FPool->Taken directly.
    std::shared_ptr<TCountingPool> FPool = std::make_shared<TCountingPool>();
    TRestServerModule FModule{"http://localhost:2001/replicate/", nullptr, FPool};
    WebTest::TMemoryContext FContext{"GET", "http://localhost:2001/replicate/"};

    // Headers are set on the shared FContext, so they stay set for every later Handler or
    // RunScript call in the same test.
    std::unique_ptr<TScriptedHandler> Handler(std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
        for (const auto& [name, value] : headers) FContext.Request().Headers().SetValue(name, value);
        return std::make_unique<TScriptedHandler>(FModule, FContext);
    }

    // ProcessRequest runs the whole request, and its result is read afterwards from FContext's
    // response and from the pool.
    void RunScript(std::function<void(TRestRequestHandler&)> script) {
        auto handler = Handler();
        handler->Script = std::move(script);
        handler->ProcessRequest();
    }
};

}  // namespace

TEST_F(RequestHandlerTest, ModuleStartsWithItsOwnDefaults) {
    // A module that has not been configured permits everything on every entity set.
    EXPECT_EQ(FModule.EntitySetPermissions("TRX_DEP"), TEntitySetPermissions::All());
    EXPECT_EQ(FModule.Settings().PutMode, TRestPutMode::Merge);
    EXPECT_EQ(FModule.Settings().PostMode, TRestPostMode::Save);
    EXPECT_EQ(FModule.Settings().FlushMode, TRestFlushMode::All);
    EXPECT_EQ(FModule.Settings().UnknownMemberHandling, Base::TUnknownMemberHandling::Error);
    EXPECT_EQ(FModule.Settings().SerializeInstanceRef, Base::TInstanceRefSerialization::Always);
    EXPECT_EQ(FModule.Settings().SerializeInstanceType, Base::TInstanceTypeSerialization::Always);
    // "*" sets the fallback for names that have no entry. Entity set names match without regard to
    // case, so "TRX_DEP" replaces the "Trx_Dep" entry, "trx_dep" then finds only Get, and "Other"
    // falls back to the empty "*" set.
    FModule.SetEntitySetPermissions("*", {});
    FModule.SetEntitySetPermissions("Trx_Dep", {TEntitySetPermission::List});
    FModule.SetEntitySetPermissions("TRX_DEP", {TEntitySetPermission::Get});
    EXPECT_EQ(FModule.EntitySetPermissions("trx_dep"), TEntitySetPermissions{TEntitySetPermission::Get});
    EXPECT_EQ(FModule.EntitySetPermissions("Other"), TEntitySetPermissions{});
}

TEST_F(RequestHandlerTest, RestHeadersChooseTheSettingsOfOneRequest) {
    struct TCase {
        const char* Header;
        const char* Value;
        std::function<int(TRestRequestHandler&)> Read;
        std::optional<int> Expected;  // none: refused with 400
    };
    auto put = [](TRestRequestHandler& h) { return static_cast<int>(h.GetPutMode()); };
    auto post = [](TRestRequestHandler& h) { return static_cast<int>(h.GetPostMode()); };
    auto flush = [](TRestRequestHandler& h) { return static_cast<int>(h.GetFlushMode()); };
    auto ref = [](TRestRequestHandler& h) { return static_cast<int>(h.GetSerializeInstanceRef()); };
    auto type = [](TRestRequestHandler& h) { return static_cast<int>(h.GetSerializeInstanceType()); };
    auto proxy = [](TRestRequestHandler& h) { return h.GetProxyLoadDepth(); };
    auto proxyList = [](TRestRequestHandler& h) { return h.GetProxyListLoadDepth(); };
    // The values show the rules: case is ignored ("UPDATE", "merge", "ifneeded"), a space is not
    // ("if needed"), an empty value is refused, negative depths are accepted, and a number too
    // large for int ("99999999999") is refused like "three" or "1.5".
    const std::vector<TCase> cases = {
        {"rest-put-mode", "UPDATE", put, static_cast<int>(TRestPutMode::Update)},
        {"rest-put-mode", "merge", put, static_cast<int>(TRestPutMode::Merge)},
        {"rest-put-mode", "upsert", put, {}},
        {"rest-post-mode", "Replicate", post, static_cast<int>(TRestPostMode::Replicate)},
        {"rest-post-mode", "", post, {}},
        {"rest-flush-mode", "single", flush, static_cast<int>(TRestFlushMode::Single)},
        {"rest-flush-mode", "sometimes", flush, {}},
        {"rest-serialize-instance-ref", "IfRecursive", ref,
         static_cast<int>(Base::TInstanceRefSerialization::IfRecursive)},
        {"rest-serialize-instance-ref", "never", ref, {}},
        {"rest-serialize-instance-type", "ifneeded", type,
         static_cast<int>(Base::TInstanceTypeSerialization::IfNeeded)},
        {"rest-serialize-instance-type", "if needed", type, {}},
        {"rest-proxy-load-depth", "3", proxy, 3},
        {"rest-proxy-load-depth", "-2", proxy, -2},
        {"rest-proxy-load-depth", "three", proxy, {}},
        {"rest-proxy-load-depth", "99999999999", proxy, {}},
        {"rest-proxy-list-load-depth", "7", proxyList, 7},
        {"rest-proxy-list-load-depth", "1.5", proxyList, {}},
    };
    // Each case builds its own context and handler, so no header from one case leaks into the next
    // the way it would through FContext.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Header) + ": " + c.Value);
        WebTest::TMemoryContext context;
        context.Request().Headers().SetValue(c.Header, c.Value);
        // The handler is built outside the try block, so a bad value must be refused when its
        // getter is called; a throw from the constructor would end the test as an error.
        TRestRequestHandler handler(FModule, context);
        if (c.Expected) {
            EXPECT_EQ(c.Read(handler), *c.Expected);
            continue;
        }
        try {
            c.Read(handler);
            // Reached only if the getter returned a value for a header the table marks as refused.
            ADD_FAILURE() << "accepted";
        } catch (const ERestHttpInvalidHeaderValue& e) {
            EXPECT_EQ(e.StatusCode(), 400);
            EXPECT_EQ(e.Message(), Base::Format("Invalid value \"%s\" for request header \"%s\"", {c.Value, c.Header}));
        }
    }
}

// Without any rest-* header, each getter returns the module's own setting.
TEST_F(RequestHandlerTest, WithoutHeadersTheModuleDecides) {
    FModule.Settings().PostMode = TRestPostMode::Replicate;
    FModule.Settings().ProxyListLoadDepth = 4;
    FModule.Settings().DefaultExpandLevel = 2;
    auto handler = Handler();
    EXPECT_EQ(handler->GetPostMode(), TRestPostMode::Replicate);
    EXPECT_EQ(handler->GetProxyListLoadDepth(), 4);
    EXPECT_EQ(handler->GetExpandLevel(), 2);
}

// Trace on the shared FContext: "5" is used; "Rest-ExpandLevel" is a separate header name and its
// "3" wins; "many" is passed over, so the earlier "5" still decides; "all" then replaces that "5",
// so neither header holds a number and the module's 2 applies.
TEST_F(RequestHandlerTest, ExpandLevelPassesOverHeadersThatAreNoNumber) {
    FModule.Settings().DefaultExpandLevel = 2;
    EXPECT_EQ(Handler({{"rest-expand-level", "5"}})->GetExpandLevel(), 5);
    EXPECT_EQ(Handler({{"Rest-ExpandLevel", "3"}})->GetExpandLevel(), 3);
    EXPECT_EQ(Handler({{"Rest-ExpandLevel", "many"}})->GetExpandLevel(), 5);
    EXPECT_EQ(Handler({{"rest-expand-level", "all"}})->GetExpandLevel(), 2);
}

TEST_F(RequestHandlerTest, AcceptHeaderDecidesWhatBodiesMayBeWritten) {
    struct TCase {
        const char* Accept;  // nullptr: no header
        bool Json;
        bool Text;
    };
    const std::vector<TCase> cases = {
        {nullptr, true, true},
        {"*/*", true, true},
        {"application/json;q=0.9", true, false},
        {" Application/JSON ; charset=utf-8", true, false},
        {"text/html", false, false},
        {"text/html, application/*;q=0.1", true, false},
        {"text/*", false, true},
        {"text/plain", false, true},
        {"", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Accept != nullptr ? c.Accept : "(none)");
        WebTest::TMemoryContext context;
        if (c.Accept != nullptr) context.Request().Headers().SetValue("accept", c.Accept);
        TRestRequestHandler handler(FModule, context);
        // Returns false only for a 415 refusal; any other exception propagates out of the test and
        // fails it.
        auto accepted = [](const std::function<void()>& check) {
            try {
                check();
                return true;
            } catch (const ERestHttpUnsupportedMediaType& e) {
                EXPECT_EQ(e.StatusCode(), 415);
                return false;
            }
        };
        EXPECT_EQ(accepted([&] { handler.CheckAcceptJson("application/json"); }), c.Json);
        EXPECT_EQ(accepted([&] { handler.CheckAcceptText("text/plain"); }), c.Text);
    }
}

TEST_F(RequestHandlerTest, RequestBodyMustBeJsonWhenItSaysWhatItIs) {
    // An empty content type is accepted, and case and a charset parameter do not matter.
    for (const char* contentType : {"", "application/json", "Application/Json; charset=UTF-8"}) {
        EXPECT_NO_THROW(Handler({{"content-type", contentType}})->CheckRequestContentType("application/json"));
    }
    try {
        Handler({{"content-type", "text/xml; charset=utf-8"}})->CheckRequestContentType("application/json");
        ADD_FAILURE() << "accepted";
    } catch (const ERestHttpUnsupportedMediaType& e) {
        // The message names the media type without its parameters: "text/xml; charset=utf-8" is
        // reported as "text/xml".
        EXPECT_EQ(e.Message(), "Unsupported media type: text/xml");
    }
}

// The host and port come from the request that arrived, not from the module's localhost:2001 base
// URL.
TEST_F(RequestHandlerTest, AbsoluteUrlUsesTheHostTheRequestCameTo) {
    WebTest::TMemoryContext context("GET", "http://gateway.example:8080/replicate/TRX_DEP");
    TRestRequestHandler handler(FModule, context);
    EXPECT_EQ(handler.AbsoluteUrl("TRX_DEP(5)"), "http://gateway.example:8080/replicate/TRX_DEP(5)");
    // The hook is set after the handler already exists, yet the next call sees it, so the hook is
    // applied on each call of AbsoluteUrl.
    FModule.SetOnGetAbsoluteUrl([](std::string& url) { url += "?via=proxy"; });
    EXPECT_EQ(handler.AbsoluteUrl("TRX_DEP(5)"), "http://gateway.example:8080/replicate/TRX_DEP(5)?via=proxy");
}

// The current operation context belongs to the thread: it is set while the handler exists, it is
// null on any other thread, and it is null again once the handler is destroyed.
TEST_F(RequestHandlerTest, ContextIsCurrentOnTheRequestThreadOnly) {
    EXPECT_EQ(TRestOperationContext::Current(), nullptr);
    {
        auto handler = Handler();
        EXPECT_EQ(TRestOperationContext::Current(), &handler->Context());
        EXPECT_EQ(&TRestOperationContext::Current()->Handler(), handler.get());
        EXPECT_EQ(&TRestOperationContext::Current()->Request(), &FContext.Request());
        TRestOperationContext* elsewhere = &handler->Context();
        // The lambda captures by reference, and join() completes before the pointer is checked, so
        // the write from the other thread has been made when it is read.
        std::thread([&] { elsewhere = TRestOperationContext::Current(); }).join();
        EXPECT_EQ(elsewhere, nullptr);
    }
    EXPECT_EQ(TRestOperationContext::Current(), nullptr);
}

// Two managers are distinct objects but share one connection, GetManager returns the same manager
// each time, and the request's rest-proxy-load-depth header of 2 reaches the manager; the pool is
// asked only once.
TEST_F(RequestHandlerTest, ManagersShareTheRequestsOneConnection) {
    FContext.Request().Headers().SetValue("rest-proxy-load-depth", "2");
    RunScript([&](TRestRequestHandler& handler) {
        TRestOperationContext& context = handler.Context();
        Orm::TObjectManager& first = context.CreateManager();
        Orm::TObjectManager& second = context.CreateManager();
        EXPECT_NE(&first, &second);
        EXPECT_EQ(&first.Connection(), &second.Connection());
        EXPECT_EQ(&context.GetManager(), &context.GetManager());
        EXPECT_EQ(&context.GetManager().Connection(), context.Connection().get());
        EXPECT_EQ(first.ProxyLoadDepth, 2);
        EXPECT_EQ(&first.Explorer(), &FModule.GetXModel().Explorer());
    });
    EXPECT_EQ(FPool->Taken, 1);
}

TEST_F(RequestHandlerTest, RequestsThatNeverTouchTheDatabaseTakeNoConnection) {
    // The script answers with a status of its own, so that a handler failing before it
    // (which would take no connection either) cannot pass for one that ran it.
    bool ran = false;
    RunScript([&](TRestRequestHandler& handler) {
        ran = true;
        handler.SendContent(202, "answered without the database");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(FContext.Response().StatusCode(), 202);
    EXPECT_TRUE(FContext.Memory().Wire.ends_with("\r\n\r\nanswered without the database")) << FContext.Memory().Wire;
    // A request that never asks for a connection leaves the pool untouched.
    EXPECT_EQ(FPool->Taken, 0);
}

// This module is built from a base URL alone and so has no pool, and asking for a connection
// throws ERestException.
TEST_F(RequestHandlerTest, WithoutPoolAConnectionIsAClearError) {
    TRestServerModule module("http://localhost:2001/replicate/");
    TRestRequestHandler handler(module, FContext);
    EXPECT_THROW(handler.Context().Connection(), ERestException);
}

// freed ends at 2: the pointer inserted twice is freed once and the second TTracked once; nullptr
// and the TTRX_DEP entity add nothing to the counter, since neither is a TTracked.
TEST_F(RequestHandlerTest, ManagedObjectsAreFreedOnceAtTheEndUnlessAManagerHoldsThem) {
    int freed = 0;
    RunScript([&](TRestRequestHandler& handler) {
        auto* once = new TTracked(freed);
        handler.ManagedObjects().insert(once);
        handler.ManagedObjects().insert(once);
        handler.ManagedObjects().insert(new TTracked(freed));
        handler.ManagedObjects().insert(nullptr);
        auto entity = std::make_unique<App::TTRX_DEP>();
        entity->SetID(5);
        // Update takes ownership of the entity and returns a reference to the object the manager
        // now holds; IsAttached confirms the manager holds it when it is added to the managed
        // objects.
        Base::TObject& held = handler.Context().GetManager().Update(std::move(entity));
        handler.ManagedObjects().insert(&held);
        EXPECT_TRUE(handler.Context().IsAttached(held));
        EXPECT_EQ(freed, 0);
    });
    EXPECT_EQ(freed, 2);
}

// The script's exception does not escape ProcessRequest: the handler answers 404, and the managed
// object is still freed.
TEST_F(RequestHandlerTest, ManagedObjectsAreFreedWhenTheRequestFails) {
    int freed = 0;
    RunScript([&](TRestRequestHandler& handler) {
        handler.ManagedObjects().insert(new TTracked(freed));
        throw ERestHttpEntityNotFound();
    });
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(FContext.Response().StatusCode(), 404);
}
