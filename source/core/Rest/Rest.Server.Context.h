#pragma once

#include <memory>
#include <vector>

#include "Orm.Drivers.Interfaces.h"
#include "Orm.Engine.ObjectManager.h"
#include "Web.HttpServer.Request.h"
#include "Web.HttpServer.Response.h"

namespace Rest {

class TRestRequestHandler;

// Which objects written as a service operation's result are handed to the request to free.
enum class TActionResultDestruction { AllButLists, RootOnly };

// What one request's code reaches through the thread it runs on: the request and response,
// its handler, one pooled database connection and the object managers working on it. Made
// with the handler, current on the request's thread while the handler lives, and freeing
// its managers (with every entity they hold) and giving the connection back when it goes.
class TRestOperationContext {
public:
    TRestOperationContext(std::shared_ptr<Orm::IDBConnectionPool> connectionPool, TRestRequestHandler& handler);
    ~TRestOperationContext();
    TRestOperationContext(const TRestOperationContext&) = delete;
    TRestOperationContext& operator=(const TRestOperationContext&) = delete;

    // The context of the request running on the calling thread; none outside a request.
    static TRestOperationContext* Current();

    Web::THttpServerRequest& Request() const;
    Web::THttpServerResponse& Response() const;
    TRestRequestHandler& Handler() const { return FHandler; }

    // The request's connection, taken from the pool on first use and held to the end.
    std::shared_ptr<Orm::IDBConnection> Connection();
    const std::shared_ptr<Orm::IDBConnectionPool>& GetConnectionPool() const { return FConnectionPool; }

    // The request's default manager, made on first use.
    Orm::TObjectManager& GetManager();
    // A new manager over the request's connection (or the one given) and the model's mapping
    // (or the explorer given), loading proxies as deep as the request asks. The context
    // owns it; the caller must not free it.
    Orm::TObjectManager& CreateManager();
    Orm::TObjectManager& CreateManager(std::shared_ptr<Orm::IDBConnection> connection);
    Orm::TObjectManager& CreateManager(const Orm::TMappingExplorer& explorer);
    Orm::TObjectManager& CreateManager(std::shared_ptr<Orm::IDBConnection> connection,
                                       const Orm::TMappingExplorer& explorer);
    // Hands a manager to the context, which frees it when the request ends.
    Orm::TObjectManager& AddManager(std::unique_ptr<Orm::TObjectManager> manager);

    // True when a manager of this request holds the object.
    bool IsAttached(const Base::TObject& object) const;

private:
    std::shared_ptr<Orm::IDBConnectionPool> FConnectionPool;
    TRestRequestHandler& FHandler;
    Orm::TObjectManager* FManager = nullptr;
    // Declared before the managers so that they, holding it too, go first.
    std::shared_ptr<Orm::IDBConnection> FConnection;
    std::vector<std::unique_ptr<Orm::TObjectManager>> FManagers;
    TRestOperationContext* FPrevious;
};

}  // namespace Rest
