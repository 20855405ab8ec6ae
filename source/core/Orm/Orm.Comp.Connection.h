#pragma once

#include <memory>
#include <string>

#include "Base.Rtti.h"
#include "Orm.Comp.Adapters.h"
#include "Orm.Drivers.Interfaces.h"

namespace Orm {

// The ORM connection component: which adapter to use over which configured connection of
// a data-access library, and with which SQL dialect. Every connection it creates works on
// a fresh copy of the adapted connection, so the configured one is never used for
// statements itself and changing it later does not touch connections made before.
//
// Other components refer to it weakly, so it is held by std::shared_ptr.
class TOrmConnection : public std::enable_shared_from_this<TOrmConnection> {
public:
    const std::string& AdapterName() const { return FAdapterName; }
    void SetAdapterName(std::string name) { FAdapterName = std::move(name); }
    // The configured connection while it exists; the reference clears when it is freed.
    std::shared_ptr<Base::TObject> AdaptedConnection() const { return FAdaptedConnection.lock(); }
    void SetAdaptedConnection(std::weak_ptr<Base::TObject> connection) { FAdaptedConnection = std::move(connection); }
    const std::string& SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(std::string dialect) { FSQLDialect = std::move(dialect); }

    // A new ORM connection over a copy of the adapted connection; not connected yet.
    // EOrmConnectionException names what is missing or does not fit.
    std::shared_ptr<IDBConnection> CreateConnection() const;
    // A factory whose CreateConnection is this component's. It keeps the component alive.
    std::shared_ptr<IDBConnectionFactory> CreateConnectionFactory();

private:
    std::string FAdapterName;
    std::weak_ptr<Base::TObject> FAdaptedConnection;
    std::string FSQLDialect;
};

}  // namespace Orm
