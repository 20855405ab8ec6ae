#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base.Exceptions.h"
#include "Web.HttpSys.Context.h"
#include "platform/httpapi/HttpApi.h"

namespace Web {

QM_DECLARE_EXCEPTION(EHttpSysSessionException, Base::Exception);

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
    // Blocks for the next request; nothing once the queue is closed.
    std::unique_ptr<THttpSysContext> GetContext();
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
