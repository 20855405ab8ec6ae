#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Web.HttpServer.Dispatcher.h"
#include "Web.HttpServer.Module.h"

namespace Web {

class TWebServer;

// A dispatcher component: holds the server components registered with it and, when
// activated, builds a fresh module from each of them and starts serving.
class TWebDispatcher {
public:
    using TModulesEvent = std::function<void(TWebDispatcher& sender, THttpDispatcher& dispatcher)>;

    TWebDispatcher() = default;
    // Clears the reference every registered server holds to this dispatcher. A derived
    // dispatcher stops serving in its own destructor, while it is still whole.
    virtual ~TWebDispatcher();
    TWebDispatcher(const TWebDispatcher&) = delete;
    TWebDispatcher& operator=(const TWebDispatcher&) = delete;

    void Start() { SetActive(true); }
    void Stop() { SetActive(false); }
    bool Active() const { return GetIsActive(); }
    void SetActive(bool value);

    void SetAfterModulesAdded(TModulesEvent event) { FAfterModulesAdded = std::move(event); }

    virtual int GetServerCount() const { return static_cast<int>(FServers.size()); }
    virtual TWebServer& GetServer(int index) const { return *FServers.at(index); }
    // Adds one new module per registered server, in registration order, then fires
    // AfterModulesAdded.
    virtual void AddModules(THttpDispatcher& dispatcher);

protected:
    virtual void DoActivate() = 0;
    virtual void DoDeactivate() = 0;
    virtual bool GetIsActive() const = 0;
    virtual void AddServerModule(THttpDispatcher& dispatcher, TWebServer& server);
    virtual void RegisterServer(TWebServer& server);
    virtual void UnregisterServer(TWebServer& server);

private:
    friend class TWebServer;

    std::vector<TWebServer*> FServers;
    TModulesEvent FAfterModulesAdded;
};

// A middleware component: configuration from which each start creates the middleware
// object of a module.
class TWebMiddleware {
public:
    TWebMiddleware() = default;
    virtual ~TWebMiddleware() = default;
    TWebMiddleware(const TWebMiddleware&) = delete;
    TWebMiddleware& operator=(const TWebMiddleware&) = delete;

    // The server component whose list holds this middleware, if any.
    TWebServer* Server() const { return FServer; }
    std::shared_ptr<IHttpServerMiddleware> GetMiddlewareInterface() { return CreateMiddlewareInterface(); }
    // Base: the class name.
    virtual std::string DisplayName() const;

protected:
    virtual std::shared_ptr<IHttpServerMiddleware> CreateMiddlewareInterface() = 0;

private:
    friend class TWebMiddlewareList;
    TWebServer* FServer = nullptr;
};

// The ordered middleware of one server component; owns them.
class TWebMiddlewareList {
public:
    explicit TWebMiddlewareList(TWebServer& server) : FServer(server) {}
    ~TWebMiddlewareList() { Clear(); }
    TWebMiddlewareList(const TWebMiddlewareList&) = delete;
    TWebMiddlewareList& operator=(const TWebMiddlewareList&) = delete;

    // Appends `middleware` and makes this list's server its parent.
    TWebMiddleware& Add(std::unique_ptr<TWebMiddleware> middleware);
    // Takes `middleware` out of the list and hands it back; null when it is not here.
    std::unique_ptr<TWebMiddleware> Remove(const TWebMiddleware& middleware);
    int IndexOf(const TWebMiddleware& middleware) const;
    TWebMiddleware& Items(int index) const { return *FList.at(index); }
    int Count() const { return static_cast<int>(FList.size()); }
    // Moves `middleware` to `index`, clamped to the list's range.
    void SetMiddlewareIndex(const TWebMiddleware& middleware, int index);
    // Frees every middleware, the last first.
    void Clear();

private:
    TWebServer& FServer;
    std::vector<std::unique_ptr<TWebMiddleware>> FList;
};

// A server component: settings from which each start of its dispatcher builds a module.
class TWebServer {
public:
    using TModuleEvent = std::function<void(TWebServer& sender, THttpServerModule& module)>;

    TWebServer() : FMiddlewareList(*this) {}
    virtual ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    const std::string& BaseUrl() const { return FBaseUrl; }
    void SetBaseUrl(std::string baseUrl) { FBaseUrl = std::move(baseUrl); }
    TWebDispatcher* Dispatcher() const { return FDispatcher; }
    // Moves this server from its old dispatcher (if any) to `dispatcher` (may be null).
    void SetDispatcher(TWebDispatcher* dispatcher);
    void SetOnModuleCreate(TModuleEvent event) { FOnModuleCreate = std::move(event); }
    TWebMiddlewareList& MiddlewareList() { return FMiddlewareList; }

    // A new module with this server's middleware; nothing is kept if a step fails.
    std::unique_ptr<THttpServerModule> CreateModule();

protected:
    virtual void AddMiddlewares(THttpServerModule& module);
    virtual std::unique_ptr<THttpServerModule> CreateWebModule() = 0;
    virtual void DoModuleCreate(THttpServerModule& module);

private:
    friend class TWebDispatcher;

    std::string FBaseUrl;
    TWebDispatcher* FDispatcher = nullptr;
    TModuleEvent FOnModuleCreate;
    TWebMiddlewareList FMiddlewareList;
};

}  // namespace Web
