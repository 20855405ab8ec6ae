#pragma once

// One request from the moment it is parsed until its answer is complete: the parsed
// message and body, and the response bytes gathered for the socket.

#include <sys/socket.h>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/vector_body.hpp>

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "HttpApi.h"
#include "HttpBodyBudget.h"
#include "HttpRequestChecks.h"

namespace Platform::HttpSys {

class Connection;

using Message = boost::beast::http::request<boost::beast::http::vector_body<char>, Fields>;

// Appends "Date: <now in HTTP form>\r\n": every answer carries one, whoever made it.
void AppendDate(std::string& out);

class Exchange {
public:
    Exchange(HTTP_REQUEST_ID id, HANDLE queue, HTTP_URL_CONTEXT urlContext, std::shared_ptr<Connection> connection,
             Message message, BodyCharge charge);

    HTTP_REQUEST_ID Id() const { return FId; }
    HANDLE Queue() const { return FQueue; }

    // Writes the request record into the caller's buffer (ERROR_MORE_DATA with the id
    // and the size needed when it does not fit).
    ULONG WriteRecord(HTTP_REQUEST* record, ULONG size, ULONG* bytesReturned) const;
    ULONG ReadBody(void* buffer, ULONG size, ULONG* bytesReturned);
    ULONG SendHeaders(ULONG flags, const HTTP_RESPONSE& response, ULONG* bytesSent);
    ULONG SendBody(ULONG flags, USHORT count, const HTTP_DATA_CHUNK* chunks, ULONG* bytesSent);
    // The queue was closed before the answer was complete: the client is cut off.
    void Abort();

private:
    // Where the parts of the request record go, worked out once when the request is parsed:
    // the record is asked for twice, once for its size and once to be written.
    struct Layout {
        std::array<std::size_t, HttpHeaderRequestMaximum> known{};  // bytes of each known slot
        std::size_t unknownCount = 0;
        std::size_t headersAt = 0, addressesAt = 0, stringsAt = 0, size = 0;
    };
    Layout MeasureRecord() const;
    ULONG Write(const HTTP_DATA_CHUNK* chunks, USHORT count);
    ULONG Complete(ULONG result);

    const HTTP_REQUEST_ID FId;
    const HANDLE FQueue;
    const HTTP_URL_CONTEXT FUrlContext;
    const std::shared_ptr<Connection> FConnection;
    const Message FMessage;
    const BodyCharge FCharge;  // for the body in FMessage, given back with it
    const bool FHead;
    const Layout FLayout;
    // How long a send may wait for a client that does not read: taken on the I/O side when
    // the request is parsed, since the worker that sends must not read the port's limits.
    const int FSendWaitMs;
    std::size_t FBodyRead = 0;

    // One worker answers a request; the lock only orders it against Abort.
    std::mutex FLock;
    bool FHeadersSent = false;
    bool FDone = false;
    bool FCloseAfter = false;
    std::string FPending;  // status line, headers and small body pieces not yet written
};

}  // namespace Platform::HttpSys
