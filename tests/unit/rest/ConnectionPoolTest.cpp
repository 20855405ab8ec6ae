/*
 * Tests the database connection pool and the component that creates it, using a fake connection
 * that counts disconnects and rollbacks and can be marked lost or made to fail its rollback. A
 * fake source records every connection the pool's factory makes, so a test tells reuse from
 * replacement by the size of that list and checks use counts to see what was freed. A handle from
 * GetConnection goes back to the pool only when its last copy is released. On release the pool
 * rolls back a transaction left open, and it drops and replaces a connection that can no longer
 * serve, writing a message to stderr.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Rest.Comp.ConnectionPool.h"
#include "Rest.ConnectionPool.h"

using Orm::IDBConnection;
using Rest::TDBConnectionPool;

namespace {

// Stands in for a database connection: counts what the pool does to it.
struct TFakeConnection : IDBConnection, Orm::IDBPoolableConnection {
    int Disconnects = 0;
    int Rollbacks = 0;
    bool TransactionOpen = false;
    bool Lost = false;
    bool RollbackFails = false;

    void Connect() override {}
    void Disconnect() override { ++Disconnects; }
    bool IsConnected() override { return true; }
    std::shared_ptr<Orm::IDBStatement> CreateStatement() override { return nullptr; }
    std::shared_ptr<Orm::IDBTransaction> BeginTransaction() override {
        TransactionOpen = true;
        return nullptr;
    }
    std::string SqlDialect() override { return "Firebird"; }

    // Without an open transaction this does nothing. Otherwise the attempt is counted before it
    // can throw, so Rollbacks rises even on failure. A failed rollback leaves TransactionOpen
    // true, which makes Reusable false.
    void RollbackOpenTransaction() override {
        if (!TransactionOpen) return;
        ++Rollbacks;
        if (RollbackFails) throw std::runtime_error("rollback failed\n-second line");
        TransactionOpen = false;
    }
    // A connection may serve again only if it is not marked lost and no transaction is still open.
    bool Reusable() override { return !Lost && !TransactionOpen; }
};

struct TFakeSource {
    std::vector<std::shared_ptr<TFakeConnection>> Made;

    // Each call makes a new pool whose factory appends to Made. The short acquire timeout makes a
    // blocked GetConnection throw EPoolAcquireException instead of waiting.
    std::shared_ptr<TDBConnectionPool> Pool(int size) {
        auto pool = std::make_shared<TDBConnectionPool>(size, [this] {
            Made.push_back(std::make_shared<TFakeConnection>());
            return Made.back();
        });
        pool->ObjectPool().SetAcquireTimeout(100);
        return pool;
    }
};

}  // namespace

TEST(DBConnectionPool, LastReleaseHandsTheOpenConnectionBackForTheNextUser) {
    TFakeSource source;
    auto pool = source.Pool(1);
    {
        auto connection = pool->GetConnection();
        // The copy keeps the handle alive after connection.reset(), so the one-slot pool has
        // nothing to hand out.
        auto copy = connection;
        connection.reset();
        EXPECT_THROW(pool->GetConnection(), Rest::EPoolAcquireException) << "a copy still holds it";
        EXPECT_EQ(copy->SqlDialect(), "Firebird");
    }
    // Once the copy leaves scope the same connection comes back: Made stays at one and it was
    // never disconnected.
    auto again = pool->GetConnection();
    ASSERT_EQ(source.Made.size(), 1u) << "no new connection per request";
    EXPECT_EQ(source.Made[0]->Disconnects, 0);
}

TEST(DBConnectionPool, OpenTransactionIsRolledBackAndLostConnectionReplaced) {
    TFakeSource source;
    auto pool = source.Pool(1);
    // The temporary handle is released at the end of this statement with its transaction still
    // open, so the pool rolls it back straight away.
    pool->GetConnection()->BeginTransaction();
    EXPECT_EQ(source.Made[0]->Rollbacks, 1);
    EXPECT_FALSE(source.Made[0]->TransactionOpen);
    auto kept = pool->GetConnection();
    EXPECT_EQ(source.Made.size(), 1u) << "a rolled-back connection is kept";
    kept.reset();

    auto failing = pool->GetConnection();
    source.Made[0]->Lost = true;  // while in use, as a failing statement would
    testing::internal::CaptureStderr();
    failing.reset();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Connection pool: a database connection cannot serve again"),
              std::string::npos);
    pool->GetConnection();
    EXPECT_EQ(source.Made.size(), 2u) << "the lost connection is replaced";
    // A use count of 1 means only Made still holds the dropped connection.
    EXPECT_EQ(source.Made[0].use_count(), 1) << "and freed";

    // A transaction that cannot be rolled back never reaches the next user.
    source.Made[1]->RollbackFails = true;
    testing::internal::CaptureStderr();
    // The rollback throws. The newline in its message shows as a space in the stderr line, and the
    // connection is dropped, so the next request makes a third one.
    pool->GetConnection()->BeginTransaction();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Connection pool: rolling back a transaction left open failed: rollback failed -second line\n"),
              std::string::npos);
    pool->GetConnection();
    EXPECT_EQ(source.Made.size(), 3u);
}

TEST(DBConnectionPool, ConnectionKeepsItsPoolAliveAndIsNeverSharedWhileInUse) {
    TFakeSource source;
    // The temporary pool is gone after this statement, but the handle keeps it alive.
    auto connection = source.Pool(1)->GetConnection();
    EXPECT_EQ(connection->SqlDialect(), "Firebird") << "the pool object is gone, the connection still works";
    connection.reset();
    EXPECT_EQ(source.Made[0].use_count(), 1) << "the last handle took the pool with it";

    auto pool = source.Pool(2);
    pool->ObjectPool().SetAcquireTimeout(10000);
    std::atomic<int> inUse = 0;
    std::atomic<int> most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto held = pool->GetConnection();
                const int now = ++inUse;
                most = std::max(most.load(), now);
                // Copying a handle takes no second slot, so inUse counts one per loop pass.
                auto copy = held;  // copies of one handle count once
                --inUse;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(most, 2);
    // Made also holds the connection from the first half of this test.
    EXPECT_LE(source.Made.size(), 3u) << "one made above, at most two here";
}

TEST(RestConnectionPool, SizeBelowOneIsStoredAsOne) {
    // Pairs of given and stored size. The default size is 20.
    const std::pair<int, int> cases[] = {{20, 20}, {7, 7}, {1, 1}, {0, 1}, {-3, 1}};
    Rest::TRestConnectionPool component;
    EXPECT_EQ(component.Size(), 20);
    for (const auto& [given, stored] : cases) {
        component.SetSize(given);
        EXPECT_EQ(component.Size(), stored) << given;
    }
}

TEST(RestConnectionPool, PoolIsMadeOnceOverTheConnectionComponent) {
    Rest::TRestConnectionPool component;
    try {
        component.GetPoolInterface();
        FAIL() << "a pool without a connection component";
    } catch (const Rest::ERestConnectionPoolException& e) {
        EXPECT_STREQ(e.what(), "Connection not specified");
    }
    auto orm = std::make_shared<Orm::TOrmConnection>();
    component.SetConnection(orm);
    int created = 0;
    // The callback receives the component and the new pool, and it runs only when the pool is
    // first created.
    component.SetOnPoolInterfaceCreate([&](Rest::TRestConnectionPool& sender, const auto& pool) {
        EXPECT_EQ(&sender, &component);
        EXPECT_NE(pool, nullptr);
        ++created;
    });
    const auto pool = component.GetPoolInterface();
    EXPECT_EQ(component.GetPoolInterface(), pool);
    EXPECT_EQ(created, 1);
    // Connections are asked of the connection component only when one is needed.
    try {
        // Creating the pool did not touch the connection component. The first GetConnection asks
        // it for a connection, and that fails without an adapter name.
        pool->GetConnection();
        FAIL() << "a connection from a component without adapter";
    } catch (const Orm::EOrmConnectionException& e) {
        EXPECT_STREQ(e.what(), "AdapterName not specified");
    }
}
