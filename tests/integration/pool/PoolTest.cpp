/*
 * Integration tests of the connection pool from Rest.ObjectPool, run through the PoolTest fixture
 * against an embedded and a TCP database. A connection's ConnectionId tells whether the pool
 * reused it or made a new one. The tests check that statement errors leave a pooled connection in
 * service and that a connection keeps the FbApi settings it was made with. They also check that an
 * uncommitted transaction does not outlive release, that failed factory calls take no slot, and,
 * in PoolWaitTest, that a pool of one blocks and then times out.
 */
#include <gmock/gmock.h>

#include <future>

#include "PoolFixture.h"
#include "Rest.ObjectPool.h"

using namespace std::chrono_literals;
using Platform::EFbError;
using ::testing::HasSubstr;

namespace {

// The fixed ID 1 makes a second execution fail on the key, which gives a statement error without
// harming the connection.
const char* const InsertRow =
    "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL) VALUES (1, 10.5, CURRENT_TIMESTAMP, 'a@example.com')";

}  // namespace

TEST_P(PoolTest, ConnectionStaysOpenForTheNextRequestThroughStatementErrors) {
    const auto pool = Pool();
    int64_t id = 0;
    {
        // Leaving this block hands the connection back to the pool, so the next GetConnection
        // should return the same one.
        const auto connection = pool->GetConnection();
        id = ConnectionId(*connection);
        EXPECT_EQ(Execute(*connection, InsertRow), 1);
    }
    {
        const auto connection = pool->GetConnection();
        EXPECT_TRUE(connection->IsConnected());
        EXPECT_EQ(ConnectionId(*connection), id) << "no reconnect per request";
        try {
            Execute(*connection, InsertRow);
            FAIL() << "the duplicate key was accepted";
        } catch (const EFbError& e) {
            // A duplicate key must come out as an ordinary statement error, not one that marks the
            // connection as lost.
            EXPECT_FALSE(e.ConnectionLost()) << e.Message();
        }
    }
    EXPECT_EQ(ConnectionId(*pool->GetConnection()), id) << "a statement error keeps the connection";
    EXPECT_FALSE(FContainer->FbApi().Connected()) << "FbApi is only the pattern of the pooled connections";
}

TEST_P(PoolTest, ConnectionsCarryFbApiSettingsAsTheyWereWhenMade) {
    const auto pool = Pool();
    const int64_t id = ConnectionId(*pool->GetConnection());
    // Changed while the first connection sits idle in the pool, so only connections created after
    // this point see the missing database.
    FContainer->FbApi().SetParam("Database", FDataDir + "/no-such.fdb");
    const auto made = pool->GetConnection();
    EXPECT_EQ(ConnectionId(*made), id) << "the connection made before keeps its database";
    // `made` is still held, so the pool must create a second connection. GetConnection returns
    // without error, and the failure only appears at its first statement.
    const auto madeNow = pool->GetConnection();
    try {
        ConnectionId(*madeNow);
        FAIL() << "a connection made now opened the old database";
    } catch (const EFbError& e) {
        EXPECT_THAT(e.Message(), HasSubstr("no-such.fdb"));
    }
}

TEST_P(PoolTest, TransactionLeftOpenIsRolledBackOnRelease) {
    const auto pool = Pool();
    {
        const auto connection = pool->GetConnection();
        const auto transaction = connection->BeginTransaction();
        // The transaction is left uncommitted, and both it and the connection go out of scope at
        // the end of the block.
        Execute(*connection, InsertRow);
    }
    const auto connection = pool->GetConnection();
    // Connect() opens a connection outside the pool, so the counts below show only committed rows.
    const auto other = Connect();
    EXPECT_EQ(Scalar(*other, "SELECT COUNT(*) FROM TRX_DEP"), Base::TValue(int64_t{0}));
    // The next user's transaction is its own: it commits.
    const auto transaction = connection->BeginTransaction();
    Execute(*connection, InsertRow);
    transaction->Commit();
    EXPECT_EQ(Scalar(*other, "SELECT COUNT(*) FROM TRX_DEP"), Base::TValue(int64_t{1}));
}

TEST_P(PoolTest, FailingFactoryCostsNoCapacity) {
    // Two slots and three failing requests: if a failed factory call kept its slot, the third
    // request would wait instead of failing with the adapter error.
    FContainer->RestPoolApi().SetSize(2);
    FContainer->OrmApi().SetAdapterName("Nope");
    const auto pool = Pool();
    for (int i = 0; i < 3; ++i) {
        try {
            pool->GetConnection();
            FAIL() << "a connection from an unknown adapter";
        } catch (const Orm::EOrmConnectionException& e) {
            EXPECT_STREQ(e.what(), "Adapter \"Nope\" not found");
        }
    }
    FContainer->OrmApi().SetAdapterName("FbClient");
    const auto a = pool->GetConnection();
    const auto b = pool->GetConnection();
    // Two live connections with different ids show that both slots are still free after the
    // failures.
    EXPECT_NE(ConnectionId(*a), ConnectionId(*b));
}

INSTANTIATE_TEST_SUITE_P(Embedded, PoolTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });
INSTANTIATE_TEST_SUITE_P(Tcp, PoolTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });

// A separate suite, so the slow timeout test runs in the embedded mode only.
class PoolWaitTest : public PoolTest {};

TEST_P(PoolWaitTest, SecondRequestWaitsForTheOnlyConnectionAndFailsAfterTenSeconds) {
    FContainer->RestPoolApi().SetSize(1);
    const auto pool = Pool();
    auto first = pool->GetConnection();
    const int64_t id = ConnectionId(*first);

    // Runs on its own thread because the request is expected to block while `first` is held.
    auto second = std::async(std::launch::async, [&] { return pool->GetConnection(); });
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second request did not wait";
    // Releasing the only connection must wake the waiting request, which then receives that same
    // connection.
    first.reset();
    const auto held = second.get();
    EXPECT_EQ(ConnectionId(*held), id);

    // `held` still occupies the only slot, so this request can only time out, and the time it
    // takes must reach ten seconds.
    const auto start = std::chrono::steady_clock::now();
    try {
        pool->GetConnection();
        FAIL() << "a second connection from a pool of one";
    } catch (const Rest::EPoolAcquireException& e) {
        EXPECT_STREQ(e.what(), "Cannot retrieve object from object pool.");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 10s);
}

INSTANTIATE_TEST_SUITE_P(Embedded, PoolWaitTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });
