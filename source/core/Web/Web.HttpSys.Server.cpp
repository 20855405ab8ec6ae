#include "Web.HttpSys.Server.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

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
    for (const auto& info : FDispatcher->ModulesInfo()) {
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
    UpdateUrlPrefixes();
    FSession->Start();
    FThreadPool->Start();
    FStopRequested = false;
    auto started = std::make_shared<TEvent>(false);
    std::thread([this, started] { ReceiveLoop(started); }).detach();
    if (!started->WaitFor(15000)) throw EHttpSysServerException("Could not start server main thread");
}

void TCustomHttpSysServer::Stop() {
    if (!IsRunning()) return;
    FStopRequested = true;
    FThreadPool->Stop();
    FSession->Stop();
    FMainEvent.WaitFor(15000);
}

void TCustomHttpSysServer::ReceiveLoop(const std::shared_ptr<TEvent>& started) {
    if (FStopRequested) return;
    FMainEvent.Reset();
    started->Set();
    try {
        while (!FStopRequested) {
            const auto received = FSession->ReceiveRequest();
            if (!received.id || FStopRequested) continue;
            auto workItem = std::make_unique<THttpSysReceivedRequest>(received);
            const bool queued = FThreadPool->QueueUserWorkItem(
                workItem.get(), [this](void* item) { ProcessWorkItem(static_cast<THttpSysReceivedRequest*>(item)); });
            if (!queued) throw EHttpSysServerException(Base::Format("Thread Pool Error: %s", {std::strerror(errno)}));
            workItem.release();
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

void TCustomHttpSysServer::ProcessWorkItem(THttpSysReceivedRequest* request) {
    const std::unique_ptr<THttpSysReceivedRequest> owned(request);
    if (FStopRequested) return;
    const auto context = THttpSysSession::GetContext(*owned);
    if (context) DispatchContext(*context);
}

}  // namespace Web
