#pragma once

#include <functional>
#include <memory>

#include "Orm.Drivers.Interfaces.h"
#include "Rest.ObjectPool.h"

namespace Rest {

// A pooled database connection as its users see it: every call goes to the real
// connection. When its user lets go, the connection goes back to the pool open, with any
// transaction the user left open rolled back.
class TDBConnectionWrapper : public TInterfaceWrapper<Orm::IDBConnection>, public Orm::IDBConnection {
public:
    TDBConnectionWrapper(std::shared_ptr<Orm::IDBConnection> connection, TCustomObjectPool& pool);

    void Connect() override { FInterface->Connect(); }
    void Disconnect() override { FInterface->Disconnect(); }
    bool IsConnected() override { return FInterface->IsConnected(); }
    std::shared_ptr<Orm::IDBStatement> CreateStatement() override { return FInterface->CreateStatement(); }
    std::shared_ptr<Orm::IDBTransaction> BeginTransaction() override { return FInterface->BeginTransaction(); }
    std::string SqlDialect() override { return FInterface->SqlDialect(); }

    // False once the connection failed at the connection level or kept a transaction open:
    // the pool then replaces it with a new one.
    bool Reusable() const;

protected:
    void BeforeReturn() override;

private:
    Orm::IDBPoolableConnection* const FPoolable;  // the connection's own view, if it has one
};

// Up to `poolSize` database connections, each made when first needed and kept open for
// the next request. A request waits up to 10 seconds for a connection to come back.
class TDBConnectionPool : public Orm::IDBConnectionPool {
public:
    using TCreateConnection = std::function<std::shared_ptr<Orm::IDBConnection>()>;

    TDBConnectionPool(int poolSize, std::shared_ptr<Orm::IDBConnectionFactory> factory);
    TDBConnectionPool(int poolSize, TCreateConnection createItem);
    TDBConnectionPool(const TDBConnectionPool&) = delete;
    TDBConnectionPool& operator=(const TDBConnectionPool&) = delete;

    // The connection handed out holds its pool: the pool lives as long as any connection
    // taken from it.
    std::shared_ptr<Orm::IDBConnection> GetConnection() override;
    void CleanUp(uint32_t inactivityTimeout) { FPool->CleanUp(inactivityTimeout); }
    TCustomObjectPool& ObjectPool() const { return *FPool; }

private:
    std::shared_ptr<Orm::IDBConnectionFactory> FFactory;
    std::shared_ptr<TObjectPool<TDBConnectionWrapper>> FPool;
};

}  // namespace Rest
