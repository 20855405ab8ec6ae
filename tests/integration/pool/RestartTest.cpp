/*
 * Tests that the connection pool recovers when its database server is stopped and brought back.
 * RestartTest runs a server of its own in a state directory named after the process id, and passes
 * that directory to the PoolTest fixture through ServerState. The test fills the pool with two
 * connections and stops the server. It then checks that each broken connection fails once with a
 * lost-connection error and is replaced on the first request after that failure.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "PoolFixture.h"

using Platform::EFbError;

// A Firebird server of the test's own, stopped and started again inside the test.
class RestartTest : public PoolTest {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes from sharing a server state directory.
        FState = std::string(QM_TEST_BINARY_DIR) + "/restart-" + std::to_string(getpid());
        ASSERT_TRUE(Server("start"));
        PoolTest::SetUp();
    }

    // Pooled connections are torn down before the server stops, and the state directory is removed
    // last.
    void TearDown() override {
        PoolTest::TearDown();
        Server("stop");
        std::filesystem::remove_all(FState);
    }

    std::string ServerState() const override { return FState; }

    // Runs the script through the shell with the state directory in single quotes, and returns
    // true only when the script exits with status 0.
    bool Server(const std::string& command) const {
        const std::string line = std::string(std::getenv("QM_SOURCE_DIR")) + "/scripts/fb-test-server " + command +
                                 " '" + FState + "' > /dev/null";
        return std::system(line.c_str()) == 0;
    }

    std::string FState;
};

TEST_P(RestartTest, PoolHealsAfterTheDatabaseServerRestarts) {
    const auto pool = Pool();
    int64_t first = 0;
    int64_t second = 0;
    {
        // Both are held at once, so the pool ends up with two distinct connections.
        const auto a = pool->GetConnection();
        const auto b = pool->GetConnection();
        first = ConnectionId(*a);
        second = ConnectionId(*b);
    }

    ASSERT_TRUE(Server("stop"));
    try {
        ConnectionId(*pool->GetConnection());
        FAIL() << "a statement ran with the server stopped";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.Message();
    }
    ASSERT_TRUE(Server("resume"));

    // The connection whose failure was seen is replaced at once.
    const auto a = pool->GetConnection();
    EXPECT_NE(ConnectionId(*a), first);
    // One not used since the restart fails on its first use, then is replaced too.
    auto b = pool->GetConnection();
    try {
        ConnectionId(*b);
        FAIL() << "a connection to the stopped server ran a statement";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.Message();
    }
    // Handing back the failed connection lets the pool drop it, so the next request gets a fresh
    // one.
    b.reset();
    b = pool->GetConnection();
    EXPECT_NE(ConnectionId(*b), second);
    EXPECT_EQ(Execute(*b,
                      "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL) "
                      "VALUES (1, 1, CURRENT_TIMESTAMP, 'a@example.com')"),
              1);
    // A connection outside the pool sees the row, which shows the insert through the healed
    // connection was committed.
    EXPECT_EQ(Scalar(*Connect(), "SELECT COUNT(*) FROM TRX_DEP"), Base::TValue(int64_t{1}));
}

INSTANTIATE_TEST_SUITE_P(Restart, RestartTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });
