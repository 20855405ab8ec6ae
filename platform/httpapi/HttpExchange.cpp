/*
 * Turns one parsed request into the kernel-style HTTP_REQUEST record, hands its body out in
 * pieces, and writes the handler's answer straight onto the connection's socket from the answering
 * thread. The record's size is measured once at construction, so WriteRecord can say how large a
 * buffer it needs before filling anything. SendHeaders builds the status line and headers into
 * FPending, SendBody either adds small buffered pieces to it or sends it together with its own
 * pieces through Write, and the last send ends in Complete. SendHeaders, SendBody and Abort each
 * take FLock and check FDone, so any send after completion or abort gets ERROR_CONNECTION_INVALID,
 * and body sent before the headers gets ERROR_INVALID_PARAMETER.
 */
#include "HttpExchange.h"

#include <poll.h>
#include <sys/uio.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <vector>

#include "Base.Text.h"
#include "HttpConnection.h"
#include "HttpKernel.h"

namespace Platform::HttpSys {

namespace http = boost::beast::http;
using boost::beast::iequals;

namespace {

// Small body pieces are held back and go out with the headers in one socket write.
constexpr std::size_t GatherBytes = 16384;

// Indexes into the response's KnownHeaders read by SendHeaders: a Connection value is not copied
// but decides closing, a Date suppresses the generated one, and a chunked Transfer-Encoding
// suppresses the generated Content-Length.
constexpr int SlotConnection = 1;
constexpr int SlotDate = 2;
constexpr int SlotTransferEncoding = 6;

// Any verb not listed becomes HttpVerbUnknown, and the record then also carries the method as
// text.
HTTP_VERB VerbOf(http::verb verb) {
    switch (verb) {
        case http::verb::options: return HttpVerbOPTIONS;
        case http::verb::get: return HttpVerbGET;
        case http::verb::head: return HttpVerbHEAD;
        case http::verb::post: return HttpVerbPOST;
        case http::verb::put: return HttpVerbPUT;
        case http::verb::delete_: return HttpVerbDELETE;
        case http::verb::trace: return HttpVerbTRACE;
        case http::verb::connect: return HttpVerbCONNECT;
        case http::verb::move: return HttpVerbMOVE;
        case http::verb::copy: return HttpVerbCOPY;
        case http::verb::propfind: return HttpVerbPROPFIND;
        case http::verb::proppatch: return HttpVerbPROPPATCH;
        case http::verb::mkcol: return HttpVerbMKCOL;
        case http::verb::lock: return HttpVerbLOCK;
        case http::verb::unlock: return HttpVerbUNLOCK;
        case http::verb::search: return HttpVerbSEARCH;
        default: return HttpVerbUnknown;
    }
}

// The request header slot of each field the parser knows by name; -1 for the others.
int RequestSlot(const Fields::value_type& field) {
    // Built once, on the first call: beast's field number to slot. A table name beast does not
    // know maps to field::unknown's index, which the check below never reads, so such names are
    // found by the text loop instead.
    static const auto slots = [] {
        std::array<std::int8_t, 1024> table;
        table.fill(-1);
        for (int i = 0; i < HttpHeaderRequestMaximum; ++i) {
            const auto known = static_cast<std::size_t>(http::string_to_field(HttpRequestHeaderNames[i]));
            if (known < table.size()) table[known] = static_cast<std::int8_t>(i);
        }
        return table;
    }();
    const auto name = static_cast<std::size_t>(field.name());
    if (field.name() != http::field::unknown && name < slots.size()) return slots[name];
    // Names the parser does not know by number are compared as text.
    for (int i = 0; i < HttpHeaderRequestMaximum; ++i)
        if (iequals(field.name_string(), HttpRequestHeaderNames[i])) return i;
    // The header then goes to the unknown-header array.
    return -1;
}

// Rounds up to a multiple of max_align_t's alignment: where that is 16, Align(100) is 112 and
// Align(112) stays 112.
std::size_t Align(std::size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); }

// Copies text into the record's string area, NUL-terminated for whoever inspects it.
struct StringArea {
    // The write position; each Put needs text.size() + 1 bytes free, which MeasureRecord counts as
    // the +1 and +2 it adds per string.
    char* next;
    const char* Put(std::string_view text) {
        char* start = next;
        std::memcpy(next, text.data(), text.size());
        next += text.size();
        *next++ = '\0';
        return start;
    }
};

// Each CR or LF of the appended text becomes a space, so the header stays one line and its length
// does not change.
void AppendClean(std::string& out, std::string_view text) {
    // A line break inside a header would let a value start a header of its own.
    const std::size_t start = out.size();
    out.append(text);
    for (auto at = start + Base::FindFirstOf(text, "\r\n"); at < out.size(); ++at)
        if (out[at] == '\r' || out[at] == '\n') out[at] = ' ';
}

// `name` is one the listener knows (a response header of the table, Content-Length), with no line break.
void AppendKnownHeader(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    AppendClean(out, value);
    out += "\r\n";
}

// Handler-given names are cleaned too; the empty name passed on makes AppendKnownHeader add just
// ": ", the cleaned value and CRLF.
void AppendHeader(std::string& out, std::string_view name, std::string_view value) {
    AppendClean(out, name);
    AppendKnownHeader(out, {}, value);
}

// A header with a null value pointer reads as empty whatever its length says, so SendHeaders skips
// it.
std::string_view View(const HTTP_KNOWN_HEADER& header) {
    return {header.pRawValue ? header.pRawValue : "", header.pRawValue ? header.RawValueLength : 0};
}

}  // namespace

