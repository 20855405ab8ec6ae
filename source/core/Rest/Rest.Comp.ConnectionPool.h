#pragma once

#include <functional>
#include <memory>

#include "Base.Exceptions.h"
#include "Orm.Comp.Connection.h"
#include "Orm.Drivers.Interfaces.h"

namespace Rest {

// A pool component asked for its pool without a connection component to make connections.
QM_DECLARE_EXCEPTION(ERestConnectionPoolException, Base::Exception);

// The connection pool component: how many connections, made by which ORM connection
// component. The pool itself is made when first asked for and kept as long as the
// component, so every start of the server uses the same pool and its open connections.
//
// Other components refer to it weakly, so it is held by std::shared_ptr.
class TRestConnectionPool {
public:
    using TPoolInterfaceCreateEvent =
        std::function<void(TRestConnectionPool& sender, const std::shared_ptr<Orm::IDBConnectionPool>& pool)>;

    std::shared_ptr<Orm::TOrmConnection> Connection() const { return FConnection.lock(); }
    void SetConnection(std::weak_ptr<Orm::TOrmConnection> connection) { FConnection = std::move(connection); }
    int Size() const { return FSize; }
    // A size below 1 is stored as 1.
    void SetSize(int size) { FSize = size < 1 ? 1 : size; }
    void SetOnPoolInterfaceCreate(TPoolInterfaceCreateEvent event) { FOnPoolInterfaceCreate = std::move(event); }

    // ERestConnectionPoolException when the pool is to be made and no connection component
    // is set.
    std::shared_ptr<Orm::IDBConnectionPool> GetPoolInterface();

private:
    std::weak_ptr<Orm::TOrmConnection> FConnection;
    int FSize = 20;
    TPoolInterfaceCreateEvent FOnPoolInterfaceCreate;
    std::shared_ptr<Orm::IDBConnectionPool> FPoolIntf;
};

}  // namespace Rest
