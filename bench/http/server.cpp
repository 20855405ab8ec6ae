// Benchmark server: one module under /bench/ answering /bench/403 with an empty 403 and
// /bench/json with the fixed JSON body read from BODYFILE. Usage: bench_http_server PORT
// BODYFILE (port 0: any free port). Prints "port=N" once listening and stops on SIGINT or
// SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Web.HttpServer.Module.h"
#include "Web.HttpSys.Server.h"

namespace {

class TBenchModule : public Web::THttpServerModule {
public:
    TBenchModule(const std::string& baseUrl, std::string json) : THttpServerModule(baseUrl), FJson(std::move(json)) {}

protected:
    void ProcessRequest(Web::THttpServerContext& context) override {
        auto& response = context.Response();
        const auto& segments = context.Request().Uri().Segments();
        if (!segments.empty() && segments.back() == "json") {
            response.SetStatusCode(200);
            response.SetContentType("application/json");
            response.Close(FJson);
        } else {
            response.SetStatusCode(403);
            response.Close();
        }
    }

private:
    const std::string FJson;
};

class TBenchServer : public Web::THttpSysServer {
public:
    explicit TBenchServer(std::string port) : FPort(std::move(port)) {}

protected:
    void UpdateUrlPrefixes() override { Session().UrlPrefixes() = {"http://+:" + FPort + "/bench/"}; }

private:
    std::string FPort;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT BODYFILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TBenchServer server(argv[1]);
    server.AddModule(std::make_unique<TBenchModule>("http://localhost/bench/", json));
    server.Start();
    std::printf("port=%u\n", server.Session().Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