// Formats the Date line at most once a second per thread; each thread keeps its own copy, so no
// lock is needed.
void AppendDate(std::string& out) {
    thread_local std::time_t cachedSecond = 0;
    thread_local char cached[64] = {};
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(cached, sizeof cached, "Date: %a, %d %b %Y %H:%M:%S GMT\r\n", &tm);
        cachedSecond = now;
    }
    out += cached;
}

// MeasureRecord, FHead and FSendWaitMs read FMessage and FConnection after they were moved in;
// members are initialised in declaration order, so those must be declared first. FSendWaitMs is
// the connection's idle time, read once, and bounds each wait for socket room in Write.
Exchange::Exchange(HTTP_REQUEST_ID id, HANDLE queue, HTTP_URL_CONTEXT urlContext,
                   std::shared_ptr<Connection> connection, Message message, BodyCharge charge)
    : FId(id),
      FQueue(queue),
      FUrlContext(urlContext),
      FConnection(std::move(connection)),
      FMessage(std::move(message)),
      FCharge(std::move(charge)),
      FHead(FMessage.method() == http::verb::head),
      FLayout(MeasureRecord()),
      FSendWaitMs(static_cast<int>(FConnection->IdleMs())) {}

// Record layout: HTTP_REQUEST, the unknown-header array, remote and local addresses, then all
// strings. Example: "Accept: a" then "Accept: bc" give their slot 2 and then 4 more, 6 bytes for
// "a, bc" and its NUL; an unknown "X-A: 1" adds 3 + 1 + 2 = 6.
Exchange::Layout Exchange::MeasureRecord() const {
    Layout layout;
    std::size_t strings = FMessage.target().size() + 1;
    if (VerbOf(FMessage.method()) == HttpVerbUnknown) strings += FMessage.method_string().size() + 1;
    for (const auto& field : FMessage) {
        const int slot = RequestSlot(field);
        if (slot < 0) {
            ++layout.unknownCount;
            strings += field.name_string().size() + field.value().size() + 2;
        } else {
            // Repeated known headers are joined into one comma-separated value.
            layout.known[slot] += (layout.known[slot] ? 2 : 1) + field.value().size();
        }
    }
    for (const auto n : layout.known) strings += n;
    layout.headersAt = Align(sizeof(HTTP_REQUEST));
    layout.addressesAt = Align(layout.headersAt + layout.unknownCount * sizeof(HTTP_UNKNOWN_HEADER));
    layout.stringsAt = layout.addressesAt + 2 * sizeof(sockaddr_storage);
    layout.size = layout.stringsAt + strings;
    return layout;
}

