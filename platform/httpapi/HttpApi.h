#pragma once

// The HTTP listener our request entry is written against: server sessions, URL groups with
// their prefixes, request queues, receiving requests and their bodies, and sending
// responses and bodies. Every call is synchronous and answers with a result code; the
// codes and records keep the numbering the request-entry code relies on.
//
// Underneath, a user-space listener on Boost.Asio and Beast's HTTP/1.1 parser owns the
// sockets: it accepts, parses, routes each request to the queue bound to the longest
// registered prefix and enforces the size limits and time-outs. There is no I/O thread of
// its own: a thread blocked in HttpReceiveHttpRequest drives the socket I/O while it waits,
// and the thread that handles a request writes the response to the socket itself.

#include <sys/socket.h>

#include <cstdint>

namespace Platform {

using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using HANDLE = std::uint64_t;  // a request queue; 0 is no queue
using HTTP_SERVER_SESSION_ID = std::uint64_t;
using HTTP_URL_GROUP_ID = std::uint64_t;
using HTTP_REQUEST_ID = std::uint64_t;
using HTTP_CONNECTION_ID = std::uint64_t;
using HTTP_URL_CONTEXT = std::uint64_t;

// Result codes.
inline constexpr ULONG NO_ERROR = 0;
inline constexpr ULONG ERROR_ACCESS_DENIED = 5;
inline constexpr ULONG ERROR_SHARING_VIOLATION = 32;  // the port is taken by another program
inline constexpr ULONG ERROR_HANDLE_EOF = 38;         // end of the request body
inline constexpr ULONG ERROR_NETNAME_DELETED = 64;    // the client went away during a send
inline constexpr ULONG ERROR_INVALID_PARAMETER = 87;
inline constexpr ULONG ERROR_ALREADY_EXISTS = 183;  // the prefix is registered already
inline constexpr ULONG ERROR_MORE_DATA = 234;       // the request record needs a larger buffer
inline constexpr ULONG ERROR_NOT_FOUND = 1168;
inline constexpr ULONG ERROR_OPERATION_ABORTED = 995;  // the queue was closed
inline constexpr ULONG ERROR_CONNECTION_INVALID = 1229;

// System message text of a result code ("The parameter is incorrect.").
const char* HttpErrorMessage(ULONG code);

struct HTTPAPI_VERSION {
    USHORT HttpApiMajorVersion;
    USHORT HttpApiMinorVersion;
};
inline constexpr HTTPAPI_VERSION HTTPAPI_VERSION_1 = {1, 0};
inline constexpr HTTPAPI_VERSION HTTPAPI_VERSION_2 = {2, 0};

inline constexpr ULONG HTTP_INITIALIZE_SERVER = 1;
inline constexpr ULONG HTTP_INITIALIZE_CONFIG = 2;
inline constexpr ULONG HTTP_URL_FLAG_REMOVE_ALL = 1;
inline constexpr ULONG HTTP_RECEIVE_REQUEST_ENTITY_BODY_FLAG_FILL_BUFFER = 1;
inline constexpr ULONG HTTP_SEND_RESPONSE_FLAG_DISCONNECT = 1;
inline constexpr ULONG HTTP_SEND_RESPONSE_FLAG_MORE_DATA = 2;
inline constexpr ULONG HTTP_SEND_RESPONSE_FLAG_BUFFER_DATA = 4;
inline constexpr ULONG HTTP_PROPERTY_FLAG_PRESENT = 1;

enum HTTP_SERVER_PROPERTY : ULONG {
    HttpServerQueueLengthProperty = 4,
    HttpServerTimeoutsProperty = 6,
    HttpServerBindingProperty = 7,
};

struct HTTP_BINDING_INFO {
    ULONG Flags;  // HTTP_PROPERTY_FLAG_PRESENT to bind, 0 to detach
    HANDLE RequestQueueHandle;
};

// Connection time-outs of a session, in milliseconds; 0 keeps the default.
struct HTTP_TIMEOUT_LIMIT_INFO {
    ULONG Flags;
    ULONG HeaderWaitMs;      // a request's line and headers must arrive within this (30 s)
    ULONG IdleConnectionMs;  // a kept-alive connection may idle this long (120 s)
};

// Request records.
enum HTTP_VERB : ULONG {
    HttpVerbUnparsed,
    HttpVerbUnknown,
    HttpVerbInvalid,
    HttpVerbOPTIONS,
    HttpVerbGET,
    HttpVerbHEAD,
    HttpVerbPOST,
    HttpVerbPUT,
    HttpVerbDELETE,
    HttpVerbTRACE,
    HttpVerbCONNECT,
    HttpVerbTRACK,
    HttpVerbMOVE,
    HttpVerbCOPY,
    HttpVerbPROPFIND,
    HttpVerbPROPPATCH,
    HttpVerbMKCOL,
    HttpVerbLOCK,
    HttpVerbUNLOCK,
    HttpVerbSEARCH,
    HttpVerbMaximum
};

// Header slots: the general and entity headers shared by requests and responses come
// first (0..19); request-only headers follow to 40, response-only ones to 29.
inline constexpr int HttpHeaderRequestMaximum = 41;
inline constexpr int HttpHeaderResponseMaximum = 30;
extern const char* const HttpRequestHeaderNames[HttpHeaderRequestMaximum];    // lower case
extern const char* const HttpResponseHeaderNames[HttpHeaderResponseMaximum];  // as sent on the wire
inline constexpr int HttpHeaderContentLength = 11;
inline constexpr int HttpHeaderHost = 28;

struct HTTP_VERSION {
    USHORT MajorVersion;
    USHORT MinorVersion;
};

struct HTTP_KNOWN_HEADER {
    ULONG RawValueLength;
    const char* pRawValue;
};

struct HTTP_UNKNOWN_HEADER {
    ULONG NameLength;
    ULONG RawValueLength;
    const char* pName;
    const char* pRawValue;
};

struct HTTP_REQUEST_HEADERS {
    ULONG UnknownHeaderCount;
    HTTP_UNKNOWN_HEADER* pUnknownHeaders;
    HTTP_KNOWN_HEADER KnownHeaders[HttpHeaderRequestMaximum];
};

struct HTTP_TRANSPORT_ADDRESS {
    const sockaddr* pRemoteAddress;
    const sockaddr* pLocalAddress;
};

// One request as HttpReceiveHttpRequest writes it into the caller's buffer: the record
// first, then everything its pointers point at. The body is not part of it.
struct HTTP_REQUEST {
    ULONG Flags;
    HTTP_CONNECTION_ID ConnectionId;
    HTTP_REQUEST_ID RequestId;
    HTTP_URL_CONTEXT UrlContext;
    HTTP_VERSION Version;
    HTTP_VERB Verb;
    ULONG UnknownVerbLength;
    ULONG RawUrlLength;
    const char* pUnknownVerb;
    const char* pRawUrl;  // the request target as sent: origin form or absolute form
    HTTP_TRANSPORT_ADDRESS Address;
    HTTP_REQUEST_HEADERS Headers;
    std::uint64_t BytesReceived;
    const void* pSslInfo;  // never set: the listener speaks plain HTTP only
};

// Response records.
enum HTTP_DATA_CHUNK_TYPE : ULONG { HttpDataChunkFromMemory = 0 };

struct HTTP_DATA_CHUNK {
    HTTP_DATA_CHUNK_TYPE DataChunkType;
    const void* pBuffer;
    ULONG BufferLength;
};

struct HTTP_RESPONSE_HEADERS {
    ULONG UnknownHeaderCount;
    const HTTP_UNKNOWN_HEADER* pUnknownHeaders;
    HTTP_KNOWN_HEADER KnownHeaders[HttpHeaderResponseMaximum];
};

struct HTTP_RESPONSE {
    ULONG Flags;
    HTTP_VERSION Version;
    USHORT StatusCode;
    ULONG ReasonLength;
    const char* pReason;
    HTTP_RESPONSE_HEADERS Headers;
    USHORT EntityChunkCount;
    const HTTP_DATA_CHUNK* pEntityChunks;
};

struct HTTP_SERVICE_CONFIG_URLACL_SET {
    const char* pUrlPrefix;
    const char* pStringSecurityDescriptor;
};

// Initialisation, sessions and URL groups.
ULONG HttpInitialize(HTTPAPI_VERSION version, ULONG flags, void* reserved);
ULONG HttpTerminate(ULONG flags, void* reserved);
ULONG HttpCreateServerSession(HTTPAPI_VERSION version, HTTP_SERVER_SESSION_ID* sessionId, ULONG reserved);
ULONG HttpCloseServerSession(HTTP_SERVER_SESSION_ID sessionId);
ULONG HttpSetServerSessionProperty(HTTP_SERVER_SESSION_ID sessionId, HTTP_SERVER_PROPERTY property, const void* info,
                                   ULONG length);
ULONG HttpCreateUrlGroup(HTTP_SERVER_SESSION_ID sessionId, HTTP_URL_GROUP_ID* groupId, ULONG reserved);
ULONG HttpCloseUrlGroup(HTTP_URL_GROUP_ID groupId);
// Registers "http://HOST:PORT/PATH/"; HOST "+" or "*" is every host. The port is bound here,
// on every interface, so a port another program holds fails the registration.
ULONG HttpAddUrlToUrlGroup(HTTP_URL_GROUP_ID groupId, const char* fullyQualifiedUrl, HTTP_URL_CONTEXT urlContext,
                           ULONG reserved);
ULONG HttpRemoveUrlFromUrlGroup(HTTP_URL_GROUP_ID groupId, const char* fullyQualifiedUrl, ULONG flags);
ULONG HttpSetUrlGroupProperty(HTTP_URL_GROUP_ID groupId, HTTP_SERVER_PROPERTY property, const void* info, ULONG length);
// The port a group's first prefix is bound to: how a prefix registered with port 0 (any
// free port) learns which one it got.
ULONG HttpQueryUrlGroupPort(HTTP_URL_GROUP_ID groupId, USHORT* port);
ULONG HttpSetServiceConfiguration(const HTTP_SERVICE_CONFIG_URLACL_SET* urlAcl);

// Request queues.
ULONG HttpCreateRequestQueue(HTTPAPI_VERSION version, const char* name, const void* securityAttributes, ULONG flags,
                             HANDLE* queue);
// Ends every pending and future receive on the queue with ERROR_OPERATION_ABORTED and
// drops the connections of requests that were not answered.
ULONG HttpCloseRequestQueue(HANDLE queue);
ULONG HttpSetRequestQueueProperty(HANDLE queue, HTTP_SERVER_PROPERTY property, const void* info, ULONG length,
                                  ULONG reserved1, void* reserved2);

// Blocks until a request arrives (requestId 0) or copies the request already handed out
// under requestId after an ERROR_MORE_DATA answer. The buffer must be suitably aligned
// for HTTP_REQUEST (any operator new allocation is).
ULONG HttpReceiveHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, HTTP_REQUEST* request,
                             ULONG requestBufferLength, ULONG* bytesReturned, void* overlapped);
ULONG HttpReceiveRequestEntityBody(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, void* buffer,
                                   ULONG bufferLength, ULONG* bytesReturned, void* overlapped);
ULONG HttpSendHttpResponse(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, const HTTP_RESPONSE* response,
                           const void* cachePolicy, ULONG* bytesSent, void* reserved1, ULONG reserved2,
                           void* overlapped, void* logData);
// Ends a request that will not be answered: the exchange is dropped and its connection
// closed, so the client is not left waiting.
ULONG HttpCancelHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, void* overlapped);
ULONG HttpSendResponseEntityBody(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, USHORT entityChunkCount,
                                 const HTTP_DATA_CHUNK* entityChunks, ULONG* bytesSent, void* reserved1,
                                 ULONG reserved2, void* overlapped, void* logData);

}  // namespace Platform
