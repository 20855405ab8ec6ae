/*
 * Makes the pool on first request, at the set size and from the connection component's factory,
 * stores it and tells the creation handler once; later calls return the stored pool.
 */
#include "Rest.Comp.ConnectionPool.h"

#include "Rest.ConnectionPool.h"

namespace Rest {

std::shared_ptr<Orm::IDBConnectionPool> TRestConnectionPool::GetPoolInterface() {
    if (FPoolIntf) return FPoolIntf;
    const auto connection = Connection();
    if (!connection) throw ERestConnectionPoolException("Connection not specified");
    FPoolIntf = std::make_shared<TDBConnectionPool>(FSize, connection->CreateConnectionFactory());
    if (FOnPoolInterfaceCreate) FOnPoolInterfaceCreate(*this, FPoolIntf);
    return FPoolIntf;
}

}  // namespace Rest