// A buffer of at least HTTP_REQUEST but under the layout size gets ERROR_MORE_DATA with the needed
// size and the RequestId, so the caller can retry with a larger buffer.
ULONG Exchange::WriteRecord(HTTP_REQUEST* record, ULONG size, ULONG* bytesReturned) const {
    if (size < sizeof(HTTP_REQUEST)) return ERROR_INVALID_PARAMETER;
    *bytesReturned = static_cast<ULONG>(FLayout.size);
    std::memset(record, 0, sizeof(HTTP_REQUEST));
    record->RequestId = FId;
    if (size < FLayout.size) return ERROR_MORE_DATA;

    auto* base = reinterpret_cast<char*>(record);
    StringArea area{base + FLayout.stringsAt};
    const HTTP_VERB verb = VerbOf(FMessage.method());
    record->ConnectionId = FConnection->Id();
    record->UrlContext = FUrlContext;
    // beast keeps the version as major * 10 + minor: 11 becomes {1, 1}, 10 becomes {1, 0}.
    record->Version = {static_cast<USHORT>(FMessage.version() / 10), static_cast<USHORT>(FMessage.version() % 10)};
    record->Verb = verb;
    if (verb == HttpVerbUnknown) {
        record->UnknownVerbLength = static_cast<ULONG>(FMessage.method_string().size());
        record->pUnknownVerb = area.Put(FMessage.method_string());
    }
    record->RawUrlLength = static_cast<ULONG>(FMessage.target().size());
    record->pRawUrl = area.Put(FMessage.target());
    // The addresses are copied into the caller's buffer, so the record's pointers stay valid as
    // long as that buffer does.
    auto* addresses = reinterpret_cast<sockaddr_storage*>(base + FLayout.addressesAt);
    addresses[0] = FConnection->RemoteAddress();
    addresses[1] = FConnection->LocalAddress();
    record->Address = {reinterpret_cast<const sockaddr*>(&addresses[0]),
                       reinterpret_cast<const sockaddr*>(&addresses[1])};
    // The whole body is already buffered in the message; ReadBody hands it out.
    record->BytesReceived = FMessage.body().size();

    // Each known slot gets its room first, so repeated headers are joined in one pass.
    std::array<char*, HttpHeaderRequestMaximum> slotEnd{};
    for (int slot = 0; slot < HttpHeaderRequestMaximum; ++slot) {
        if (!FLayout.known[slot]) continue;
        auto& header = record->Headers.KnownHeaders[slot];
        header.pRawValue = area.next;
        // The length leaves out the NUL that known[slot] counts; the NUL is placed now and the
        // values are copied in by the loop below.
        header.RawValueLength = static_cast<ULONG>(FLayout.known[slot] - 1);
        slotEnd[slot] = area.next;
        area.next += FLayout.known[slot];
        area.next[-1] = '\0';
    }
    auto* unknown = reinterpret_cast<HTTP_UNKNOWN_HEADER*>(base + FLayout.headersAt);
    record->Headers.pUnknownHeaders = FLayout.unknownCount ? unknown : nullptr;
    for (const auto& field : FMessage) {
        const int slot = RequestSlot(field);
        if (slot >= 0) {
            char*& end = slotEnd[slot];
            // A slot's end still at its start marks its first value; each later one is preceded by
            // ", ".
            if (end != record->Headers.KnownHeaders[slot].pRawValue) end = std::copy_n(", ", 2, end);
            end = std::copy(field.value().begin(), field.value().end(), end);
            continue;
        }
        // Unknown headers fill the array in message order; the count starts at zero from the
        // memset and ends at unknownCount.
        auto& header = unknown[record->Headers.UnknownHeaderCount++];
        header.NameLength = static_cast<ULONG>(field.name_string().size());
        header.pName = area.Put(field.name_string());
        header.RawValueLength = static_cast<ULONG>(field.value().size());
        header.pRawValue = area.Put(field.value());
    }
    return NO_ERROR;
}

// Hands out the body in order from FBodyRead: a 10-byte body read 4 at a time gives 4, 4, 2, then
// ERROR_HANDLE_EOF with 0 bytes; a zero-size read is always NO_ERROR.
ULONG Exchange::ReadBody(void* buffer, ULONG size, ULONG* bytesReturned) {
    const auto& body = FMessage.body();
    const std::size_t n = std::min<std::size_t>(size, body.size() - FBodyRead);
    *bytesReturned = static_cast<ULONG>(n);
    if (n == 0) return size == 0 ? NO_ERROR : ERROR_HANDLE_EOF;
    std::memcpy(buffer, body.data() + FBodyRead, n);
    FBodyRead += n;
    return NO_ERROR;
}

