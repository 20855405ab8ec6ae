#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Base.Json.BaseObjectConverter.h"
#include "Orm.Drivers.Interfaces.h"
#include "Rest.Model.h"
#include "Rest.Payload.Json.Factory.h"
#include "Rest.Server.Events.h"
#include "Rest.Server.Idempotency.h"
#include "Web.HttpServer.Module.h"
#include "Web.TrustedProxies.h"

namespace Rest {

enum class TEntitySetPermission { List, Get, Insert, Modify, Delete };

// A set of entity-set permissions, one bit each.
class TEntitySetPermissions {
public:
    constexpr TEntitySetPermissions() = default;
    constexpr TEntitySetPermissions(std::initializer_list<TEntitySetPermission> permissions) {
        for (const TEntitySetPermission permission : permissions) FBits |= Bit(permission);
    }
    static constexpr TEntitySetPermissions All() {
        using enum TEntitySetPermission;
        return {List, Get, Insert, Modify, Delete};
    }

    constexpr bool Contains(TEntitySetPermission permission) const { return (FBits & Bit(permission)) != 0; }
    constexpr bool operator==(const TEntitySetPermissions&) const = default;

private:
    static constexpr uint8_t Bit(TEntitySetPermission permission) {
        return static_cast<uint8_t>(1u << static_cast<unsigned>(permission));
    }
    uint8_t FBits = 0;
};

enum class TRestPutMode { Update, Merge };
enum class TRestPostMode { Save, Replicate };
enum class TRestFlushMode { All, Single };

enum class TSwaggerAuthMode { None, Jwt };
enum class TSwaggerUIExpansion { List, None, Full };

// How the API description and its browser page are offered.
struct TRestSwaggerOptions {
    bool Enabled = false;
    TSwaggerAuthMode AuthMode = TSwaggerAuthMode::None;
};

struct TRestSwaggerUIOptions {
    bool Enabled = false;
    bool ShowFilter = false;
    TSwaggerUIExpansion DocExpansion = TSwaggerUIExpansion::List;
};

// What a server component sets on the module it builds; the defaults are the module's own.
struct TRestModuleSettings {
    TRestPutMode PutMode = TRestPutMode::Merge;
    TRestPostMode PostMode = TRestPostMode::Save;
    TRestFlushMode FlushMode = TRestFlushMode::All;
    int32_t ProxyLoadDepth = 0;
    int32_t ProxyListLoadDepth = 0;
    int32_t DefaultExpandLevel = 0;
    Base::TInstanceRefSerialization SerializeInstanceRef = Base::TInstanceRefSerialization::Always;
    Base::TInstanceTypeSerialization SerializeInstanceType = Base::TInstanceTypeSerialization::Always;
    Base::TUnknownMemberHandling UnknownMemberHandling = Base::TUnknownMemberHandling::Error;
    bool EnableEntityKeyAsSegment = false;
    // How long an answer kept for an "Idempotency-Key" is replayed, and how often older
    // ones are deleted.
    std::chrono::seconds IdempotencyLifetime = std::chrono::hours(24);
    std::chrono::seconds IdempotencyPurgeInterval = std::chrono::hours(1);
    // Proxies whose X-Forwarded-Proto and X-Forwarded-Host decide the scheme and host of
    // the absolute URLs the module writes; none by default.
    Web::TTrustedProxies TrustedProxies{};
};

class TRestBaseRequestHandler;

// A response body written once and served many times.
struct TRestDocument {
    std::string ContentType;
    std::string Body;
};

// The REST module: publishes a service model under its base URL. It is built before the
// server starts and only read while requests run, each of which gets its own handler.
class TRestBaseModule : public Web::THttpServerModule {
public:
    TRestBaseModule(std::string_view baseUrl, TRestOrmModel& model);

    TRestOrmModel& Model() const { return FModel; }

    // "*" sets the permissions of every set not named otherwise; names ignore letter case.
    void SetEntitySetPermissions(std::string_view entitySetName, TEntitySetPermissions permissions);
    // The set's own permissions, else the default ones.
    TEntitySetPermissions EntitySetPermissions(std::string_view entitySetName) const;

    // With both a user name and a password, every request must carry them as HTTP basic
    // authentication or is answered 401; empty leaves the module open.
    void SetBasicAuthentication(std::string userName, std::string password);

    // Set before the server starts; only read while requests run.
    TRestModuleSettings& Settings() { return FSettings; }
    const TRestModuleSettings& Settings() const { return FSettings; }

protected:
    // Marks the response as this module's, refuses a request without the configured
    // credentials, then runs one handler over the request.
    void ProcessRequest(Web::THttpServerContext& context) override;
    virtual std::unique_ptr<TRestBaseRequestHandler> CreateRequestHandler(Web::THttpServerContext& context) = 0;

private:
    bool Authenticates(const Web::THttpServerRequest& request) const;

    TRestOrmModel& FModel;
    std::string FUserName;
    std::string FPassword;
    std::map<std::string, TEntitySetPermissions, std::less<>> FPermissions;
    TEntitySetPermissions FDefaultPermissions = TEntitySetPermissions::All();
    TRestModuleSettings FSettings;
};

// The REST module over the object-relational mapping: entity sets backed by a connection
// pool, and the service operations of the registered implementations.
class TRestServerModule : public TRestBaseModule {
public:
    using TGetAbsoluteUrlEvent = std::function<void(std::string& url)>;

    // No model means the default model. No pool is allowed for a module that never touches
    // the database; a request that does gets an error.
    TRestServerModule(std::string_view baseUrl, TRestOrmModel* model = nullptr,
                      std::shared_ptr<Orm::IDBConnectionPool> connectionPool = nullptr);
    TRestServerModule(std::string_view baseUrl, std::shared_ptr<Orm::IDBConnectionPool> connectionPool)
        : TRestServerModule(baseUrl, nullptr, std::move(connectionPool)) {}

    TRestOrmModel& GetXModel() const { return Model(); }
    const std::shared_ptr<Orm::IDBConnectionPool>& ConnectionPool() const { return FConnectionPool; }
    TRestPayloadJsonFactory& PayloadFactory() { return FPayloadFactory; }
    TRestModuleEvents& Events() { return FEvents; }
    const TRestModuleEvents& Events() const { return FEvents; }
    TRestSwaggerOptions& SwaggerOptions() { return FSwaggerOptions; }
    const TRestSwaggerOptions& SwaggerOptions() const { return FSwaggerOptions; }
    TRestSwaggerUIOptions& SwaggerUIOptions() { return FSwaggerUIOptions; }
    const TRestSwaggerUIOptions& SwaggerUIOptions() const { return FSwaggerUIOptions; }
    const TGetAbsoluteUrlEvent& OnGetAbsoluteUrl() const { return FOnGetAbsoluteUrl; }
    void SetOnGetAbsoluteUrl(TGetAbsoluteUrlEvent event) { FOnGetAbsoluteUrl = std::move(event); }

    // Makes `clazz` the implementation of every service contract it implements that the
    // model publishes; a later class for the same contract replaces an earlier one.
    void AddServiceImplementation(const Base::TRttiClass& clazz);

    // Answers kept for requests with an "Idempotency-Key".
    TRestIdempotency& Idempotency() { return *FIdempotency; }
    // Starts deleting kept answers older than the settings' lifetime, in the background;
    // with a pool only, once the settings are made.
    void StartIdempotencyPurge();

    // The service and model documents depend on the model alone, which does not change
    // while serving: each is written once, on first request, and kept.
    const TRestDocument& ServiceDocument();
    const TRestDocument& ModelDocument();

protected:
    std::unique_ptr<TRestBaseRequestHandler> CreateRequestHandler(Web::THttpServerContext& context) override;

private:
    void RegisterServiceImplementations();

    std::shared_ptr<Orm::IDBConnectionPool> FConnectionPool;
    TRestPayloadJsonFactory FPayloadFactory;
    TRestModuleEvents FEvents;
    TRestSwaggerOptions FSwaggerOptions;
    TRestSwaggerUIOptions FSwaggerUIOptions;
    TGetAbsoluteUrlEvent FOnGetAbsoluteUrl;
    std::unique_ptr<TRestIdempotency> FIdempotency = std::make_unique<TRestIdempotency>();
    std::once_flag FServiceDocumentOnce;
    TRestDocument FServiceDocument;
    std::once_flag FModelDocumentOnce;
    TRestDocument FModelDocument;
};

}  // namespace Rest
