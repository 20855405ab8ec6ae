#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Web.HttpServer.Context.h"
#include "Web.Logger.h"
#include "Web.Uri.h"

namespace Web {

// One step of request processing.
using THttpServerProc = std::function<void(THttpServerContext&)>;

// An interceptor: given the next step, returns a step that wraps it. A middleware either
// calls the next step or ends the request itself.
class IHttpServerMiddleware {
public:
    using TMiddlewareFunc = std::function<THttpServerProc(THttpServerProc next)>;

    virtual ~IHttpServerMiddleware() = default;
    virtual TMiddlewareFunc GetMiddlewareFunc() = 0;
};

// Base of middleware written as a ProcessRequest override. One instance serves every
// request of its module, on many threads at once: per-request state belongs on the stack
// or in the context.
class THttpServerMiddleware : public IHttpServerMiddleware {
public:
    TMiddlewareFunc GetMiddlewareFunc() override;

protected:
    // The base only passes the request on.
    virtual void ProcessRequest(THttpServerContext& context, const THttpServerProc& next);
};

// A unit of request processing reached through the dispatcher, with its middleware chain.
class TBaseHttpServerModule {
public:
    TBaseHttpServerModule();
    virtual ~TBaseHttpServerModule() = default;
    TBaseHttpServerModule(const TBaseHttpServerModule&) = delete;
    TBaseHttpServerModule& operator=(const TBaseHttpServerModule&) = delete;

    virtual void SetLogEngine(std::shared_ptr<ILogEngine> engine) = 0;
    virtual std::shared_ptr<ILogEngine> GetLogEngine() const = 0;

    // Runs the context through the middleware, first added outermost, then ProcessRequest;
    // closes the response if nobody did.
    void Execute(THttpServerContext& context);
    // Middleware is added while the server is stopped, never while requests run.
    void AddMiddleware(std::shared_ptr<IHttpServerMiddleware> middleware);

protected:
    virtual void ProcessRequest(THttpServerContext& context) = 0;

private:
    void BuildChain();

    std::vector<std::shared_ptr<IHttpServerMiddleware>> FMiddlewareList;
    // The chain is assembled when middleware is added, not per request.
    THttpServerProc FChain;
};

// A module answering under a base URL.
class THttpServerModule : public TBaseHttpServerModule {
public:
    explicit THttpServerModule(std::string_view baseUri) : FBaseUri(baseUri) {}

    void SetLogEngine(std::shared_ptr<ILogEngine> engine) override;
    std::shared_ptr<ILogEngine> GetLogEngine() const override { return FLogger.LogEngine(); }

    const TUri& BaseUri() const { return FBaseUri; }
    // The segments of `uri` after as many as the base URI has; whether those match is the
    // dispatcher's business, not checked here.
    std::vector<std::string> GetRelativeSegments(const TUri& uri) const;

protected:
    const TLogger& Logger() const { return FLogger; }

private:
    TUri FBaseUri;
    TLogger FLogger;
};

}  // namespace Web