ULONG Exchange::SendHeaders(ULONG flags, const HTTP_RESPONSE& response, ULONG* bytesSent) {
    std::lock_guard lock(FLock);
    if (FDone) return ERROR_CONNECTION_INVALID;
    if (FHeadersSent) return ERROR_INVALID_PARAMETER;
    FHeadersSent = true;
    auto& out = FPending;
    out.reserve(512);
    out += response.Version.MajorVersion == 1 && response.Version.MinorVersion == 0 ? "HTTP/1.0 " : "HTTP/1.1 ";
    // Keeps three digits: 404 writes '4', '0', '4', and 1200 is sent as 200.
    const unsigned status = response.StatusCode % 1000;
    out += static_cast<char>('0' + status / 100);
    out += static_cast<char>('0' + status / 10 % 10);
    out += static_cast<char>('0' + status % 10);
    out += ' ';
    AppendClean(out, {response.pReason ? response.pReason : "", response.pReason ? response.ReasonLength : 0});
    out += "\r\n";

    bool hasLength = false, chunked = false, closeAsked = false, hasDate = false;
    for (int slot = 0; slot < HttpHeaderResponseMaximum; ++slot) {
        const auto value = View(response.Headers.KnownHeaders[slot]);
        if (value.empty()) continue;
        // The handler's Connection header is never copied; only whether it says close counts, and
        // the listener writes its own Connection line below.
        if (slot == SlotConnection) {
            closeAsked = iequals(value, "close");
            continue;
        }
        hasLength |= slot == HttpHeaderContentLength;
        hasDate |= slot == SlotDate;
        chunked |= slot == SlotTransferEncoding && iequals(value, "chunked");
        AppendKnownHeader(out, HttpResponseHeaderNames[slot], value);
    }
    for (ULONG i = 0; i < response.Headers.UnknownHeaderCount; ++i) {
        const auto& header = response.Headers.pUnknownHeaders[i];
        const std::string_view name(header.pName, header.NameLength);
        const std::string_view value(header.pRawValue, header.RawValueLength);
        if (iequals(name, "connection")) {
            closeAsked |= iequals(value, "close");
            continue;
        }
        AppendHeader(out, name, value);
    }
    if (!hasDate) AppendDate(out);

    // Used as Content-Length when no more data follows; a HEAD answer still announces the length
    // of the chunks it does not send.
    ULONG inline_bytes = 0;
    for (USHORT i = 0; i < response.EntityChunkCount; ++i) inline_bytes += response.pEntityChunks[i].BufferLength;
    const bool moreData = flags & HTTP_SEND_RESPONSE_FLAG_MORE_DATA;
    // 1xx, 204 and 304 answers carry no body, so no length is added for them.
    const bool bodyAllowed = status >= 200 && status != 204 && status != 304;
    // beast's keep_alive weighs the request version and its Connection header.
    FCloseAfter = (flags & HTTP_SEND_RESPONSE_FLAG_DISCONNECT) || closeAsked || !FMessage.keep_alive();
    if (!hasLength && !chunked && bodyAllowed) {
        // No length and no chunking: only closing the connection can mark where the body ends.
        if (moreData) {
            FCloseAfter = true;  // the body ends where the connection does
        } else {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, inline_bytes).ptr;
            AppendKnownHeader(out, "Content-Length", {digits, static_cast<std::size_t>(end - digits)});
        }
    }
    if (FCloseAfter)
        out += "Connection: close\r\n";
    else if (FMessage.version() == 10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!FHead)
        for (USHORT i = 0; i < response.EntityChunkCount; ++i)
            out.append(static_cast<const char*>(response.pEntityChunks[i].pBuffer),
                       response.pEntityChunks[i].BufferLength);
    *bytesSent = 0;
    // Headers sent with more to come wait in FPending and go out with the first body write.
    if (moreData) return NO_ERROR;
    // Write with no chunks sends FPending alone.
    return Complete(Write(nullptr, 0));
}

