// The admin listener of the built gateway: /live, /ready and /metrics on a loopback
// address, apart from the REST API and its request log.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "FbQuery.h"
#include "support/GatewayDbTest.h"

using TestSupport::Exchange;
using namespace std::chrono_literals;

namespace {

// Ports of their own, so that a gateway already on 2001 and 2002 (an operator's) does not
// meet the test's.
constexpr unsigned short kRestPort = 2011;
constexpr unsigned short kAdminPort = 2012;

std::string Get(const std::string& target, unsigned short port, const std::string& headers = {}) {
    return Exchange("GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + headers + "\r\n", port);
}

std::string Admin(const std::string& path) { return Get(path, kAdminPort); }

std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

std::string Body(const std::string& response) {
    const auto at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// The value of the sample `series` (name and labels as written), or -1 when it is missing.
double Sample(const std::string& metrics, const std::string& series) {
    const auto at = metrics.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::stod(metrics.substr(at + series.size() + 2));
}

// What `promtool check metrics` says of `text`, and whether it accepted it.
std::pair<bool, std::string> Promtool(const std::string& text) {
    const std::string file = std::string(QM_TEST_BINARY_DIR) + "/metrics-" + std::to_string(getpid()) + ".txt";
    FILE* out = std::fopen(file.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    FILE* pipe = popen(("promtool check metrics < '" + file + "' 2>&1").c_str(), "r");
    std::string said;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = pclose(pipe);
    std::remove(file.c_str());
    return {status == 0, said};
}

class AdminTest : public GatewayDbTest {
protected:
    void SetUp() override {
        GatewayDbTest::SetUp();
        if (HasFatalFailure()) return;
        Platform::TFbQuery seed(OwnConnection());
        seed.SetSQL("INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL) VALUES (1, 5, CURRENT_TIMESTAMP, 'a@b.c')");
        seed.Execute();
        seed.SetSQL("ALTER SEQUENCE GEN_TRX_DEP_ID RESTART WITH 10");
        seed.Execute();
    }

    std::unique_ptr<TestSupport::TGatewayProcess> StartGateway() {
        const std::string base = "http://localhost:" + std::to_string(kRestPort) + "/replicate/";
        auto gateway = std::make_unique<TestSupport::TGatewayProcess>(
            FGatewayDirectory,
            std::vector<std::string>{"QUELLMARK_DB_DATABASE=" + FDatabase, "QUELLMARK_DB_SERVER=" + FServer,
                                     "QUELLMARK_BASE_URL=" + base,
                                     "QUELLMARK_ADMIN_URL=http://127.0.0.1:" + std::to_string(kAdminPort) + "/"});
        const std::string started = "Server started at " + base + "\n";
        EXPECT_NE(gateway->ReadUntil(started, 20s).find(started), std::string::npos) << gateway->Errors();
        return gateway;
    }
};

using AdminMetricsTest = AdminTest;
using AdminReadyTest = AdminTest;

TEST_P(AdminMetricsTest, CountersMoveWithTheAnswersAndPromtoolAcceptsThem) {
    auto gateway = StartGateway();
    EXPECT_EQ(StatusLine(Admin("/live")), "HTTP/1.1 200 OK");
    const std::string before = Body(Admin("/metrics"));
    EXPECT_EQ(Sample(before, "quellmark_corrections_booked_total"), 0) << before;

    const std::string first = Get("/replicate/correction?Id=1", kRestPort);
    EXPECT_EQ(StatusLine(first), "HTTP/1.1 200 OK") << first;
    EXPECT_EQ(StatusLine(Get("/replicate/correction?Id=1", kRestPort, "Idempotency-Key: k1\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Get("/replicate/correction?Id=1", kRestPort, "Idempotency-Key: k1\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Get("/replicate/correction?Id=99", kRestPort)), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(StatusLine(Get("/replicate/", kRestPort)), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Get("/replicate/TRX_DEP", kRestPort)), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(StatusLine(Get("/replicate/nothing-here", kRestPort)), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLine(Get("/replicate/swaggerui", kRestPort)), "HTTP/1.1 200 OK");

    const struct {
        const char* Series;
        double Value;
    } expected[] = {
        {R"(quellmark_http_requests_total{method="GET",status="200",kind="operation"})", 3},
        {R"(quellmark_http_requests_total{method="GET",status="403",kind="operation"})", 1},
        {R"(quellmark_http_requests_total{method="GET",status="200",kind="service_document"})", 1},
        {R"(quellmark_http_requests_total{method="GET",status="403",kind="entity_set"})", 1},
        {R"(quellmark_http_requests_total{method="GET",status="404",kind="refused"})", 1},
        {R"(quellmark_http_requests_total{method="GET",status="200",kind="page"})", 1},
        {"quellmark_http_request_duration_seconds_count", 8},
        {R"(quellmark_http_request_duration_seconds_bucket{le="+Inf"})", 8},
        // The keyed repeat booked nothing.
        {"quellmark_corrections_booked_total", 2},
        {"quellmark_idempotent_replays_total", 1},
        {"quellmark_pool_connections", 20},
        {"quellmark_pool_connections_in_use", 0},
        {"quellmark_log_lines_lost_total", 0},
    };
    // A request is counted once its answer is out, so the client may be a moment ahead; and
    // a scrape reads one series after another, so it may catch a request counted in the
    // histogram but not yet by its status: ask again until every series has caught up.
    const auto caughtUp = [&](const std::string& metrics) {
        return std::all_of(std::begin(expected), std::end(expected),
                           [&](const auto& e) { return Sample(metrics, e.Series) == e.Value; });
    };
    std::string response = Admin("/metrics");
    for (const auto deadline = std::chrono::steady_clock::now() + 2s;
         !caughtUp(Body(response)) && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        response = Admin("/metrics");
    }
    EXPECT_NE(response.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << response;
    const std::string metrics = Body(response);
    for (const auto& e : expected) EXPECT_EQ(Sample(metrics, e.Series), e.Value) << e.Series << "\n" << metrics;
    EXPECT_GT(Sample(metrics, "process_resident_memory_bytes"), 1e6);
    EXPECT_GT(Sample(metrics, "process_open_fds"), 3);

    const auto [accepted, said] = Promtool(metrics);
    EXPECT_TRUE(accepted) << said;

    // Asking the admin listener is not a request to log, and the REST API does not know its
    // paths.
    EXPECT_EQ(StatusLine(Get("/metrics", kRestPort)), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLine(Admin("/nothing")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLine(Exchange("POST /ready HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", kAdminPort)),
              "HTTP/1.1 405 Method Not Allowed");
    const std::string log = gateway->File("Rest.log");
    EXPECT_NE(log.find("GET /replicate/correction?Id=1 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("/live"), std::string::npos) << log;
    EXPECT_EQ(log.find("/metrics"), std::string::npos) << log;
}

// Stopping the database server makes the gateway unready, not dead; it is ready again once
// the server is back, with no restart of the gateway.
TEST_P(AdminReadyTest, ReadyFollowsTheDatabaseServerWithoutARestart) {
    auto gateway = StartGateway();
    EXPECT_EQ(Body(Admin("/ready")), "ready\n");

    ASSERT_TRUE(FbTestServer("stop", FState));
    const std::string unready = Admin("/ready");
    EXPECT_EQ(StatusLine(unready), "HTTP/1.1 503 Service Unavailable") << unready;
    EXPECT_TRUE(std::regex_match(Body(unready), std::regex("not ready: [^\r\n]+\n"))) << unready;
    EXPECT_EQ(StatusLine(Admin("/live")), "HTTP/1.1 200 OK");

    ASSERT_TRUE(FbTestServer("resume", FState));
    // The first check after the restart may still meet a connection the server dropped;
    // the pool replaces it, and the next check answers.
    std::string ready;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline && StatusLine(ready) != "HTTP/1.1 200 OK";
         std::this_thread::sleep_for(100ms)) {
        ready = Admin("/ready");
    }
    EXPECT_EQ(StatusLine(ready), "HTTP/1.1 200 OK") << ready;
}

INSTANTIATE_TEST_SUITE_P(Embedded, AdminMetricsTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });
INSTANTIATE_TEST_SUITE_P(Tcp, AdminReadyTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });

}  // namespace
