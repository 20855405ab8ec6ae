// Benchmark server. Under /bench/ the listener alone: /bench/403 answers an empty 403 and
// /bench/json the fixed JSON body read from BODYFILE. Under /replicate/ the REST module as
// the server container composes it, compression then logging to "Rest.log" in the current
// directory (the requests measured never reach for the database). Under /large/ a test
// module behind the same two middlewares answers a collection of 1,000 TTRX_DEP written
// once at start by the entity payload writer. Usage: bench_http_server PORT BODYFILE
// (port 0: any free port). Prints "port=N" once listening and stops on SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Base.Stream.h"
#include "EntitiesUnit.h"
#include "Rest.Model.Manager.h"
#include "Rest.Payload.Json.Factory.h"
#include "Web.HttpServer.Module.h"
#include "Web.HttpSys.Server.h"
#include "Web.Metrics.h"
#include "uServerContainer.h"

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

// A collection of 1,000 transactions in the shape a query on the entity set gives them.
std::string TransactionCollection() {
    std::vector<std::unique_ptr<App::TTRX_DEP>> entities;
    for (int i = 0; i < 1000; ++i) {
        auto& e = *entities.emplace_back(std::make_unique<App::TTRX_DEP>());
        e.SetID(200000 + i);
        e.SetPRICE_VAL(i % 9 == 0 ? -2500.0 : (i * 7919 % 100000) / 100.0);
        e.SetDATE_TRX(Base::TDateTime::FromParts({2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 11) % 60, 0}));
        e.SetEMAIL("client" + std::to_string(i % 257) + "@example.org");
        if (i % 3 != 0) e.SetDESCRIPTION("Payment of invoice " + std::to_string(i * 17));
        if (i % 4 != 0) e.SetCHANNEL(std::string(i % 2 ? "web" : "mobile"));
        if (i % 10 == 0) e.SetID_TRX_CORRECTION(200000 + i - 3);
    }
    std::string body;
    Base::TStringSink sink(body);
    Rest::TRestPayloadJsonFactory factory(Rest::TRestOrmModel::Default(), "http://localhost/replicate/");
    const auto writer = factory.CreateEntityCollectionWriter(sink);
    writer->SetSerializeInstanceRef(Base::TInstanceRefSerialization::IfRecursive);
    writer->SetSerializeInstanceType(Base::TInstanceTypeSerialization::IfNeeded);
    writer->Start(*Base::TRttiRegistry::Instance().FindClass(typeid(App::TTRX_DEP)));
    for (const auto& e : entities) writer->SerializeItem(e.get());
    writer->Finish();
    return body;
}

class TLargeModule : public Web::THttpServerModule {
public:
    explicit TLargeModule(const std::string& baseUrl) : THttpServerModule(baseUrl), FBody(TransactionCollection()) {}

protected:
    void ProcessRequest(Web::THttpServerContext& context) override {
        auto& response = context.Response();
        response.SetStatusCode(200);
        response.SetContentType("application/json");
        response.Close(FBody);
    }

private:
    const std::string FBody;
};

class TBenchServer : public Web::THttpSysServer {
public:
    explicit TBenchServer(std::string port) : FPort(std::move(port)) {}

protected:
    void UpdateUrlPrefixes() override {
        Session().UrlPrefixes() = {"http://+:" + FPort + "/bench/", "http://+:" + FPort + "/replicate/",
                                   "http://+:" + FPort + "/large/"};
    }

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
    // QM_BENCH_METRICS=1 counts every request as the gateway does with its admin listener
    // on, so that one run measures the counters' cost against the same server without.
    if (const char* metrics = std::getenv("QM_BENCH_METRICS"); metrics != nullptr && std::string(metrics) == "1") {
        server.Dispatcher().SetMetrics(std::make_shared<Web::TServerMetrics>());
    }
    server.AddModule(std::make_unique<TBenchModule>("http://localhost/bench/", json));
    App::TServerContainer container;
    container.RestApi().SetBaseUrl("http://localhost/replicate/");
    server.AddModule(container.RestApi().CreateModule());
    auto large = std::make_unique<TLargeModule>("http://localhost/large/");
    large->AddMiddleware(container.RestApiCompress().GetMiddlewareInterface());
    large->AddMiddleware(container.RestApiLoggingError().GetMiddlewareInterface());
    server.AddModule(std::move(large));
    server.Start();
    std::printf("port=%u\n", server.Session().Port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
