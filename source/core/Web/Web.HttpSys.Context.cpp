/*
 * Adapts the Windows HTTP Server API to the portable request and response types. THttpSysRequest
 * reads the raw request record. The context constructor copies its method, full URL, protocol and
 * headers into a THttpServerRequest, then attaches a body stream and transport details.
 * THttpSysResponse copies status and headers into the API's response record and sends them, sends
 * body bytes as entity-body calls, and ends the exchange or cancels it. FExchangeComplete tells
 * the send, write, finish and destructor paths whether the API still expects more from this
 * request.
 */
#include "Web.HttpSys.Context.h"

#include <array>

#include "Base.Text.h"
#include "Web.HttpSys.Api.h"
#include "Web.Uri.h"
#include "Web.Win.Socket.h"

namespace Web {

using namespace Platform;

namespace {

// Indexed by the API's verb enum, so the order must match it; the first three slots have no text.
const char* const VerbNames[HttpVerbMaximum] = {"",         "",          "",      "OPTIONS", "GET",    "HEAD",  "POST",
                                                "PUT",      "DELETE",    "TRACE", "CONNECT", "TRACK",  "MOVE",  "COPY",
                                                "PROPFIND", "PROPPATCH", "MKCOL", "LOCK",    "UNLOCK", "SEARCH"};

// The record's slot for a response header, -1 for one it has none for. The collection keeps
// names in lower case, so they are compared with the slot names in lower case as they are.
int ResponseSlot(std::string_view name) {
    // Built once, on first call, with the lowered slot names.
    static const auto names = [] {
        std::array<std::string, HttpHeaderResponseMaximum> lower;
        for (int i = 0; i < HttpHeaderResponseMaximum; ++i) lower[i] = Base::LowerCase(HttpResponseHeaderNames[i]);
        return lower;
    }();
    for (int i = 0; i < HttpHeaderResponseMaximum; ++i)
        if (names[i] == name) return i;
    return -1;
}

}  // namespace

// Request

THttpSysRequest::THttpSysRequest(THttpSysRequestBuffer requestBuffer)
    : FRequestBuffer(std::move(requestBuffer)), FReq(reinterpret_cast<const HTTP_REQUEST*>(FRequestBuffer.data())) {}

std::string THttpSysRequest::Method() const {
    // A verb the API does not know keeps the text the client sent.
    if (FReq->Verb == HttpVerbUnknown) return {FReq->pUnknownVerb, FReq->UnknownVerbLength};
    // An out-of-range verb gives an empty method, which MethodType reports as Other.
    return FReq->Verb < HttpVerbMaximum ? VerbNames[FReq->Verb] : "";
}

std::string THttpSysRequest::FullUrl() const {
    const std::string_view raw(FReq->pRawUrl, FReq->RawUrlLength);
    // An absolute-form URL is kept as the client sent it.
    if (TUri::HasScheme(raw)) return std::string(raw);
    // The scheme comes from whether the connection has TLS info, the host from the Host header;
    // with no Host header the host part is empty.
    const std::string_view scheme = FReq->pSslInfo ? "https://" : "http://";
    const auto& host = FReq->Headers.KnownHeaders[HttpHeaderHost];
    const std::string_view hostText = host.pRawValue ? std::string_view(host.pRawValue, host.RawValueLength) : "";
    // Put together in one string, as this runs for every request.
    std::string url;
    url.reserve(scheme.size() + hostText.size() + 1 + raw.size());
    url += scheme;
    url += hostText;
    if (!raw.starts_with('/')) url += '/';
    url += raw;
    return url;
}

std::string THttpSysRequest::RemoteIp() const { return NumericHost(FReq->Address.pRemoteAddress); }

void THttpSysRequest::FillHeaders(THttpHeaders& headers) const {
    // Cleared first so a second fill does not mix in earlier values.
    headers.Clear();
    for (int slot = 0; slot < HttpHeaderRequestMaximum; ++slot) {
        const auto& header = FReq->Headers.KnownHeaders[slot];
        // Known headers with an empty value are skipped; unknown ones below are copied even when
        // empty.
        if (header.pRawValue && header.RawValueLength)
            headers.SetValue(HttpRequestHeaderNames[slot], {header.pRawValue, header.RawValueLength});
    }
    for (ULONG i = 0; i < FReq->Headers.UnknownHeaderCount; ++i) {
        const auto& header = FReq->Headers.pUnknownHeaders[i];
        headers.SetValue({header.pName, header.NameLength}, {header.pRawValue, header.RawValueLength});
    }
}

// Request body

size_t THttpSysRequestStream::ReadData(void* buffer, size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    size_t total = 0;
    while (total < count) {
        ULONG read = 0;
        // Asks the API to fill the buffer, with each call capped at 1 GiB so the size fits a
        // ULONG.
        const ULONG result = HttpReceiveRequestEntityBody(
            FContext.QueueId(), FContext.ContextId(), HTTP_RECEIVE_REQUEST_ENTITY_BODY_FLAG_FILL_BUFFER, bytes + total,
            static_cast<ULONG>(std::min<size_t>(count - total, 1u << 30)), &read, nullptr);
        // The end of the body stops reading quietly; any other error throws.
        if (result == ERROR_HANDLE_EOF) break;
        HttpCheck(result);
        if (read == 0) break;
        total += read;
    }
    return total;
}

// Response

void THttpSysResponse::FillResponseHeaders() {
    // The record is rebuilt from scratch on every send.
    FResponse.Headers = {};
    FUnknownHeaders.clear();
    FCookies.clear();
    for (const auto& header : Headers().AllHeaders()) {
        const int slot = ResponseSlot(header.AnsiName());
        if (header.AnsiName() == "set-cookie") {
            // Each cookie goes out as a header of its own.
            const std::string& value = header.AnsiValue();
            // The loop runs while start is at or before the end, so the last piece is taken. A
            // missing newline makes find return npos, which min turns into the end.
            for (size_t start = 0; start <= value.size();) {
                const size_t end = std::min(value.find('\n', start), value.size());
                if (end > start) FCookies.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        } else if (slot < 0) {
            // The record holds pointers into the header collection's strings, which must stay
            // unchanged until the send.
            FUnknownHeaders.push_back({static_cast<ULONG>(header.AnsiName().size()),
                                       static_cast<ULONG>(header.AnsiValue().size()), header.AnsiName().c_str(),
                                       header.AnsiValue().c_str()});
        } else if (!header.AnsiValue().empty()) {
            // A known header with an empty value is not put in its slot.
            FResponse.Headers.KnownHeaders[slot] = {static_cast<ULONG>(header.AnsiValue().size()),
                                                    header.AnsiValue().c_str()};
        }
    }
    // Static, so the name pointer stays valid after this call returns.
    static const std::string cookieName = "set-cookie";
    // Added only after FCookies is complete, since growing that vector could move the strings
    // these pointers refer to.
    for (const auto& cookie : FCookies)
        FUnknownHeaders.push_back({static_cast<ULONG>(cookieName.size()), static_cast<ULONG>(cookie.size()),
                                   cookieName.c_str(), cookie.c_str()});
    FResponse.Headers.UnknownHeaderCount = static_cast<ULONG>(FUnknownHeaders.size());
    // Taken after the last push_back, as earlier pushes may reallocate the array.
    FResponse.Headers.pUnknownHeaders = FUnknownHeaders.data();
}

void THttpSysResponse::DoSendHeaders() {
    auto& request = FContext.Request();
    FResponse.StatusCode = static_cast<USHORT>(StatusCode());
    // Points into StatusReason, which must not change before the send.
    FResponse.pReason = StatusReason().c_str();
    FResponse.ReasonLength = static_cast<ULONG>(StatusReason().size());
    FResponse.Version = {static_cast<USHORT>(request.MajorVersion()), static_cast<USHORT>(request.MinorVersion())};
    FillResponseHeaders();
    ULONG flags = 0;
    // More data is expected unless the length is 0 or the method is HEAD; an absent length (-1)
    // counts as more. Otherwise the headers end the exchange, and the connection is closed if
    // keep-alive is off.
    if (ContentLength() != 0 && request.Method() != "HEAD")
        flags = HTTP_SEND_RESPONSE_FLAG_MORE_DATA;
    else if (!KeepAlive())
        flags = HTTP_SEND_RESPONSE_FLAG_DISCONNECT;
    ULONG sent = 0;
    HttpCheck(HttpSendHttpResponse(FContext.QueueId(), FContext.ContextId(), flags, &FResponse, nullptr, &sent, nullptr,
                                   0, nullptr, nullptr));
    // Without the more-data flag the API considers the exchange done.
    FExchangeComplete = !(flags & HTTP_SEND_RESPONSE_FLAG_MORE_DATA);
}

size_t THttpSysResponse::DoWriteData(const uint8_t* buffer, size_t count) {
    // Once the exchange is done, for instance after a HEAD answer, body bytes are reported as
    // taken and dropped, so the writers above do not stall.
    if (FExchangeComplete) return count;
    const HTTP_DATA_CHUNK chunk{HttpDataChunkFromMemory, buffer, static_cast<ULONG>(count)};
    ULONG sent = 0;
    // More data stays flagged on every body write; only DoFinish ends the body.
    HttpCheck(HttpSendResponseEntityBody(FContext.QueueId(), FContext.ContextId(),
                                         HTTP_SEND_RESPONSE_FLAG_MORE_DATA | HTTP_SEND_RESPONSE_FLAG_BUFFER_DATA, 1,
                                         &chunk, &sent, nullptr, 0, nullptr, nullptr));
    return sent;
}

THttpSysResponse::~THttpSysResponse() {
    // A response destroyed before finishing cancels the request.
    if (!FExchangeComplete) HttpCancelHttpRequest(FContext.QueueId(), FContext.ContextId(), nullptr);
}

void THttpSysResponse::DoFinish() {
    if (FExchangeComplete) return;
    // Marked before the call, so a failed final send is not followed by a cancel in the
    // destructor.
    FExchangeComplete = true;
    ULONG sent = 0;
    // A call with no chunks and no more-data flag ends the body, also closing the connection when
    // keep-alive is off.
    HttpCheck(HttpSendResponseEntityBody(FContext.QueueId(), FContext.ContextId(),
                                         KeepAlive() ? 0 : HTTP_SEND_RESPONSE_FLAG_DISCONNECT, 0, nullptr, &sent,
                                         nullptr, 0, nullptr, nullptr));
}

// Context

THttpSysContext::THttpSysContext(THttpSysRequestBuffer requestBuffer, HANDLE queueId)
    : FContextId(reinterpret_cast<const HTTP_REQUEST*>(requestBuffer.data())->RequestId),
      FConnectionId(reinterpret_cast<const HTTP_REQUEST*>(requestBuffer.data())->ConnectionId),
      FQueueId(queueId),
      FSysRequest(std::move(requestBuffer)),
      FResponse(*this) {
    FRequest.SetMethod(FSysRequest.Method());
    FRequest.SetRawUri(FSysRequest.FullUrl());
    // Only minor version 0 changes the protocol; everything else keeps the request's default,
    // HTTP/1.1.
    if (FSysRequest.MinorVersion() == 0) FRequest.SetProtocol("HTTP/1.0");
    // The response speaks the client's protocol, so an HTTP/1.0 client is never sent a
    // chunked body it cannot read.
    FResponse.SetProtocol(FRequest.Protocol());
    FSysRequest.FillHeaders(FRequest.Headers());
    // Must follow FillHeaders, since ContentLength reads the content-length header copied there;
    // -1 when it is absent.
    FRequest.SetContentStream(std::make_unique<THttpSysRequestStream>(*this, FRequest.ContentLength()));
    FRequest.SetExtraInfo(std::make_unique<THttpSysRequestExtraInfo>(FSysRequest));
}

}  // namespace Web
