/*
 * Connects the HttpSys server to the component's activation. The server is created on first use,
 * its dispatcher gets the modules on activation, and optional callbacks report start and stop.
 */
#include "Web.Comp.HttpSysDispatcher.h"

namespace Web {

// A destructor must not throw, so any failure while stopping is swallowed.
TWebHttpSysDispatcher::~TWebHttpSysDispatcher() {
    try {
        SetActive(false);
    } catch (...) {
        // The listener's own destructor releases whatever a failed stop left behind.
    }
}

THttpSysServer& TWebHttpSysDispatcher::HttpSys() {
    if (!FHttpSys) {
        FHttpSys = CreateHttpSys();
    }
    return *FHttpSys;
}

std::unique_ptr<THttpSysServer> TWebHttpSysDispatcher::CreateHttpSys() { return std::make_unique<THttpSysServer>(); }

void TWebHttpSysDispatcher::DoActivate() {
    if (GetIsActive()) {
        return;
    }
    THttpDispatcher& dispatcher = HttpSys().Dispatcher();
    // Clearing first keeps modules from a previous activation from being added twice.
    dispatcher.ClearModules();
    AddModules(dispatcher);
    HttpSys().Start();
    if (FOnStart) {
        FOnStart(*this);
    }
}

void TWebHttpSysDispatcher::DoDeactivate() {
    HttpSys().Stop();
    if (FOnStop) {
        FOnStop(*this);
    }
}

}  // namespace Web
