/*
 * Builds the middleware chains of modules. Each THttpServerMiddleware turns its ProcessRequest
 * into a step that wraps the next one. A module refolds its whole middleware list around its own
 * ProcessRequest whenever one is added, and Execute runs the stored chain.
 */
#include "Web.HttpServer.Module.h"

#include <algorithm>

namespace Web {

IHttpServerMiddleware::TMiddlewareFunc THttpServerMiddleware::GetMiddlewareFunc() {
    return [this](THttpServerProc next) -> THttpServerProc {
        // The step holds the middleware by raw pointer; the module's list keeps it alive by
        // shared_ptr alongside the chain.
        return [this, next = std::move(next)](THttpServerContext& context) { ProcessRequest(context, next); };
    };
}

void THttpServerMiddleware::ProcessRequest(THttpServerContext& context, const THttpServerProc& next) { next(context); }

TBaseHttpServerModule::TBaseHttpServerModule() { BuildChain(); }

void TBaseHttpServerModule::AddMiddleware(std::shared_ptr<IHttpServerMiddleware> middleware) {
    FMiddlewareList.push_back(std::move(middleware));
    BuildChain();
}

void TBaseHttpServerModule::BuildChain() {
    // ProcessRequest is virtual and called through `this` only when a request runs, so
    // building the chain in the base constructor is safe.
    THttpServerProc chain = [this](THttpServerContext& context) { ProcessRequest(context); };
    // Wrapping from the last added backwards makes the first added outermost. With A then B, a
    // request runs A, then B, then ProcessRequest.
    for (auto it = FMiddlewareList.rbegin(); it != FMiddlewareList.rend(); ++it) {
        chain = (*it)->GetMiddlewareFunc()(std::move(chain));
    }
    FChain = std::move(chain);
}

void TBaseHttpServerModule::Execute(THttpServerContext& context) {
    FChain(context);
    if (!context.Response().Closed()) {
        context.Response().Close();
    }
}

void THttpServerModule::SetLogEngine(std::shared_ptr<ILogEngine> engine) { FLogger.SetLogEngine(std::move(engine)); }

std::vector<std::string> THttpServerModule::GetRelativeSegments(const TUri& uri) const {
    const auto& segments = uri.Segments();
    // Example: base [api] and request [api, users, 1] give [users, 1]. A request shorter than the
    // base gives an empty list.
    const size_t skip = std::min(FBaseUri.Segments().size(), segments.size());
    return {segments.begin() + static_cast<std::ptrdiff_t>(skip), segments.end()};
}

}  // namespace Web
