#pragma once

#include <atomic>
#include <memory>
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
    TCustomHttpSysServer();
    virtual ~TCustomHttpSysServer();
    TCustomHttpSysServer(const TCustomHttpSysServer&) = delete;
    TCustomHttpSysServer& operator=(const TCustomHttpSysServer&) = delete;

    void AddModule(std::unique_ptr<THttpServerModule> module) { FDispatcher->AddModule(std::move(module)); }
    void Start();
    void Stop();
    bool IsRunning() const { return FSession && FSession->IsListening(); }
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
    // Waits for a receive thread that has ended (or is ending) and reclaims it.
    void JoinReceiveThread();

    std::unique_ptr<THttpSysSession> FSession;
    TLogger FLogger;
    std::atomic<bool> FStopRequested{false};
    TEvent FMainEvent{true};  // set while no receive thread runs
    std::unique_ptr<TWinThreadPool> FThreadPool;
    std::unique_ptr<THttpDispatcher> FDispatcher;
    bool FKeepHostInUrlPrefixes = false;
    std::jthread FReceiveThread;
};

class THttpSysServer : public TCustomHttpSysServer {};

}  // namespace Web
