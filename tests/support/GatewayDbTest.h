#pragma once

// The built gateway run headless on port 2001 over a database of the test's own: through
// the embedded engine, or over TCP to a Firebird server that each Tcp case starts for
// itself (the gateway's database stays open across the case, so no shared server will do).

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/DbFixture.h"
#include "support/GatewayProcess.h"

class GatewayDbTest : public DbTest {
protected:
    static constexpr const char* kStarted = "Server started at http://localhost:2001/replicate/\n";

    void SetUp() override {
        if (GetParam() == TDbMode::Tcp) {
            FState = std::string(QM_TEST_BINARY_DIR) + "/server-" + std::to_string(getpid());
            ASSERT_TRUE(FbTestServer("start", FState));
        }
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        char directory[] = "/tmp/qm-gateway-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        FGatewayDirectory = directory;
    }

    void TearDown() override {
        std::filesystem::remove_all(FGatewayDirectory);
        DbTest::TearDown();
        if (!FState.empty()) {
            FbTestServer("stop", FState);
            std::filesystem::remove_all(FState);
        }
    }

    std::string ServerState() const override { return FState.empty() ? DbTest::ServerState() : FState; }

    // A connection of the test's own, closed when its last query goes.
    std::shared_ptr<Platform::TFbConnection> OwnConnection() {
        auto connection = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
        connection->Connect();
        return connection;
    }

    // The gateway on the test's database, with `environment` ("NAME=value") added, once it
    // says it has started.
    std::unique_ptr<TestSupport::TGatewayProcess> StartGateway(const std::vector<std::string>& environment = {}) {
        std::vector<std::string> all = {"QUELLMARK_DB_DATABASE=" + FDatabase, "QUELLMARK_DB_SERVER=" + FServer};
        all.insert(all.end(), environment.begin(), environment.end());
        auto gateway = std::make_unique<TestSupport::TGatewayProcess>(FGatewayDirectory, all);
        using namespace std::chrono_literals;
        EXPECT_NE(gateway->ReadUntil(kStarted, 20s).find(kStarted), std::string::npos) << gateway->Errors();
        return gateway;
    }

    std::string FState;
    std::string FGatewayDirectory;
};
