/*
 * Wraps the HTTP Server API's lifetime for one listener. The constructor initializes the API and
 * the destructor terminates it. Start builds the server session, the URL group with its prefixes
 * and the request queue, then binds the group to the queue; Stop undoes these steps in reverse
 * order. A request is read in two steps: ReceiveRequest, on the receive thread, learns only the id
 * and record size, and GetContext, on a worker, reads the whole record into a buffer of its own.
 * FControlSection serializes Start, Stop and destruction, while the receive thread reads FQueueID
 * through its atomic.
 */
#include "Web.HttpSys.Session.h"

#include "Web.HttpSys.Api.h"

namespace Web {

using namespace Platform;

// A failed initialization throws before FInitialized is set, so HttpTerminate is only paired with
// a successful HttpInitialize.
THttpSysSession::THttpSysSession() {
    HttpCheck(HttpInitialize(HTTPAPI_VERSION_2, HTTP_INITIALIZE_SERVER, nullptr));
    FInitialized = true;
}

// Stop takes and releases the lock itself (the mutex is not recursive), and only then is it taken
// again. Release closes whatever a Stop that threw partway left open.
THttpSysSession::~THttpSysSession() {
    try {
        Stop();
    } catch (...) {
        // Handles are released as far as possible; nothing can be reported from here.
    }
    std::lock_guard lock(FControlSection);
    Release();
    if (FInitialized) HttpTerminate(HTTP_INITIALIZE_SERVER, nullptr);
}

void THttpSysSession::Start() {
    std::lock_guard lock(FControlSection);
    if (FStarted) return;
    // This check runs before any handle is made, so an empty list leaves nothing to release.
    if (FUrlPrefixes.empty())
        throw EHttpSysSessionException("You must specify a least one prefix in UrlPrefixes property.");
    try {
        // Each handle is created only when its id is 0, so handles left by an earlier Start are
        // reused; a failed Start zeroes them all through Release.
        if (FSessionId == 0) HttpCheck(HttpCreateServerSession(HTTPAPI_VERSION_2, &FSessionId, 0));
        // Flags is nonzero only after SetTimeouts, so without that call the listener's own
        // time-outs stay in force.
        if (FTimeouts.Flags)
            HttpCheck(
                HttpSetServerSessionProperty(FSessionId, HttpServerTimeoutsProperty, &FTimeouts, sizeof FTimeouts));
        if (FUrlGroupId == 0) HttpCheck(HttpCreateUrlGroup(FSessionId, &FUrlGroupId, 0));
        for (const auto& prefix : FUrlPrefixes) {
            // The first prefix that cannot be added stops the start; its message names that prefix
            // and the API's error text.
            const ULONG result = HttpAddUrlToUrlGroup(FUrlGroupId, prefix.c_str(), 0, 0);
            if (result == NO_ERROR) continue;
            std::string message = Base::Format(
                "Could not add the following Url to the server.\r\nBe sure that you have reserved the Url in "
                "Http.Sys with proper permissions.\r\n\r\nUrl: %s\r\nError: %s",
                {prefix, HttpErrorMessage(result)});
            // Here the prefix's port is held by another program, so this failure gets its own
            // class that callers can catch apart.
            if (result == ERROR_SHARING_VIOLATION) throw EHttpSysPortInUse(std::move(message));
            throw EHttpSysSessionException(std::move(message));
        }
        // The queue is built in a local variable, so FQueueID only ever holds 0 or a queue that
        // was actually created.
        HANDLE queue = FQueueID;
        if (queue == 0) {
            HttpCheck(HttpCreateRequestQueue(HTTPAPI_VERSION_2, nullptr, nullptr, 0, &queue));
            FQueueID = queue;
        }
        // This binding routes the group's URLs to the queue; without it, requests matching the
        // prefixes would reach no queue.
        const HTTP_BINDING_INFO binding{HTTP_PROPERTY_FLAG_PRESENT, queue};
        HttpCheck(HttpSetUrlGroupProperty(FUrlGroupId, HttpServerBindingProperty, &binding, sizeof binding));
    } catch (...) {
        // A failed start leaves nothing registered, so the next start begins afresh.
        Release();
        throw;
    }
    // FStarted is set only after every step has succeeded, and IsListening reports it.
    FStarted = true;
}

void THttpSysSession::Stop() {
    std::lock_guard lock(FControlSection);
    if (!FStarted) return;
    // FStarted is cleared before the calls that may throw, so a repeated Stop returns at once;
    // handles left open by a failing step stay nonzero for Release.
    FStarted = false;
    const HTTP_BINDING_INFO unbind{0, 0};
    HttpCheck(HttpSetUrlGroupProperty(FUrlGroupId, HttpServerBindingProperty, &unbind, sizeof unbind));
    // Closing the queue ends the receive loop's pending call with ERROR_OPERATION_ABORTED, which
    // ReceiveRequest turns into id 0.
    HttpCheck(HttpCloseRequestQueue(FQueueID));
    // A zero queue tells a later ReceiveRequest that there is nothing left to wait on.
    FQueueID = 0;
    HttpCheck(HttpRemoveUrlFromUrlGroup(FUrlGroupId, nullptr, HTTP_URL_FLAG_REMOVE_ALL));
    HttpCheck(HttpCloseUrlGroup(FUrlGroupId));
    FUrlGroupId = 0;
    HttpCheck(HttpCloseServerSession(FSessionId));
    FSessionId = 0;
}

// Results are ignored, and every id is zeroed, so calling Release again does nothing.
void THttpSysSession::Release() noexcept {
    if (FQueueID) HttpCloseRequestQueue(FQueueID);
    FQueueID = 0;
    if (FUrlGroupId) {
        HttpRemoveUrlFromUrlGroup(FUrlGroupId, nullptr, HTTP_URL_FLAG_REMOVE_ALL);
        HttpCloseUrlGroup(FUrlGroupId);
    }
    FUrlGroupId = 0;
    if (FSessionId) HttpCloseServerSession(FSessionId);
    FSessionId = 0;
}

THttpSysReceivedRequest THttpSysSession::ReceiveRequest() {
    // The atomic queue handle is read once, so this call uses one queue throughout even if Stop
    // clears it meanwhile.
    THttpSysReceivedRequest received{FQueueID};
    if (received.queue == 0) return received;  // stopped meanwhile: there is nothing to receive from
    // A record without room for its strings: the listener answers with the id and the size.
    HTTP_REQUEST record{};
    ULONG bytesRead = 0;
    // Request id 0 asks for the next request. A request bigger than the bare record returns
    // ERROR_MORE_DATA, but still gives its id and its size.
    const ULONG result = HttpReceiveHttpRequest(received.queue, 0, 0, &record, sizeof record, &bytesRead, nullptr);
    if (result == ERROR_OPERATION_ABORTED) return received;
    // Both NO_ERROR and ERROR_MORE_DATA go on to report the request; any other result throws.
    if (result != ERROR_MORE_DATA) HttpCheck(result);
    received.id = record.RequestId;
    received.recordSize = bytesRead;
    return received;
}

std::unique_ptr<THttpSysContext> THttpSysSession::GetContext(const THttpSysReceivedRequest& request) {
    ULONG recordSize = request.recordSize;
    THttpSysRequestBuffer buffer;
    ULONG result;
    do {
        // The byte size is rounded up to whole 8-byte words: 100 bytes gives (100 + 7) / 8 = 13
        // words, or 104 bytes.
        buffer.resize((recordSize + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        ULONG bytesRead = 0;
        result = HttpReceiveHttpRequest(request.queue, request.id, 0, reinterpret_cast<HTTP_REQUEST*>(buffer.data()),
                                        static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)), &bytesRead, nullptr);
        // If the record still did not fit, bytesRead holds the size now needed, and the loop
        // resizes and asks again.
        recordSize = bytesRead;
    } while (result == ERROR_MORE_DATA);
    // The queue was closed meanwhile, which also ended the request.
    if (result == ERROR_CONNECTION_INVALID) return nullptr;
    // Any other error throws. On success the buffer moves into the context, which keeps it alive
    // while the record is read.
    HttpCheck(result);
    return std::make_unique<THttpSysContext>(std::move(buffer), request.queue);
}

void THttpSysSession::ReserveUrlPrefix(const std::string& urlPrefix) {
    // Reserving needs the configuration mode, which is initialized and terminated around this one
    // call. The result is checked only after HttpTerminate, so termination always runs.
    HttpCheck(HttpInitialize(HTTPAPI_VERSION_1, HTTP_INITIALIZE_CONFIG, nullptr));
    const HTTP_SERVICE_CONFIG_URLACL_SET reservation{urlPrefix.c_str(), "D:(A;;GA;;;WD)"};
    const ULONG result = HttpSetServiceConfiguration(&reservation);
    HttpTerminate(HTTP_INITIALIZE_CONFIG, nullptr);
    HttpCheck(result);
}

void THttpSysSession::SetQueueLength(std::uint32_t value) {
    // This acts directly on the queue that Start created, not on a stored setting.
    const ULONG length = value;
    HttpCheck(HttpSetRequestQueueProperty(FQueueID, HttpServerQueueLengthProperty, &length, sizeof length, 0, nullptr));
}

void THttpSysSession::SetTimeouts(std::uint32_t headerWaitMs, std::uint32_t idleConnectionMs) {
    // Only stored here; the present flag is what makes the next Start apply these values.
    FTimeouts = {HTTP_PROPERTY_FLAG_PRESENT, headerWaitMs, idleConnectionMs};
}

std::uint16_t THttpSysSession::Port() const {
    USHORT port = 0;
    // The result is 0 when there is no URL group or when the query fails.
    return FUrlGroupId && HttpQueryUrlGroupPort(FUrlGroupId, &port) == NO_ERROR ? port : 0;
}

}  // namespace Web
