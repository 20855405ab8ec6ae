/*
 * Wraps pooled database connections and hands them out from an object pool that makes wrappers on
 * demand. When a wrapper is given back, it rolls back any transaction left open. If its connection
 * cannot serve again, it reports that on standard error. The pool's factory flags such wrappers
 * through their Reusable state.
 */
#include "Rest.ConnectionPool.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Rest {
namespace {

void Report(const char* what, std::string detail = {}) {
    // Newlines in the detail become spaces so each report stays on one line; an empty detail
    // prints just "Connection pool: " and the what text.
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    std::fprintf(stderr, "Connection pool: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
}

}  // namespace

TDBConnectionWrapper::TDBConnectionWrapper(std::shared_ptr<Orm::IDBConnection> connection, TCustomObjectPool& pool)
    : TInterfaceWrapper(std::move(connection), pool),
      FPoolable(dynamic_cast<Orm::IDBPoolableConnection*>(FInterface.get())) {}

// A connection with no poolable view is always taken as reusable.
bool TDBConnectionWrapper::Reusable() const { return FPoolable == nullptr || FPoolable->Reusable(); }

void TDBConnectionWrapper::BeforeReturn() {
    if (FPoolable == nullptr) return;
    try {
        // A failing rollback is reported and caught, so the return goes on.
        FPoolable->RollbackOpenTransaction();
    } catch (const std::exception& e) {
        Report("rolling back a transaction left open failed", e.what());
    }
    // Checked after the rollback attempt, whether or not that attempt threw.
    if (!FPoolable->Reusable()) {
        Report(
            "a database connection cannot serve again (lost, or a transaction stayed open); its next user gets a new "
            "one");
    }
}

TDBConnectionPool::TDBConnectionPool(int poolSize, std::shared_ptr<Orm::IDBConnectionFactory> factory)
    : TDBConnectionPool(poolSize, [factory] { return factory->CreateConnection(); }) {
    FFactory = std::move(factory);
}

TDBConnectionPool::TDBConnectionPool(int poolSize, TCreateConnection createItem) {
    // Items are made only inside GetConnection, while this object exists.
    auto factory = std::make_unique<TPoolItemAnonymousFactory<TDBConnectionWrapper>>(
        [this, createItem = std::move(createItem)] {
            return std::make_unique<TDBConnectionWrapper>(createItem(), *FPool);
        },
        nullptr, [](TDBConnectionWrapper& wrapper) { return !wrapper.Reusable(); });
    // A size of 0 or below becomes 1.
    FPool = std::make_shared<TObjectPool<TDBConnectionWrapper>>(std::max(poolSize, 1), std::move(factory));
}

std::shared_ptr<Orm::IDBConnection> TDBConnectionPool::GetConnection() {
    TDBConnectionWrapper* wrapper = FPool->Acquire();
    // The reference taken here is released by the deleter when the last holder lets go; the
    // deleter's copy of FPool keeps the pool alive until then.
    wrapper->AddRef();
    return std::shared_ptr<Orm::IDBConnection>(wrapper,
                                               [pool = FPool](TDBConnectionWrapper* handed) { handed->Release(); });
}

}  // namespace Rest
