/*
 * Wires dispatcher, server and middleware components together. A server registers itself with one
 * dispatcher through SetDispatcher. Each activation of the dispatcher then asks every registered
 * server, in registration order, for a new module built from its middleware list. Dispatcher and
 * servers point at each other without owning, so each side's destructor clears the other's link.
 * The middleware list owns its entries and keeps each one's parent pointer in step with
 * membership.
 */
#include "Web.Comp.Server.h"

#include <algorithm>
#include <typeinfo>

#include "Base.Exceptions.h"

namespace Web {

TWebDispatcher::~TWebDispatcher() {
    // Without this the server's destructor would call UnregisterServer on a dispatcher that is
    // already gone.
    for (TWebServer* server : FServers) {
        server->FDispatcher = nullptr;
    }
}

void TWebDispatcher::SetActive(bool value) {
    // Starting a running dispatcher or stopping a stopped one does nothing.
    if (value == GetIsActive()) {
        return;
    }
    if (value) {
        DoActivate();
    } else {
        DoDeactivate();
    }
}

void TWebDispatcher::AddModules(THttpDispatcher& dispatcher) {
    for (int i = 0; i < GetServerCount(); ++i) {
        AddServerModule(dispatcher, GetServer(i));
    }
    if (FAfterModulesAdded) {
        FAfterModulesAdded(*this, dispatcher);
    }
}

void TWebDispatcher::AddServerModule(THttpDispatcher& dispatcher, TWebServer& server) {
    dispatcher.AddModule(server.CreateModule());
}

void TWebDispatcher::RegisterServer(TWebServer& server) { FServers.push_back(&server); }

void TWebDispatcher::UnregisterServer(TWebServer& server) { std::erase(FServers, &server); }

std::string TWebMiddleware::DisplayName() const { return Base::TypeName(typeid(*this)); }

TWebMiddleware& TWebMiddlewareList::Add(std::unique_ptr<TWebMiddleware> middleware) {
    middleware->FServer = &FServer;
    FList.push_back(std::move(middleware));
    return *FList.back();
}

std::unique_ptr<TWebMiddleware> TWebMiddlewareList::Remove(const TWebMiddleware& middleware) {
    const int index = IndexOf(middleware);
    if (index < 0) {
        return nullptr;
    }
    std::unique_ptr<TWebMiddleware> removed = std::move(FList[index]);
    FList.erase(FList.begin() + index);
    removed->FServer = nullptr;
    return removed;
}

int TWebMiddlewareList::IndexOf(const TWebMiddleware& middleware) const {
    const auto it =
        std::find_if(FList.begin(), FList.end(), [&](const auto& item) { return item.get() == &middleware; });
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TWebMiddlewareList::SetMiddlewareIndex(const TWebMiddleware& middleware, int index) {
    const int current = IndexOf(middleware);
    if (current < 0) {
        return;
    }
    // Example: with three entries, index 7 becomes 2 and -1 becomes 0. The target is taken before
    // the erase, so 2 still lands at the end of the shortened list.
    const int target = std::clamp(index, 0, Count() - 1);
    std::unique_ptr<TWebMiddleware> moved = std::move(FList[current]);
    FList.erase(FList.begin() + current);
    FList.insert(FList.begin() + target, std::move(moved));
}

void TWebMiddlewareList::Clear() {
    while (!FList.empty()) {
        FList.pop_back();
    }
}

TWebServer::~TWebServer() { SetDispatcher(nullptr); }

void TWebServer::SetDispatcher(TWebDispatcher* dispatcher) {
    // Reassigning the same dispatcher returns early, so this path never registers a server twice.
    if (dispatcher == FDispatcher) {
        return;
    }
    if (FDispatcher) {
        FDispatcher->UnregisterServer(*this);
    }
    FDispatcher = dispatcher;
    if (FDispatcher) {
        FDispatcher->RegisterServer(*this);
    }
}

std::unique_ptr<THttpServerModule> TWebServer::CreateModule() {
    std::unique_ptr<THttpServerModule> module = CreateWebModule();
    // Middleware is added before OnModuleCreate runs, so the handler sees the module with its full
    // chain.
    AddMiddlewares(*module);
    DoModuleCreate(*module);
    return module;
}

void TWebServer::AddMiddlewares(THttpServerModule& module) {
    for (int i = 0; i < FMiddlewareList.Count(); ++i) {
        // Each call asks the component to create its middleware. A component that yields null is
        // skipped.
        if (std::shared_ptr<IHttpServerMiddleware> middleware = FMiddlewareList.Items(i).GetMiddlewareInterface()) {
            module.AddMiddleware(std::move(middleware));
        }
    }
}

void TWebServer::DoModuleCreate(THttpServerModule& module) {
    if (FOnModuleCreate) {
        FOnModuleCreate(*this, module);
    }
}

}  // namespace Web
