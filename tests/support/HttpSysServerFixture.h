#pragma once

// The real server on a free loopback port with one module whose answer each test supplies.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Web.Comp.HttpSysDispatcher.h"
#include "Web.HttpServer.Module.h"
#include "Web.HttpSys.Server.h"
#include "Web.Logger.h"

namespace TestSupport {

using THandler = std::function<void(Web::THttpServerContext&)>;

class TLambdaModule : public Web::THttpServerModule {
public:
    TLambdaModule(std::string_view baseUri, THandler handler)
        : THttpServerModule(baseUri), FHandler(std::move(handler)) {}

protected:
    void ProcessRequest(Web::THttpServerContext& context) override { FHandler(context); }

private:
    THandler FHandler;
};

struct TCollectingLog : Web::ILogEngine {
    void Log(const std::string& message) override {
        std::lock_guard lock(FLock);
        FLines.push_back(message);
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(FLock);
        return FLines;
    }
    std::mutex FLock;
    std::vector<std::string> FLines;
};

// Listens on a free port: every prefix is registered with port 0, whatever its module says.
class TFreePortServer : public Web::THttpSysServer {
protected:
    void UpdateUrlPrefixes() override {
        THttpSysServer::UpdateUrlPrefixes();
        for (auto& prefix : Session().UrlPrefixes()) {
            const auto portStart = prefix.find(':', prefix.find("://") + 3) + 1;
            prefix.replace(portStart, prefix.find('/', portStart) - portStart, "0");
        }
    }
};

// A dispatcher component that listens on a free loopback port instead of the base URL's.
class TFreePortDispatcher : public Web::TWebHttpSysDispatcher {
public:
    unsigned short Port() { return HttpSys().Session().Port(); }

protected:
    std::unique_ptr<Web::THttpSysServer> CreateHttpSys() override { return std::make_unique<TFreePortServer>(); }
};

class HttpSysServerFixture {
public:
    explicit HttpSysServerFixture(THandler handler, std::string_view baseUri = "http://localhost:2001/app/") {
        FServer.AddModule(std::make_unique<TLambdaModule>(baseUri, std::move(handler)));
        FServer.SetLogEngine(FLog);
        FServer.Session().SetTimeouts(500, 500);
        FServer.Start();
        FPort = FServer.Session().Port();
    }
    // Stopped before the server object is taken apart, as the dispatcher component does:
    // a request still finishing on a worker must not meet a half-destroyed server.
    ~HttpSysServerFixture() { FServer.Stop(); }
    HttpSysServerFixture(const HttpSysServerFixture&) = delete;
    HttpSysServerFixture& operator=(const HttpSysServerFixture&) = delete;

    // The port of the first start; later starts pick a port of their own.
    unsigned short Port() const { return FPort; }
    TFreePortServer& Server() { return FServer; }
    std::vector<std::string> Log() { return FLog->Lines(); }

private:
    std::shared_ptr<TCollectingLog> FLog = std::make_shared<TCollectingLog>();
    TFreePortServer FServer;
    unsigned short FPort = 0;
};

// Answers with what arrived: method, URL, protocol and body, as text.
inline void Echo(Web::THttpServerContext& context) {
    auto& request = context.Request();
    const auto& body = request.Content();
    auto& response = context.Response();
    response.SetStatusCode(200);
    response.SetContentType("text/plain");
    response.Close(request.Method() + " " + request.RawUri() + " " + request.Protocol() + " " +
                   std::string(body.begin(), body.end()));
}

}  // namespace TestSupport
