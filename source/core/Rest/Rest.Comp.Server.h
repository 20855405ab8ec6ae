#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Rest.Comp.ConnectionPool.h"
#include "Rest.Server.Module.h"
#include "Web.Comp.Server.h"

namespace Rest {

// The permissions of one entity set, as the server component lists them.
struct TEntitySetPermissionItem {
    std::string EntitySetName;
    TEntitySetPermissions Permissions;
};

// The REST server component: the settings from which every start of its dispatcher builds
// the module that answers under `BaseUrl`. What it does not set stays at these defaults.
class TRestServer : public Web::TWebServer {
public:
    using TGetPoolInterfaceEvent =
        std::function<void(TRestServer& sender, std::shared_ptr<Orm::IDBConnectionPool>& pool)>;

    // Empty: the default model.
    const std::string& ModelName() const { return FModelName; }
    void SetModelName(std::string value) { FModelName = std::move(value); }
    // The module's settings as this component hands them over; its defaults are those of
    // this system (replicating POST, flushing single entities, lenient reading, references
    // and types written only where needed).
    TRestModuleSettings& Settings() { return FSettings; }
    // HTTP basic authentication of every request; both empty (the default) leave it open.
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string value) { FUserName = std::move(value); }
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string value) { FPassword = std::move(value); }
    TEntitySetPermissions DefaultEntitySetPermissions() const { return FDefaultEntitySetPermissions; }
    void SetDefaultEntitySetPermissions(TEntitySetPermissions value) { FDefaultEntitySetPermissions = value; }
    std::vector<TEntitySetPermissionItem>& EntitySetPermissions() { return FEntitySetPermissions; }
    TRestSwaggerOptions& SwaggerOptions() { return FSwaggerOptions; }
    TRestSwaggerUIOptions& SwaggerUIOptions() { return FSwaggerUIOptions; }

    // The pool component whose pool the modules use; none leaves it to `OnGetPoolInterface`.
    const std::shared_ptr<TRestConnectionPool>& Pool() const { return FPool; }
    void SetPool(std::shared_ptr<TRestConnectionPool> value) { FPool = std::move(value); }
    void SetOnGetPoolInterface(TGetPoolInterfaceEvent event) { FOnGetPoolInterface = std::move(event); }
    // Assigned handlers are subscribed to the events of every module this component builds.
    TRestModuleEvents& Events() { return FEvents; }

protected:
    std::unique_ptr<Web::THttpServerModule> CreateWebModule() override;

private:
    TRestOrmModel& Model() const;
    std::shared_ptr<Orm::IDBConnectionPool> PoolInterface();
    void CopySettings(TRestServerModule& module) const;
    void ForwardEvents(TRestServerModule& module) const;
    // The API description and its page are service operations of the module's own model,
    // added when enabled.
    void AddApiDescriptionContracts(TRestOrmModel& model) const;
    void AddApiDescriptionServices(TRestServerModule& module) const;

    std::string FModelName;
    std::string FUserName;
    std::string FPassword;
    TRestModuleSettings FSettings{.PostMode = TRestPostMode::Replicate,
                                  .FlushMode = TRestFlushMode::Single,
                                  .SerializeInstanceRef = Base::TInstanceRefSerialization::IfRecursive,
                                  .SerializeInstanceType = Base::TInstanceTypeSerialization::IfNeeded,
                                  .UnknownMemberHandling = Base::TUnknownMemberHandling::Ignore};
    TEntitySetPermissions FDefaultEntitySetPermissions;
    std::vector<TEntitySetPermissionItem> FEntitySetPermissions;
    TRestSwaggerOptions FSwaggerOptions;
    TRestSwaggerUIOptions FSwaggerUIOptions;
    std::shared_ptr<TRestConnectionPool> FPool;
    TGetPoolInterfaceEvent FOnGetPoolInterface;
    TRestModuleEvents FEvents;
};

}  // namespace Rest
