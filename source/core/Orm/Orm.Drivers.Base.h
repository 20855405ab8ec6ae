#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Orm.Drivers.Interfaces.h"

namespace Orm {

// Base of an adapter over a platform connection of type T. The adapter owns the connection
// when told so; otherwise it only observes it and forgets it once its owner frees it, after
// which the adapter's operations do nothing (or yield nothing).
template <class T>
class TDriverConnectionAdapter {
public:
    TDriverConnectionAdapter(std::shared_ptr<T> connection, bool ownsConnection, std::string sqlDialect)
        : FConnection(connection),
          FOwnedConnection(ownsConnection ? std::move(connection) : nullptr),
          FSqlDialect(std::move(sqlDialect)) {}

    // The adapted connection while it exists, else null.
    std::shared_ptr<T> AdaptedConnection() const { return FConnection.lock(); }
    const std::string& ConfiguredSqlDialect() const { return FSqlDialect; }

private:
    std::weak_ptr<T> FConnection;
    std::shared_ptr<T> FOwnedConnection;
    std::string FSqlDialect;
};

// Base of a result set over a platform query of type T, which the statement that made it
// owns and keeps alive with the result set. The query already stands on its first row, so
// the first Next() only starts fetching.
template <class T>
class TDriverResultSetAdapter : public IDBResultSet2 {
public:
    explicit TDriverResultSetAdapter(T& query) : FQuery(query) {}

protected:
    T& Query() { return FQuery; }
    // True for the first call, after which the caller moves to the next row itself.
    bool StartFetching() { return !std::exchange(FFetching, true); }

private:
    T& FQuery;
    bool FFetching = false;
};

// Factory and pool in one: every request for a connection makes a new one.
class TDBConnectionFactory : public IDBConnectionFactory, public IDBConnectionPool {
public:
    explicit TDBConnectionFactory(std::function<std::shared_ptr<IDBConnection>()> create)
        : FCreate(std::move(create)) {}

    std::shared_ptr<IDBConnection> CreateConnection() override { return FCreate(); }
    std::shared_ptr<IDBConnection> GetConnection() override { return FCreate(); }

private:
    std::function<std::shared_ptr<IDBConnection>()> FCreate;
};

}  // namespace Orm
