#include "Web.HttpServer.Dispatcher.h"

#include <exception>
#include <optional>

#include "Base.Exceptions.h"
#include "Base.Text.h"

namespace Web {

namespace {

bool StartsWithSegments(const std::vector<std::string>& segments, const std::vector<std::string>& base) {
    if (segments.size() < base.size()) {
        return false;
    }
    for (size_t i = 0; i < base.size(); ++i) {
        if (!Base::SameText(segments[i], base[i])) {
            return false;
        }
    }
    return true;
}

// The module list a request on this thread was dispatched with: whatever the request
// meets (module, middleware, header callbacks) belongs to it, so it is held from the first
// look-up until the exception handling is over.
thread_local const THttpDispatcher::TModules* tDispatched = nullptr;

class TDispatchScope {
public:
    explicit TDispatchScope(std::shared_ptr<const THttpDispatcher::TModules> modules)
        : FModules(std::move(modules)), FOuter(tDispatched) {
        tDispatched = FModules.get();
    }
    ~TDispatchScope() { tDispatched = FOuter; }
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;

private:
    const std::shared_ptr<const THttpDispatcher::TModules> FModules;
    const THttpDispatcher::TModules* const FOuter;
};

}  // namespace

THttpDispatcher::THttpDispatcher() : FModules(std::make_shared<const TModules>()) {}

void THttpDispatcher::AddModule(std::unique_ptr<THttpServerModule> module) {
    module->SetLogEngine(FLogger.LogEngine());
    auto modules = std::make_shared<TModules>(*FModules.load());
    modules->push_back(std::make_shared<THttpServerModuleInfo>(std::move(module)));
    FModules.store(std::move(modules));
}

void THttpDispatcher::ClearModules() { FModules.store(std::make_shared<const TModules>()); }

const THttpDispatcher::TModules& THttpDispatcher::DispatchedModules() const {
    // Outside DispatchRequest (a derived dispatcher calling InternalDispatch itself) the
    // current list is used; the dispatcher keeps it alive until the next start.
    return tDispatched ? *tDispatched : *FModules.load();
}

THttpServerModule* THttpDispatcher::FindModule(const TUri& uri) const {
    THttpServerModule* best = nullptr;
    size_t bestLength = 0;
    for (const auto& info : DispatchedModules()) {
        const std::vector<std::string>& base = info->BaseUri().Segments();
        if (base.empty()) {
            // A root module answers what no other module matches.
            if (best == nullptr) {
                best = &info->Module();
            }
        } else if (base.size() > bestLength && StartsWithSegments(uri.Segments(), base)) {
            best = &info->Module();
            bestLength = base.size();
        }
    }
    return best;
}

void THttpDispatcher::InternalDispatch(THttpServerContext& context) {
    context.Response().SetStatusCode(400);
    if (THttpServerModule* module = FindModule(context.Request().Uri())) {
        module->Execute(context);
    } else {
        context.Response().SetStatusCode(404);
    }
}

void THttpDispatcher::DispatchRequest(THttpServerContext& context) {
    const TDispatchScope scope(FModules.load());
    std::optional<TRequestMeter> meter;
    if (FMetrics) meter.emplace(*FMetrics, context.Request().MethodType());
    try {
        context.Response().SetStatusCode(400);
        InternalDispatch(context);
        if (!context.Response().Closed()) {
            context.Response().Close();
        }
    } catch (...) {
        const Base::TExceptionDescription error = Base::DescribeException(std::current_exception());
        HandleException(context, error.ClassName, error.Message);
    }
    if (meter) meter->Finish(context.Response().StatusCode());
}

void THttpDispatcher::HandleException(THttpServerContext& context, const std::string& className,
                                      const std::string& message) noexcept {
    try {
        FLogger.Log(Base::Format("Exception on process requesting. %s: %s", {className, message}));
        THttpServerResponse& response = context.Response();
        if (response.HeadersSent()) {
            // Part of the body is out: all that is left is to make the cut visible, so the
            // client cannot take a truncated body for a whole one.
            response.Abort();
            return;
        }
        response.Headers().Clear();
        response.SetStatusCode(500);
        response.SetContentType("text/plain");
        response.SetContentLength(0);
        response.SetChunked(false);
        const std::string body = Base::Format("Exception Class: %s \r\nMessage: %s", {className, message});
        response.SetContentLength(static_cast<int64_t>(body.size()));
        response.Content().WriteBuffer(body);
        if (!response.Closed()) {
            response.Close();
        }
    } catch (...) {
        // The exchange is beyond saving; the worker must go on to the next request.
    }
}

}  // namespace Web
