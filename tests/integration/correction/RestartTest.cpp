#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CorrectionFixture.h"

using Correction::CorrectionTest;
using Correction::RawResponse;

namespace {

// A Firebird server of the test's own, stopped and started again while the gateway serves.
class RestartTest : public CorrectionTest {
protected:
    void SetUp() override {
        FState = std::string(QM_TEST_BINARY_DIR) + "/restart-" + std::to_string(getpid());
        ASSERT_TRUE(Server("start"));
        CorrectionTest::SetUp();
    }

    void TearDown() override {
        CorrectionTest::TearDown();
        Server("stop");
        std::filesystem::remove_all(FState);
    }

    std::string ServerState() const override { return FState; }

    bool Server(const std::string& command) const { return FbTestServer(command, FState); }

    // Sends `count` corrections from `clients` connections at once; returns how many were
    // answered 200. Every other answer must be an error response.
    int Burst(int clients, int count) {
        std::atomic<int> left{count};
        std::atomic<int> booked{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&] {
                while (left.fetch_sub(1) > 0) {
                    const RawResponse response = Send("GET", "correction?Id=5");
                    if (response.Status() == 200) {
                        ++booked;
                    } else {
                        EXPECT_GE(response.Status(), 500) << response.body;
                        EXPECT_NE(response.body.find("\"error\""), std::string::npos) << response.body;
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        return booked;
    }

    std::string FState;
};

}  // namespace

TEST_P(RestartTest, CorrectionsFailWhileTheDatabaseIsAwayAndSucceedOnceItIsBack) {
    int booked = Burst(4, 20);
    EXPECT_EQ(booked, 20);

    ASSERT_TRUE(Server("stop"));
    EXPECT_EQ(Burst(4, 20), 0);

    ASSERT_TRUE(Server("resume"));
    // A pooled connection that was not used while the server was away fails on its first
    // use and is replaced; after that, every correction succeeds.
    booked += Burst(4, 20 + PoolSize());
    EXPECT_EQ(Burst(4, 20), 20);
    booked += 20;

    Reconnect();
    EXPECT_EQ(Rows().size(), 3u + static_cast<size_t>(booked)) << "a row without its 200, or a 200 without its row";
}

INSTANTIATE_TEST_SUITE_P(Restart, RestartTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });
