#include "Web.HttpSys.Server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace Web {

TCustomHttpSysServer::TCustomHttpSysServer()
    : FSession(std::make_unique<THttpSysSession>()),
      FThreadPool(std::make_unique<TWinThreadPool>()),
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

void TCustomHttpSysServer::Stop() {
    if (!IsRunning()) return;
    FStopRequested = true;
    if (!FThreadPool->Stop()) {
        // They run on to their end; the modules they run in stay alive until then.
        std::fprintf(stderr, "HTTP server: stopping with requests still running after %u ms\n",
                     FThreadPool->StopTimeout());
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
    try {
        while (!FStopRequested) {
            const auto received = FSession->ReceiveRequest();
            if (!received.id || FStopRequested) continue;
            const bool queued = FThreadPool->QueueUserWorkItem([this, received] { ProcessWorkItem(received); });
            if (!queued) throw EHttpSysServerException(Base::Format("Thread Pool Error: %s", {std::strerror(errno)}));
        }
    } catch (const Base::Exception& e) {
        FLogger.Log(Base::Format("Leaving main server loop by exception. %s: %s", {e.ClassName(), e.Message()}));
    } catch (const std::exception& e) {
        FLogger.Log(
            Base::Format("Leaving main server loop by exception. %s: %s", {Base::TypeName(typeid(e)), e.what()}));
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
    }
    FMainEvent.Set();
}

void TCustomHttpSysServer::ProcessWorkItem(const THttpSysReceivedRequest& request) {
    if (FStopRequested) return;
    const auto context = THttpSysSession::GetContext(request);
    if (context) DispatchContext(*context);
}

}  // namespace Web
