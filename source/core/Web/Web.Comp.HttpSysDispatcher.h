#pragma once

#include <functional>
#include <memory>

#include "Web.Comp.Server.h"
#include "Web.HttpSys.Server.h"

namespace Web {

// The dispatcher component over the listener. Starting it builds a fresh module from every
// registered server component and starts listening on their base URLs; stopping it stops
// the listener (the modules stay until the next start replaces them).
class TWebHttpSysDispatcher : public TWebDispatcher {
public:
    using TNotifyEvent = std::function<void(TWebHttpSysDispatcher& sender)>;

    TWebHttpSysDispatcher() = default;
    ~TWebHttpSysDispatcher() override;

    // The listener, created on first use.
    THttpSysServer& HttpSys();
    void SetOnStart(TNotifyEvent event) { FOnStart = std::move(event); }
    void SetOnStop(TNotifyEvent event) { FOnStop = std::move(event); }
    // The listener's receive loop ended on an exception (see THttpSysServer::SetOnFailure);
    // called on the loop's thread.
    void SetOnFailure(THttpSysServer::TFailureEvent event) { HttpSys().SetOnFailure(std::move(event)); }
    // Counts every request the listener dispatches (see THttpDispatcher::SetMetrics).
    void SetMetrics(std::shared_ptr<TServerMetrics> metrics) { HttpSys().Dispatcher().SetMetrics(std::move(metrics)); }
    // Requests the last stop cut off because they still ran when its wait ended.
    int CutRequests() const { return FHttpSys ? FHttpSys->CutRequests() : 0; }

protected:
    void DoActivate() override;
    void DoDeactivate() override;
    bool GetIsActive() const override { return FHttpSys && FHttpSys->IsRunning(); }
    // Makes the listener HttpSys returns; a derived dispatcher may listen differently.
    virtual std::unique_ptr<THttpSysServer> CreateHttpSys();

private:
    std::unique_ptr<THttpSysServer> FHttpSys;
    TNotifyEvent FOnStart;
    TNotifyEvent FOnStop;
};

}  // namespace Web
