#include "Web.HttpSys.Server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "BlockRecycler.h"

namespace Web {

// Too large for a function object's room of its own, so kept in a block that the receiving
// thread allocates and the worker that runs it frees: the function object makes it with a
// new-expression, which finds this class's operator new, and the recycler serves blocks
// that cross threads that way.
struct TCustomHttpSysServer::TWorkItemProc : Platform::TRecycledBlock {
    TCustomHttpSysServer* Server;
    THttpSysReceivedRequest Request;

    void operator()() const { Server->ProcessWorkItem(Request); }
};

TCustomHttpSysServer::TCustomHttpSysServer() : TCustomHttpSysServer(std::make_unique<TWinThreadPool>()) {}

TCustomHttpSysServer::TCustomHttpSysServer(std::unique_ptr<TWinThreadPool> pool)
    : FSession(std::make_unique<THttpSysSession>()),
      FThreadPool(std::move(pool)),
      FDispatcher(std::make_unique<THttpDispatcher>()) {}

TCustomHttpSysServer::~TCustomHttpSysServer() {
    try {
        Stop();
    } catch (...) {
        // Destruction goes on; the session releases what is left.
    }
    JoinReceiveThread();
    FSession.reset();
    // The pool waits for late work items, which still use the dispatcher.
    FThreadPool.reset();
    FDispatcher.reset();
}

void TCustomHttpSysServer::SetLogEngine(const std::shared_ptr<ILogEngine>& engine) {
    FLogger.SetLogEngine(engine);
    FDispatcher->SetLogEngine(engine);
}

void TCustomHttpSysServer::UpdateUrlPrefixes() {
    auto& prefixes = FSession->UrlPrefixes();
    prefixes.clear();
    for (const auto& info : *FDispatcher->ModulesInfo()) {
        const TUri& uri = info->BaseUri();
        const std::string port = std::to_string(uri.Port());
        prefixes.push_back(FKeepHostInUrlPrefixes
                               ? Base::Format("%s://%s:%d%s", {uri.Scheme(), uri.Host(), port, uri.OriginalPath()})
                               : Base::Format("%s://+:%d%s", {uri.Scheme(), port, uri.OriginalPath()}));
    }
}

void TCustomHttpSysServer::Start() {
    if (IsRunning()) return;
    InternalStart();
}

void TCustomHttpSysServer::InternalStart() {
    // A loop that ended by itself (an error took the session down) is reclaimed first.
    JoinReceiveThread();
    UpdateUrlPrefixes();
    FSession->Start();
    FThreadPool->Start();
    FStopRequested = false;
    auto started = std::make_shared<TEvent>(false);
    FReceiveThread = std::jthread([this, started] { ReceiveLoop(started); });
    if (!started->WaitFor(15000)) throw EHttpSysServerException("Could not start server main thread");
}

void TCustomHttpSysServer::SetOnFailure(TFailureEvent event) {
    const std::lock_guard lock(FOnFailureLock);
    FOnFailure = std::move(event);
}

void TCustomHttpSysServer::Stop() {
    if (!IsRunning()) return;
    FStopRequested = true;
    FCutRequests = 0;
    if (!FThreadPool->Stop()) {
        // Closing the queue below closes their connections: their answers go nowhere. They
        // run on to their end; the modules they run in stay alive until then.
        FCutRequests = FThreadPool->WorkCount();
        std::fprintf(stderr, "HTTP server: stopping; %d requests still running after %u ms are cut off\n",
                     FCutRequests.load(), FThreadPool->StopTimeout());
    }
    FSession->Stop();
    if (FMainEvent.WaitFor(15000)) JoinReceiveThread();
}

void TCustomHttpSysServer::JoinReceiveThread() {
    if (FReceiveThread.joinable() && FReceiveThread.get_id() != std::this_thread::get_id()) FReceiveThread.join();
}

void TCustomHttpSysServer::ReceiveLoop(const std::shared_ptr<TEvent>& started) {
    if (FStopRequested) return;
    FMainEvent.Reset();
    started->Set();
    std::string failure;
    try {
        while (!FStopRequested) {
            const auto received = FSession->ReceiveRequest();
            if (!received.id || FStopRequested) continue;
            const bool queued = FThreadPool->QueueUserWorkItem(TWorkItemProc{{}, this, received});
            if (!queued) throw EHttpSysServerException(Base::Format("Thread Pool Error: %s", {std::strerror(errno)}));
        }
    } catch (const Base::Exception& e) {
        failure = e.ClassName() + ": " + e.Message();
    } catch (const std::exception& e) {
        failure = Base::TypeName(typeid(e)) + ": " + e.what();
    }
    // A loop that ended on its own (an error) takes the session down with it. One ended by
    // Stop leaves that to Stop, which first lets running requests finish: closing the queue
    // now would cut them off.
    if (!FStopRequested) {
        try {
            FSession->Stop();
        } catch (const Base::Exception& e) {
            FLogger.Log(Base::Format("Leaving main server loop by exception. %s: %s", {e.ClassName(), e.Message()}));
        }
        if (!failure.empty()) Failed(failure);
    } else if (!failure.empty()) {
        FLogger.Log("Leaving main server loop by exception. " + failure);
    }
    FMainEvent.Set();
}

void TCustomHttpSysServer::Failed(const std::string& reason) {
    FLogger.Log("Leaving main server loop by exception. " + reason);
    // No log engine need be set, and a process that no longer serves must not look as if it
    // did: standard error always hears of it, and the owner decides what follows.
    std::fprintf(stderr, "HTTP server: the receive loop ended by exception (%s); no longer serving\n", reason.c_str());
    const std::lock_guard lock(FOnFailureLock);
    if (FOnFailure) FOnFailure(reason);
}

void TCustomHttpSysServer::ProcessWorkItem(const THttpSysReceivedRequest& request) {
    if (FStopRequested) return;
    const auto context = THttpSysSession::GetContext(request);
    if (context) DispatchContext(*context);
}

}  // namespace Web
