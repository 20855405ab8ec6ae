/*
 * Builds the REST module for each start of the server component. When enabled, it adds the API
 * description contracts to the chosen model and makes the module over that model and the pool. It
 * then copies settings and permissions, starts idempotency purging, and forwards event listeners.
 * Last, it registers the description services. The contracts reach the model before the module is
 * made; the services are added once it exists.
 */
#include "Rest.Comp.Server.h"

#include "Rest.Model.Builder.h"
#include "Rest.OpenAPI.Services.h"

namespace Rest {
namespace {

// The module gets a copy of the listeners assigned now, so it never reaches back into the
// component while serving.
template <class TArgs>
void Forward(const TEvent<TArgs>& from, TEvent<TArgs>& to) {
    // An event with no listeners adds nothing to the module.
    if (from.HasListeners()) to.Subscribe([from](TArgs& args) { from.Invoke(args); });
}

}  // namespace

std::unique_ptr<Web::THttpServerModule> TRestServer::CreateWebModule() {
    TRestOrmModel& model = Model();
    AddApiDescriptionContracts(model);
    auto module = std::make_unique<TRestServerModule>(BaseUrl(), &model, PoolInterface());
    CopySettings(*module);
    module->StartIdempotencyPurge();
    ForwardEvents(*module);
    AddApiDescriptionServices(*module);
    return module;
}

void TRestServer::AddApiDescriptionContracts(TRestOrmModel& model) const {
    // With both the description and its page disabled, the model is not touched.
    if (!FSwaggerOptions.Enabled && !FSwaggerUIOptions.Enabled) return;
    DescribeOpenApiServices();
    // A contract the model has already is left as it is, so only the first start changes it.
    TRestModelBuilder builder(model);
    if (FSwaggerOptions.Enabled) builder.AddServiceContract(typeid(ICustomOpenApiService));
    if (FSwaggerUIOptions.Enabled) builder.AddServiceContract(typeid(ICustomSwaggerUIService));
    builder.Finish();
}

void TRestServer::AddApiDescriptionServices(TRestServerModule& module) const {
    const Base::TRttiRegistry& registry = Base::TRttiRegistry::Instance();
    // Each enabled option adds its implementation class, looked up in the RTTI registry.
    if (FSwaggerOptions.Enabled) module.AddServiceImplementation(*registry.FindClass(typeid(TCustomOpenApiService)));
    if (FSwaggerUIOptions.Enabled) {
        module.AddServiceImplementation(*registry.FindClass(typeid(TCustomSwaggerUIService)));
    }
}

TRestOrmModel& TRestServer::Model() const {
    // An empty name picks the default model.
    return FModelName.empty() ? TRestOrmModel::Default() : TRestOrmModel::Get(FModelName);
}

std::shared_ptr<Orm::IDBConnectionPool> TRestServer::PoolInterface() {
    // Without a pool component the pool starts null; the handler gets it by reference and may set
    // or replace it.
    std::shared_ptr<Orm::IDBConnectionPool> pool = FPool ? FPool->GetPoolInterface() : nullptr;
    if (FOnGetPoolInterface) FOnGetPoolInterface(*this, pool);
    return pool;
}

void TRestServer::CopySettings(TRestServerModule& module) const {
    module.Settings() = FSettings;
    module.SetBasicAuthentication(FUserName, FPassword);
    // The "*" entry with the default permissions is set first, then one entry for each listed
    // entity set.
    module.SetEntitySetPermissions("*", FDefaultEntitySetPermissions);
    for (const TEntitySetPermissionItem& item : FEntitySetPermissions) {
        module.SetEntitySetPermissions(item.EntitySetName, item.Permissions);
    }
    module.SwaggerOptions().AuthMode = FSwaggerOptions.AuthMode;
    module.SwaggerUIOptions().ShowFilter = FSwaggerUIOptions.ShowFilter;
    module.SwaggerUIOptions().DocExpansion = FSwaggerUIOptions.DocExpansion;
}

void TRestServer::ForwardEvents(TRestServerModule& module) const {
    TRestModuleEvents& to = module.Events();
    Forward(FEvents.OnEntityInserting, to.OnEntityInserting);
    Forward(FEvents.OnEntityInserted, to.OnEntityInserted);
    Forward(FEvents.OnEntityModifying, to.OnEntityModifying);
    Forward(FEvents.OnEntityModified, to.OnEntityModified);
    Forward(FEvents.OnEntityDeleting, to.OnEntityDeleting);
    Forward(FEvents.OnEntityDeleted, to.OnEntityDeleted);
    Forward(FEvents.OnEntityGet, to.OnEntityGet);
    Forward(FEvents.OnEntityList, to.OnEntityList);
    Forward(FEvents.OnModuleException, to.OnModuleException);
}

}  // namespace Rest
