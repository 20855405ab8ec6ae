#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    int32_t DefaultExpandLevel() const { return FDefaultExpandLevel; }
    void SetDefaultExpandLevel(int32_t value) { FDefaultExpandLevel = value; }
    TRestPutMode PutMode() const { return FPutMode; }
    void SetPutMode(TRestPutMode value) { FPutMode = value; }
    TRestPostMode PostMode() const { return FPostMode; }
    void SetPostMode(TRestPostMode value) { FPostMode = value; }
    TRestFlushMode FlushMode() const { return FFlushMode; }
    void SetFlushMode(TRestFlushMode value) { FFlushMode = value; }
    int32_t ProxyLoadDepth() const { return FProxyLoadDepth; }
    void SetProxyLoadDepth(int32_t value) { FProxyLoadDepth = value; }
    int32_t ProxyListLoadDepth() const { return FProxyListLoadDepth; }
    void SetProxyListLoadDepth(int32_t value) { FProxyListLoadDepth = value; }
    Base::TInstanceRefSerialization SerializeInstanceRef() const { return FSerializeInstanceRef; }
    void SetSerializeInstanceRef(Base::TInstanceRefSerialization value) { FSerializeInstanceRef = value; }
    Base::TInstanceTypeSerialization SerializeInstanceType() const { return FSerializeInstanceType; }
    void SetSerializeInstanceType(Base::TInstanceTypeSerialization value) { FSerializeInstanceType = value; }
    Base::TUnknownMemberHandling UnknownMemberHandling() const { return FUnknownMemberHandling; }
    void SetUnknownMemberHandling(Base::TUnknownMemberHandling value) { FUnknownMemberHandling = value; }
    TEntitySetPermissions DefaultEntitySetPermissions() const { return FDefaultEntitySetPermissions; }
    void SetDefaultEntitySetPermissions(TEntitySetPermissions value) { FDefaultEntitySetPermissions = value; }
    std::vector<TEntitySetPermissionItem>& EntitySetPermissions() { return FEntitySetPermissions; }
    bool EnableEntityKeyAsSegment() const { return FEnableEntityKeyAsSegment; }
    void SetEnableEntityKeyAsSegment(bool value) { FEnableEntityKeyAsSegment = value; }
    TRestSwaggerOptions& SwaggerOptions() { return FSwaggerOptions; }
    TRestSwaggerUIOptions& SwaggerUIOptions() { return FSwaggerUIOptions; }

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

    std::string FModelName;
    int32_t FDefaultExpandLevel = 0;
    TRestPutMode FPutMode = TRestPutMode::Merge;
    TRestPostMode FPostMode = TRestPostMode::Replicate;
    TRestFlushMode FFlushMode = TRestFlushMode::Single;
    int32_t FProxyLoadDepth = 0;
    int32_t FProxyListLoadDepth = 0;
    Base::TInstanceRefSerialization FSerializeInstanceRef = Base::TInstanceRefSerialization::IfRecursive;
    Base::TInstanceTypeSerialization FSerializeInstanceType = Base::TInstanceTypeSerialization::IfNeeded;
    Base::TUnknownMemberHandling FUnknownMemberHandling = Base::TUnknownMemberHandling::Ignore;
    TEntitySetPermissions FDefaultEntitySetPermissions;
    std::vector<TEntitySetPermissionItem> FEntitySetPermissions;
    bool FEnableEntityKeyAsSegment = false;
    TRestSwaggerOptions FSwaggerOptions;
    TRestSwaggerUIOptions FSwaggerUIOptions;
    TGetPoolInterfaceEvent FOnGetPoolInterface;
    TRestModuleEvents FEvents;
};

}  // namespace Rest
