/*
 * Implements HTTP Server API entry points with their usual signatures on top of the
 * HttpSys::Kernel singleton. Each function checks its pointer and property arguments, returns
 * ERROR_INVALID_PARAMETER when they do not fit, and otherwise forwards to Kernel::Instance() or to
 * an HttpSys::Exchange found there. Sessions, URL groups and request queues are made and closed
 * through the kernel; a request is taken from a queue by HttpReceiveHttpRequest, and later calls
 * name it by queue and request id, failing with ERROR_CONNECTION_INVALID once the kernel no longer
 * finds it.
 */
#include "HttpApi.h"

#include <cstring>

#include "HttpExchange.h"
#include "HttpKernel.h"

namespace Platform {

using HttpSys::Kernel;

// Request header names, lower-cased, indexed by header number below HttpHeaderRequestMaximum; the
// order must follow that numbering, since moving one entry renames every header after it. The
// first twenty name the same headers, in the same order, as the response table.
const char* const HttpRequestHeaderNames[HttpHeaderRequestMaximum] = {"cache-control",
                                                                      "connection",
                                                                      "date",
                                                                      "keep-alive",
                                                                      "pragma",
                                                                      "trailer",
                                                                      "transfer-encoding",
                                                                      "upgrade",
                                                                      "via",
                                                                      "warning",
                                                                      "allow",
                                                                      "content-length",
                                                                      "content-type",
                                                                      "content-encoding",
                                                                      "content-language",
                                                                      "content-location",
                                                                      "content-md5",
                                                                      "content-range",
                                                                      "expires",
                                                                      "last-modified",
                                                                      "accept",
                                                                      "accept-charset",
                                                                      "accept-encoding",
                                                                      "accept-language",
                                                                      "authorization",
                                                                      "cookie",
                                                                      "expect",
                                                                      "from",
                                                                      "host",
                                                                      "if-match",
                                                                      "if-modified-since",
                                                                      "if-none-match",
                                                                      "if-range",
                                                                      "if-unmodified-since",
                                                                      "max-forwards",
                                                                      "proxy-authorization",
                                                                      "referer",
                                                                      "range",
                                                                      "te",
                                                                      "translate",
                                                                      "user-agent"};

// Response header names in their usual capitalization, indexed the same way up to
// HttpHeaderResponseMaximum. After Last-Modified the two tables diverge, so one index names
// different headers from there on: the next entry is Accept-Ranges here but accept in the request
// table.
const char* const HttpResponseHeaderNames[HttpHeaderResponseMaximum] = {"Cache-Control",
                                                                        "Connection",
                                                                        "Date",
                                                                        "Keep-Alive",
                                                                        "Pragma",
                                                                        "Trailer",
                                                                        "Transfer-Encoding",
                                                                        "Upgrade",
                                                                        "Via",
                                                                        "Warning",
                                                                        "Allow",
                                                                        "Content-Length",
                                                                        "Content-Type",
                                                                        "Content-Encoding",
                                                                        "Content-Language",
                                                                        "Content-Location",
                                                                        "Content-MD5",
                                                                        "Content-Range",
                                                                        "Expires",
                                                                        "Last-Modified",
                                                                        "Accept-Ranges",
                                                                        "Age",
                                                                        "ETag",
                                                                        "Location",
                                                                        "Proxy-Authenticate",
                                                                        "Retry-After",
                                                                        "Server",
                                                                        "Set-Cookie",
                                                                        "Vary",
                                                                        "WWW-Authenticate"};

// Maps the error codes these functions return to fixed text; any code not listed reads as "Unknown
// error.".
const char* HttpErrorMessage(ULONG code) {
    switch (code) {
        case NO_ERROR: return "The operation completed successfully.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another process.";
        case ERROR_HANDLE_EOF: return "Reached the end of the file.";
        case ERROR_NETNAME_DELETED: return "The specified network name is no longer available.";
        case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
        case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
        case ERROR_MORE_DATA: return "More data is available.";
        case ERROR_OPERATION_ABORTED:
            return "The I/O operation has been aborted because of either a thread exit or an application request.";
        case ERROR_NOT_FOUND: return "Element not found.";
        case ERROR_CONNECTION_INVALID: return "An operation was attempted on a nonexistent network connection.";
        default: return "Unknown error.";
    }
}

// Nothing is set up or torn down: version, flags and reserved pointer are ignored and both calls
// always succeed, so they may be called any number of times and in any order.
ULONG HttpInitialize(HTTPAPI_VERSION, ULONG, void*) { return NO_ERROR; }

ULONG HttpTerminate(ULONG, void*) { return NO_ERROR; }

// A null output pointer is refused before the kernel is reached; otherwise the kernel fills in the
// new session id and its code is returned unchanged. The reserved argument is ignored.
ULONG HttpCreateServerSession(HTTPAPI_VERSION, HTTP_SERVER_SESSION_ID* sessionId, ULONG) {
    if (!sessionId) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().CreateSession(sessionId);
}

// The kernel's result for the id, known or not, is returned unchanged.
ULONG HttpCloseServerSession(HTTP_SERVER_SESSION_ID sessionId) { return Kernel::Instance().CloseSession(sessionId); }

ULONG HttpSetServerSessionProperty(HTTP_SERVER_SESSION_ID sessionId, HTTP_SERVER_PROPERTY property, const void* info,
                                   ULONG length) {
    // Only the timeouts property is handled: any other property, a null info pointer or a length
    // other than sizeof(HTTP_TIMEOUT_LIMIT_INFO) is refused, and the exact length check is what
    // lets the cast below read a whole structure.
    if (property != HttpServerTimeoutsProperty || !info || length != sizeof(HTTP_TIMEOUT_LIMIT_INFO))
        return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().SetTimeouts(sessionId, *static_cast<const HTTP_TIMEOUT_LIMIT_INFO*>(info));
}

// As for sessions, only a null output pointer is refused here; the group is made under the given
// session by the kernel.
ULONG HttpCreateUrlGroup(HTTP_SERVER_SESSION_ID sessionId, HTTP_URL_GROUP_ID* groupId, ULONG) {
    if (!groupId) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().CreateGroup(sessionId, groupId);
}

ULONG HttpCloseUrlGroup(HTTP_URL_GROUP_ID groupId) { return Kernel::Instance().CloseGroup(groupId); }

ULONG HttpAddUrlToUrlGroup(HTTP_URL_GROUP_ID groupId, const char* fullyQualifiedUrl, HTTP_URL_CONTEXT urlContext,
                           ULONG) {
    // The URL is passed on as given, with its context value; only a null URL is refused here.
    if (!fullyQualifiedUrl) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().AddUrl(groupId, fullyQualifiedUrl, urlContext);
}

ULONG HttpRemoveUrlFromUrlGroup(HTTP_URL_GROUP_ID groupId, const char* fullyQualifiedUrl, ULONG flags) {
    const bool all = flags & HTTP_URL_FLAG_REMOVE_ALL;
    // Exactly one of the flag and the URL must be given: with HTTP_URL_FLAG_REMOVE_ALL the URL
    // must be null, without it a URL is required; both or neither is ERROR_INVALID_PARAMETER.
    if (all == (fullyQualifiedUrl != nullptr)) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().RemoveUrl(groupId, fullyQualifiedUrl, all);
}

ULONG HttpSetUrlGroupProperty(HTTP_URL_GROUP_ID groupId, HTTP_SERVER_PROPERTY property, const void* info,
                              ULONG length) {
    // Only the binding property is handled, with the same exact-length check as the timeouts
    // above.
    if (property != HttpServerBindingProperty || !info || length != sizeof(HTTP_BINDING_INFO))
        return ERROR_INVALID_PARAMETER;
    const auto& binding = *static_cast<const HTTP_BINDING_INFO*>(info);
    // Without HTTP_PROPERTY_FLAG_PRESENT the queue handle in the structure is ignored and 0 is
    // passed to BindGroup instead.
    return Kernel::Instance().BindGroup(groupId,
                                        binding.Flags & HTTP_PROPERTY_FLAG_PRESENT ? binding.RequestQueueHandle : 0);
}

// Reports through `port` the port the kernel gives for the group; a null pointer is refused first.
ULONG HttpQueryUrlGroupPort(HTTP_URL_GROUP_ID groupId, USHORT* port) {
    if (!port) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().BoundPort(groupId, port);
}

// The security descriptor in the entry is never read; only the presence of the entry and its
// prefix is checked.
ULONG HttpSetServiceConfiguration(const HTTP_SERVICE_CONFIG_URLACL_SET* urlAcl) {
    // Every local user may listen on any prefix here, so a reservation has nothing to do.
    return urlAcl && urlAcl->pUrlPrefix ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

// The version, security attributes and flags are ignored; the kernel writes the new handle into
// `queue`.
ULONG HttpCreateRequestQueue(HTTPAPI_VERSION, const char* name, const void*, ULONG, HANDLE* queue) {
    if (name || !queue) return ERROR_INVALID_PARAMETER;  // only anonymous queues
    return Kernel::Instance().CreateQueue(queue);
}

ULONG HttpCloseRequestQueue(HANDLE queue) { return Kernel::Instance().CloseQueue(queue); }

ULONG HttpSetRequestQueueProperty(HANDLE queue, HTTP_SERVER_PROPERTY property, const void* info, ULONG length, ULONG,
                                  void*) {
    // Only the queue length property is handled, and info must point to exactly one ULONG.
    if (property != HttpServerQueueLengthProperty || !info || length != sizeof(ULONG)) return ERROR_INVALID_PARAMETER;
    return Kernel::Instance().SetQueueLength(queue, *static_cast<const ULONG*>(info));
}

ULONG HttpReceiveHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG, HTTP_REQUEST* request,
                             ULONG requestBufferLength, ULONG* bytesReturned, void*) {
    if (!request || !bytesReturned) return ERROR_INVALID_PARAMETER;
    auto& kernel = Kernel::Instance();
    std::shared_ptr<HttpSys::Exchange> exchange;
    // Request id 0 takes the next request from the queue, and any error from Receive is returned
    // unchanged.
    if (requestId == 0) {
        const ULONG result = kernel.Receive(queue, exchange);
        if (result != NO_ERROR) return result;
    } else if (!(exchange = kernel.Find(queue, requestId))) {
        return ERROR_CONNECTION_INVALID;
    }
    // The exchange writes the record into the caller's buffer of requestBufferLength bytes and
    // reports the size in bytesReturned; the buffer-size rules are its own.
    return exchange->WriteRecord(request, requestBufferLength, bytesReturned);
}

ULONG HttpReceiveRequestEntityBody(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG, void* buffer, ULONG bufferLength,
                                   ULONG* bytesReturned, void*) {
    // A null buffer is accepted only with length 0, and bytesReturned is always required.
    if (!bytesReturned || (!buffer && bufferLength)) return ERROR_INVALID_PARAMETER;
    const auto exchange = Kernel::Instance().Find(queue, requestId);
    if (!exchange) return ERROR_CONNECTION_INVALID;
    return exchange->ReadBody(buffer, bufferLength, bytesReturned);
}

ULONG HttpSendHttpResponse(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, const HTTP_RESPONSE* response,
                           const void*, ULONG* bytesSent, void*, ULONG, void*, void*) {
    // Only the response is required; the flags go to SendHeaders and the unnamed arguments are
    // ignored.
    if (!response) return ERROR_INVALID_PARAMETER;
    const auto exchange = Kernel::Instance().Find(queue, requestId);
    if (!exchange) return ERROR_CONNECTION_INVALID;
    // bytesSent is optional: the count goes into a local and is copied out only when a pointer was
    // given, and it is copied even when the send returned an error.
    ULONG sent = 0;
    const ULONG result = exchange->SendHeaders(flags, *response, &sent);
    if (bytesSent) *bytesSent = sent;
    return result;
}

ULONG HttpSendResponseEntityBody(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, USHORT entityChunkCount,
                                 const HTTP_DATA_CHUNK* entityChunks, ULONG* bytesSent, void*, ULONG, void*, void*) {
    // Zero chunks with a null array are allowed; a nonzero count needs an array.
    if (entityChunkCount && !entityChunks) return ERROR_INVALID_PARAMETER;
    const auto exchange = Kernel::Instance().Find(queue, requestId);
    if (!exchange) return ERROR_CONNECTION_INVALID;
    ULONG sent = 0;
    const ULONG result = exchange->SendBody(flags, entityChunkCount, entityChunks, &sent);
    // As for the headers, the count is copied out whatever SendBody returned.
    if (bytesSent) *bytesSent = sent;
    return result;
}

ULONG HttpCancelHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, void*) {
    auto& kernel = Kernel::Instance();
    const auto exchange = kernel.Find(queue, requestId);
    if (!exchange) return ERROR_CONNECTION_INVALID;
    // The kernel forgets the exchange before it is aborted, so from here on any call naming this
    // request id gets ERROR_CONNECTION_INVALID; the cancel itself reports NO_ERROR whatever Abort
    // does.
    kernel.Forget(*exchange);
    exchange->Abort();
    return NO_ERROR;
}

}  // namespace Platform
