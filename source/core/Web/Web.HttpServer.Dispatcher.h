#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Web.HttpServer.Module.h"
#include "Web.Logger.h"
#include "Web.Metrics.h"
#include "Web.Uri.h"

namespace Web {

class THttpServerModuleInfo {
public:
    explicit THttpServerModuleInfo(std::unique_ptr<THttpServerModule> module)
        : FModule(std::move(module)), FBaseUri(FModule->BaseUri()) {}

    THttpServerModule& Module() const { return *FModule; }
    const TUri& BaseUri() const { return FBaseUri; }

private:
    std::unique_ptr<THttpServerModule> FModule;
    TUri FBaseUri;
};

// Routes each request to the module with the longest matching base path and is the last
// line of defence: whatever escapes a module becomes a plain-text 500 here.
class THttpDispatcher {
public:
    // A list is never changed once published: adding or clearing publishes a new one, and a
    // request holds the list it was dispatched with until it has ended.
    using TModules = std::vector<std::shared_ptr<THttpServerModuleInfo>>;

    THttpDispatcher();
    virtual ~THttpDispatcher() = default;
    THttpDispatcher(const THttpDispatcher&) = delete;
    THttpDispatcher& operator=(const THttpDispatcher&) = delete;

    // Modules are added and cleared while the listener is stopped; a late request of an
    // earlier run keeps the modules it runs in alive until it ends.
    void AddModule(std::unique_ptr<THttpServerModule> module);
    void ClearModules();
    std::shared_ptr<const TModules> ModulesInfo() const { return FModules.load(); }

    // The listener's entry point, on any worker thread. Never throws.
    void DispatchRequest(THttpServerContext& context);

    const std::shared_ptr<ILogEngine>& LogEngine() const { return FLogger.LogEngine(); }
    void SetLogEngine(std::shared_ptr<ILogEngine> engine) { FLogger.SetLogEngine(std::move(engine)); }

    // Every request dispatched is counted here once answered; set while the listener is
    // stopped. Null (the default) counts nothing.
    void SetMetrics(std::shared_ptr<TServerMetrics> metrics) { FMetrics = std::move(metrics); }

protected:
    virtual void InternalDispatch(THttpServerContext& context);

private:
    THttpServerModule* FindModule(const TUri& uri) const;
    // The list the current request on this thread was dispatched with.
    const TModules& DispatchedModules() const;
    void HandleException(THttpServerContext& context, const std::string& className,
                         const std::string& message) noexcept;

    std::atomic<std::shared_ptr<const TModules>> FModules;
    TLogger FLogger;
    std::shared_ptr<TServerMetrics> FMetrics;
};

}  // namespace Web
