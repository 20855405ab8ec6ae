// What the REST server component puts into each module it builds.

#include <gtest/gtest.h>

#include "Rest.Comp.Server.h"

using namespace Rest;

namespace {

// Ownership moves from the base-class pointer to the returned one; callers dereference the result,
// so a failed cast first shows up as the EXPECT failure.
std::unique_ptr<TRestServerModule> Build(TRestServer& server) {
    std::unique_ptr<Web::THttpServerModule> module = server.CreateModule();
    auto* rest = dynamic_cast<TRestServerModule*>(module.get());
    EXPECT_NE(rest, nullptr);
    module.release();
    return std::unique_ptr<TRestServerModule>(rest);
}

}  // namespace

// Unlike a module built directly, which allows everything and uses Save and All, the component
// sets Replicate, Single, the IfRecursive and IfNeeded serialization, ignores unknown members,
// grants no permission and leaves the pool empty.
TEST(RestServerComponent, ModulesGetThisSystemsSettings) {
    TRestServer server;
    server.SetBaseUrl("http://localhost:2001/replicate/");
    const auto module = Build(server);
    const TRestModuleSettings& settings = module->Settings();
    EXPECT_EQ(settings.PutMode, TRestPutMode::Merge);
    EXPECT_EQ(settings.PostMode, TRestPostMode::Replicate);
    EXPECT_EQ(settings.FlushMode, TRestFlushMode::Single);
    EXPECT_EQ(settings.SerializeInstanceRef, Base::TInstanceRefSerialization::IfRecursive);
    EXPECT_EQ(settings.SerializeInstanceType, Base::TInstanceTypeSerialization::IfNeeded);
    EXPECT_EQ(settings.UnknownMemberHandling, Base::TUnknownMemberHandling::Ignore);
    EXPECT_EQ(settings.DefaultExpandLevel, 0);
    EXPECT_FALSE(settings.EnableEntityKeyAsSegment);
    EXPECT_EQ(module->EntitySetPermissions("TRX_DEP"), TEntitySetPermissions{}) << "this system grants nothing";
    EXPECT_EQ(&module->GetXModel(), &TRestOrmModel::Default());
    EXPECT_EQ(module->BaseUri().Path(), "/replicate/");
    EXPECT_EQ(module->ConnectionPool(), nullptr);
}

TEST(RestServerComponent, PermissionsOptionsAndEventsReachTheModule) {
    TRestServer server;
    // The default list applies to every set without an entry of its own, and the TRX_DEP entry is
    // found under "trx_dep" as well.
    server.SetDefaultEntitySetPermissions({TEntitySetPermission::List});
    server.EntitySetPermissions().push_back({"TRX_DEP", TEntitySetPermissions::All()});
    server.Settings().ProxyLoadDepth = 3;
    server.SwaggerOptions().AuthMode = TSwaggerAuthMode::Jwt;
    server.SwaggerUIOptions().DocExpansion = TSwaggerUIExpansion::Full;
    int calls = 0;
    server.Events().OnModuleException.Subscribe([&](TModuleExceptionArgs&) { ++calls; });
    int modulesCreated = 0;
    // Called once for each module built, with the server and the new module.
    server.SetOnModuleCreate([&](Web::TWebServer&, Web::THttpServerModule&) { ++modulesCreated; });

    const auto module = Build(server);
    EXPECT_EQ(module->EntitySetPermissions("trx_dep"), TEntitySetPermissions::All());
    EXPECT_EQ(module->EntitySetPermissions("Other"), TEntitySetPermissions{TEntitySetPermission::List});
    EXPECT_EQ(module->Settings().ProxyLoadDepth, 3);
    EXPECT_EQ(module->SwaggerOptions().AuthMode, TSwaggerAuthMode::Jwt);
    EXPECT_EQ(module->SwaggerUIOptions().DocExpansion, TSwaggerUIExpansion::Full);
    EXPECT_TRUE(module->Events().OnModuleException.HasListeners());
    EXPECT_FALSE(module->Events().OnEntityGet.HasListeners()) << "an event nobody listens to stays empty";
    EXPECT_EQ(modulesCreated, 1);
}

TEST(RestServerComponent, PoolInterfaceEventSuppliesThePool) {
    struct TNoPool : Orm::IDBConnectionPool {
        std::shared_ptr<Orm::IDBConnection> GetConnection() override { return nullptr; }
    };
    const auto pool = std::make_shared<TNoPool>();
    TRestServer server;
    // The handler fills in the pool through its reference argument, and the module keeps exactly
    // that pool.
    server.SetOnGetPoolInterface([&](TRestServer&, std::shared_ptr<Orm::IDBConnectionPool>& given) { given = pool; });
    EXPECT_EQ(Build(server)->ConnectionPool(), pool);
}

// TArgs logs 0 when it is constructed, so an empty log after the first Raise shows that no
// arguments were built without a listener; listeners run in the order they subscribed, and the
// token returned by Subscribe removes just that one.
TEST(RestModuleEvents, ListenersRunInOrderAndRaisingWithoutThemBuildsNothing) {
    struct TArgs {
        explicit TArgs(std::vector<int>& log) : Log(log) { Log.push_back(0); }
        std::vector<int>& Log;
    };
    TEvent<TArgs> event;
    std::vector<int> log;
    event.Raise(log);
    EXPECT_TRUE(log.empty()) << "no listener, no arguments";

    event.Subscribe([](TArgs& args) { args.Log.push_back(1); });
    const auto second = event.Subscribe([](TArgs& args) { args.Log.push_back(2); });
    event.Subscribe([](TArgs& args) { args.Log.push_back(3); });
    event.Raise(log);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));

    event.Unsubscribe(second);
    log.clear();
    event.Raise(log);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 3}));
}
