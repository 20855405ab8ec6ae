/*
 * Keeps a per-thread pointer to the context of the request running on that thread. A new context
 * records the previous pointer and restores it on destruction, so contexts nest and must end in
 * reverse order of creation. The connection is taken lazily from the pool and shared by every
 * manager the context makes. Managers are owned in a vector and get the handler's proxy load
 * depths when created.
 */
#include "Rest.Server.Context.h"

#include "Rest.Exceptions.h"
#include "Rest.Server.RequestHandler.h"

namespace Rest {
namespace {

// Each worker thread runs one request at a time, so one slot per thread is all it takes
// for request code to find its own context and never another's.
thread_local TRestOperationContext* CurrentContext = nullptr;

}  // namespace

TRestOperationContext::TRestOperationContext(std::shared_ptr<Orm::IDBConnectionPool> connectionPool,
                                             TRestRequestHandler& handler)
    : FConnectionPool(std::move(connectionPool)), FHandler(handler), FPrevious(CurrentContext) {
    // Set only after FPrevious captured the old slot, so the destructor can put that one back.
    CurrentContext = this;
}

TRestOperationContext::~TRestOperationContext() {
    // The default pointer aims into FManagers, so it is cleared first; managers go before the
    // connection they share.
    FManager = nullptr;
    FManagers.clear();
    FConnection.reset();
    CurrentContext = FPrevious;
}

TRestOperationContext* TRestOperationContext::Current() { return CurrentContext; }

Web::THttpServerRequest& TRestOperationContext::Request() const { return FHandler.GetRequest(); }

Web::THttpServerResponse& TRestOperationContext::Response() const { return FHandler.GetResponse(); }

std::shared_ptr<Orm::IDBConnection> TRestOperationContext::Connection() {
    if (!FConnection) {
        // A module without a pool fails only when a request first needs the database.
        if (!FConnectionPool) throw ERestException("The REST module has no database connection pool");
        FConnection = FConnectionPool->GetConnection();
    }
    return FConnection;
}

Orm::TObjectManager& TRestOperationContext::GetManager() {
    if (FManager == nullptr) FManager = &CreateManager();
    return *FManager;
}

Orm::TObjectManager& TRestOperationContext::CreateManager() { return CreateManager(Connection()); }

Orm::TObjectManager& TRestOperationContext::CreateManager(std::shared_ptr<Orm::IDBConnection> connection) {
    return CreateManager(std::move(connection), FHandler.GetXModel().Explorer());
}

Orm::TObjectManager& TRestOperationContext::CreateManager(const Orm::TMappingExplorer& explorer) {
    return CreateManager(Connection(), explorer);
}

Orm::TObjectManager& TRestOperationContext::CreateManager(std::shared_ptr<Orm::IDBConnection> connection,
                                                          const Orm::TMappingExplorer& explorer) {
    auto manager = std::make_unique<Orm::TObjectManager>(std::move(connection), explorer);
    // Depths come from the request's headers (or the module), read each time a manager is made.
    manager->ProxyLoadDepth = FHandler.GetProxyLoadDepth();
    manager->ProxyListLoadDepth = FHandler.GetProxyListLoadDepth();
    return AddManager(std::move(manager));
}

Orm::TObjectManager& TRestOperationContext::AddManager(std::unique_ptr<Orm::TObjectManager> manager) {
    FManagers.push_back(std::move(manager));
    return *FManagers.back();
}

bool TRestOperationContext::IsAttached(const Base::TObject& object) const {
    for (const auto& manager : FManagers) {
        if (manager->IsAttached(object)) return true;
    }
    return false;
}

}  // namespace Rest
