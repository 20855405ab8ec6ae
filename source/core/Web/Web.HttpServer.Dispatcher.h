#pragma once

#include <memory>
#include <vector>

#include "Web.HttpServer.Module.h"
#include "Web.Logger.h"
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
    THttpDispatcher() = default;
    virtual ~THttpDispatcher() = default;
    THttpDispatcher(const THttpDispatcher&) = delete;
    THttpDispatcher& operator=(const THttpDispatcher&) = delete;

    // Modules are added and cleared only while no request runs.
    void AddModule(std::unique_ptr<THttpServerModule> module);
    void ClearModules() { FModules.clear(); }
    const std::vector<std::unique_ptr<THttpServerModuleInfo>>& ModulesInfo() const { return FModules; }

    // The listener's entry point, on any worker thread. Never throws.
    void DispatchRequest(THttpServerContext& context);

    const std::shared_ptr<ILogEngine>& LogEngine() const { return FLogger.LogEngine(); }
    void SetLogEngine(std::shared_ptr<ILogEngine> engine) { FLogger.SetLogEngine(std::move(engine)); }

protected:
    virtual void InternalDispatch(THttpServerContext& context);

private:
    THttpServerModule* FindModule(const TUri& uri) const;
    void HandleException(THttpServerContext& context, const std::string& className,
                         const std::string& message) noexcept;

    std::vector<std::unique_ptr<THttpServerModuleInfo>> FModules;
    TLogger FLogger;
};

}  // namespace Web
