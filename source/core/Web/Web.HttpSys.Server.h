#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Base.Exceptions.h"
#include "Web.HttpServer.Dispatcher.h"
#include "Web.HttpSys.Context.h"
#include "Web.HttpSys.Session.h"
#include "Web.Logger.h"
#include "Web.Sys.ThreadPool.h"

namespace Web {

QM_DECLARE_EXCEPTION(EHttpSysServerException, Base::Exception);

class TCustomHttpSysServer;

// The server on the listener: one receive thread takes requests from the queue and each
// one is dispatched on a worker of the pool.
class TCustomHttpSysServer {
public:
    // Failures of the receive loop: called on its thread with what ended it.
    using TFailureEvent = std::function<void(const std::string& reason)>;

    TCustomHttpSysServer();
    // Runs the requests on `pool` (a pool that refuses work ends the receive loop).
    explicit TCustomHttpSysServer(std::unique_ptr<TWinThreadPool> pool);
    virtual ~TCustomHttpSysServer();
    TCustomHttpSysServer(const TCustomHttpSysServer&) = delete;
    TCustomHttpSysServer& operator=(const TCustomHttpSysServer&) = delete;

    void AddModule(std::unique_ptr<THttpServerModule> module) { FDispatcher->AddModule(std::move(module)); }
    void Start();
    // Waits up to the pool's StopTimeout for running requests; those still running then
    // are cut off (their connections closed) and counted in CutRequests, and standard
    // error says how many.
    void Stop();
    bool IsRunning() const { return FSession && FSession->IsListening(); }
    int CutRequests() const { return FCutRequests; }
    // A receive loop that ends on an exception says so on standard error, stops the
    // listener and then tells `event`, if any.
    void SetOnFailure(TFailureEvent event);
    void SetLogEngine(const std::shared_ptr<ILogEngine>& engine);

    THttpDispatcher& Dispatcher() { return *FDispatcher; }
    THttpSysSession& Session() { return *FSession; }
    TThreadPool& ThreadPool() { return *FThreadPool; }
    bool KeepHostInUrlPrefixes() const { return FKeepHostInUrlPrefixes; }
    void SetKeepHostInUrlPrefixes(bool value) { FKeepHostInUrlPrefixes = value; }

protected:
    virtual void UpdateUrlPrefixes();
    virtual void DispatchContext(THttpSysContext& context) { FDispatcher->DispatchRequest(context); }

private:
    void InternalStart();
    void ReceiveLoop(const std::shared_ptr<TEvent>& started);
    void ProcessWorkItem(const THttpSysReceivedRequest& request);
    // The work item's procedure for one received request.
    struct TWorkItemProc;
    // Waits for a receive thread that has ended (or is ending) and reclaims it.
    void JoinReceiveThread();
    void Failed(const std::string& reason);

    std::unique_ptr<THttpSysSession> FSession;
    TLogger FLogger;
    std::atomic<bool> FStopRequested{false};
    TEvent FMainEvent{true};  // set while no receive thread runs
    std::unique_ptr<TWinThreadPool> FThreadPool;
    std::unique_ptr<THttpDispatcher> FDispatcher;
    bool FKeepHostInUrlPrefixes = false;
    std::atomic<int> FCutRequests{0};
    // Set and cleared by the owner while the receive thread may be calling it.
    std::mutex FOnFailureLock;
    TFailureEvent FOnFailure;
    std::jthread FReceiveThread;
};

class THttpSysServer : public TCustomHttpSysServer {
public:
    using TCustomHttpSysServer::TCustomHttpSysServer;
};

}  // namespace Web
