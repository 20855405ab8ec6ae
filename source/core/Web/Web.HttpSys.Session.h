#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base.Exceptions.h"
#include "HttpApi.h"
#include "Web.HttpSys.Context.h"

namespace Web {

QM_DECLARE_EXCEPTION(EHttpSysSessionException, Base::Exception);
// The prefix's port is taken by another program: the same message, a class an operator's
// front end can tell apart.
QM_DECLARE_EXCEPTION(EHttpSysPortInUse, EHttpSysSessionException);

// A request taken from the queue. Only this crosses to the worker, which reads the record
// and builds the context itself, so their memory is made and freed on one thread.
struct THttpSysReceivedRequest {
    Platform::HANDLE queue = 0;
    Platform::HTTP_REQUEST_ID id = 0;
    std::uint32_t recordSize = 0;  // room the record takes
};

// The listener session: server session, URL group with the prefixes, and the request
// queue they are routed to. Handles are made at Start and released at Stop.
class THttpSysSession {
public:
    THttpSysSession();
    ~THttpSysSession();
    THttpSysSession(const THttpSysSession&) = delete;
    THttpSysSession& operator=(const THttpSysSession&) = delete;

    void Start();
    void Stop();
    // Blocks for the next request (id 0 once the queue is closed).
    THttpSysReceivedRequest ReceiveRequest();
    // The context of a received request; nothing when it is gone (its queue was closed).
    // Needs only the listener, not the session, which may be gone by then.
    static std::unique_ptr<THttpSysContext> GetContext(const THttpSysReceivedRequest& request);
    void ReserveUrlPrefix(const std::string& urlPrefix);
    void SetQueueLength(std::uint32_t value);
    // Connection time-outs in milliseconds (0 keeps the listener's 30 s and 120 s);
    // applied at the next Start.
    void SetTimeouts(std::uint32_t headerWaitMs, std::uint32_t idleConnectionMs);

    bool IsListening() const { return FStarted; }
    std::vector<std::string>& UrlPrefixes() { return FUrlPrefixes; }
    Platform::HANDLE QueueId() const { return FQueueID; }
    Platform::HTTP_SERVER_SESSION_ID SessionId() const { return FSessionId; }
    Platform::HTTP_URL_GROUP_ID UrlGroupID() const { return FUrlGroupId; }
    // The port the prefixes listen on; a prefix with port 0 gets a free one at Start.
    std::uint16_t Port() const;

private:
    void Release() noexcept;

    std::mutex FControlSection;
    std::atomic<bool> FStarted{false};
    Platform::HTTP_SERVER_SESSION_ID FSessionId = 0;
    Platform::HTTP_URL_GROUP_ID FUrlGroupId = 0;
    std::atomic<Platform::HANDLE> FQueueID{0};
    std::vector<std::string> FUrlPrefixes;
    bool FInitialized = false;
    Platform::HTTP_TIMEOUT_LIMIT_INFO FTimeouts{};
};

}  // namespace Web