// bytesSent reports every byte given, including those only buffered and those a HEAD answer drops.
ULONG Exchange::SendBody(ULONG flags, USHORT count, const HTTP_DATA_CHUNK* chunks, ULONG* bytesSent) {
    std::lock_guard lock(FLock);
    if (FDone) return ERROR_CONNECTION_INVALID;
    if (!FHeadersSent) return ERROR_INVALID_PARAMETER;
    ULONG total = 0;
    for (USHORT i = 0; i < count; ++i) total += chunks[i].BufferLength;
    *bytesSent = total;
    if (FHead) count = 0;  // a HEAD answer carries no body, whatever the handler writes
    const bool moreData = flags & HTTP_SEND_RESPONSE_FLAG_MORE_DATA;
    // The last send may still ask for the connection to go, as a response ended by a
    // failure does: its body is cut, so the connection cannot carry another exchange.
    if (!moreData && (flags & HTTP_SEND_RESPONSE_FLAG_DISCONNECT)) FCloseAfter = true;
    // Small buffered pieces join FPending while the total stays within GatherBytes: 500 pending
    // plus 3 chunks of 1000 makes 3500 and waits; a piece that would pass 16384 sends everything
    // at once.
    if (moreData && (flags & HTTP_SEND_RESPONSE_FLAG_BUFFER_DATA) && FPending.size() + total <= GatherBytes) {
        for (USHORT i = 0; i < count; ++i)
            FPending.append(static_cast<const char*>(chunks[i].pBuffer), chunks[i].BufferLength);
        return NO_ERROR;
    }
    // A failed write ends the exchange with the error, which closes the connection.
    const ULONG result = Write(chunks, count);
    if (result != NO_ERROR) {
        *bytesSent = 0;
        return Complete(result);
    }
    return moreData ? NO_ERROR : Complete(NO_ERROR);
}

// Sends FPending first, then each non-empty chunk, blocking the calling thread until all are out
// or the socket fails; up to 3 chunks fit the fixed array alongside FPending.
ULONG Exchange::Write(const HTTP_DATA_CHUNK* chunks, USHORT count) {
    // The transport sends one or two pieces at a time: those need no vector of their own.
    std::array<iovec, 4> few;
    std::vector<iovec> many;
    iovec* pieces = few.data();
    if (count + 1u > few.size()) {
        many.resize(count + 1u);
        pieces = many.data();
    }
    std::size_t total = 0;
    if (!FPending.empty()) pieces[total++] = {FPending.data(), FPending.size()};
    for (USHORT i = 0; i < count; ++i)
        if (chunks[i].BufferLength) pieces[total++] = {const_cast<void*>(chunks[i].pBuffer), chunks[i].BufferLength};
    const int socket = FConnection->Socket();
    std::size_t first = 0;
    while (first < total) {
        msghdr message{};
        message.msg_iov = pieces + first;
        // At most IOV_MAX pieces per call; the rest go on later rounds of the loop.
        message.msg_iovlen = std::min<std::size_t>(total - first, IOV_MAX);
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            pollfd ready{socket, POLLOUT, 0};
            // A client that stops reading holds a worker at most for the idle time-out.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&ready, 1, FSendWaitMs) > 0) continue;
            return ERROR_NETNAME_DELETED;
        }
        // Skips the pieces sent whole and trims a part-sent one: pieces of 100 and 50 with 120
        // sent leave the second with 30 bytes, from its 21st.
        auto left = static_cast<std::size_t>(sent);
        while (first < total && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
        if (first < total) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    // Cleared only after everything went out.
    FPending.clear();
    return NO_ERROR;
}

// Called with FLock held by both callers. After a good answer SHUT_WR lets the client read it all
// and then see the stream end; after a failure both directions go. The connection learns of the
// answer only after the kernel has forgotten the exchange.
ULONG Exchange::Complete(ULONG result) {
    FDone = true;
    const bool close = FCloseAfter || result != NO_ERROR;
    if (close) ::shutdown(FConnection->Socket(), result == NO_ERROR ? SHUT_WR : SHUT_RDWR);
    Kernel::Instance().Forget(*this);
    FConnection->Answered(close);
    return result;
}

// Ends an exchange no send has completed: writes nothing more, shuts both directions and reports a
// closing answer; a second call, or one after Complete, does nothing.
void Exchange::Abort() {
    std::lock_guard lock(FLock);
    if (FDone) return;
    FDone = true;
    ::shutdown(FConnection->Socket(), SHUT_RDWR);
    FConnection->Answered(true);
}

}  // namespace Platform::HttpSys
