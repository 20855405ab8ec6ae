/*
 * Carries a response body to the transport. Writes to Content go through
 * THttpServerResponseStream, which sends the headers first and then hands the bytes to whatever
 * raw writer is current. At the bottom of that writer stack, THttpRawResponseStream frames chunks
 * or passes bytes straight through, and calls the transport's DoWriteData. SendHeaders settles the
 * framing and the connection header once. Close flushes the writer stack before it finishes the
 * transport, and Abort ends without flushing.
 */
#include "Web.HttpServer.Response.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "Base.Text.h"
#include "Web.Utils.h"

namespace Web {

namespace {

const std::string kSeekMessage = "Http response stream cannot change position.";
constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace

size_t THttpServerResponseStream::Write(const void* buffer, size_t count) {
    if (count == 0) {
        return 0;
    }
    // SendHeaders does nothing after its first run. From the first write on, SetContentLength and
    // SetChunked are ignored.
    FResponse.SendHeaders();
    // Goes through RawWriter rather than straight to the raw stream, so any writer that middleware
    // put in front sees the bytes first.
    const size_t written = FResponse.RawWriter()->Stream().Write(buffer, count);
    FStreamSize += static_cast<int64_t>(written);
    return written;
}

int64_t THttpServerResponseStream::Seek(int64_t offset, Base::TSeekOrigin origin) {
    return Base::ForwardOnlySeek(FStreamSize, offset, origin, kSeekMessage);
}

size_t THttpRawResponseStream::Write(const void* buffer, size_t count) {
    if (count == 0) {
        return 0;
    }
    FResponse.SendHeaders();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t written;
    if (!FResponse.Chunked()) {
        written = SendToTransport(bytes, count);
    } else if (FChunkCache.size() + count < static_cast<size_t>(std::max(FResponse.MinChunkSize(), 0))) {
        FChunkCache.insert(FChunkCache.end(), bytes, bytes + count);
        // Reported as written although it is only cached; EmitChunk later leaves these bytes out
        // of its own count.
        written = count;
    } else {
        written = EmitChunk(bytes, count);
    }
    FStreamSize += static_cast<int64_t>(written);
    return written;
}

int64_t THttpRawResponseStream::Seek(int64_t offset, Base::TSeekOrigin origin) {
    return Base::ForwardOnlySeek(FStreamSize, offset, origin, kSeekMessage);
}

size_t THttpRawResponseStream::EmitChunk(const uint8_t* buffer, size_t count) {
    const size_t cached = FChunkCache.size();
    // An empty chunk would read as the terminating chunk, so nothing at all is sent.
    if (cached + count == 0) {
        return 0;
    }
    char sizeLine[24];
    // The size line is hexadecimal: 17000 bytes gives "4268\r\n", a prefix of 6.
    const int prefix = std::snprintf(sizeLine, sizeof sizeLine, "%zX\r\n", cached + count);
    std::vector<uint8_t> block;
    block.reserve(prefix + cached + count + 2);
    block.insert(block.end(), sizeLine, sizeLine + prefix);
    block.insert(block.end(), FChunkCache.begin(), FChunkCache.end());
    block.insert(block.end(), buffer, buffer + count);
    block.push_back('\r');
    block.push_back('\n');
    FChunkCache.clear();
    const size_t sent = SendToTransport(block.data(), block.size());
    // Cached bytes were already counted when they were cached. With a prefix of 6, 10000 cached
    // and 2000 new bytes, a fully sent block of 12008 returns 2000.
    const size_t overhead = static_cast<size_t>(prefix) + 2 + cached;
    return sent > overhead ? sent - overhead : 0;
}

size_t THttpRawResponseStream::SendToTransport(const uint8_t* buffer, size_t count) {
    FResponse.SendHeaders();
    size_t total = 0;
    while (total < count) {
        const size_t accepted = FResponse.DoWriteData(buffer + total, count - total);
        // A transport that takes nothing ends the loop, and the caller sees a short count.
        if (accepted == 0) {
            break;
        }
        total += accepted;
    }
    return total;
}

void THttpRawResponseStream::Flush() {
    if (!FResponse.Chunked() || FLastChunkSent) {
        return;
    }
    // Sends any bytes still cached as a final data chunk before the terminator.
    EmitChunk(nullptr, 0);
    // Set first: a failing transport must not see a second terminator from Close.
    FLastChunkSent = true;
    SendToTransport(reinterpret_cast<const uint8_t*>(kLastChunk.data()), kLastChunk.size());
}

THttpServerResponse::THttpServerResponse() = default;
THttpServerResponse::~THttpServerResponse() = default;

void THttpServerResponse::SetStatusCode(int statusCode) {
    FStatusCode = statusCode;
    FStatusReason = TWebUtils::GetStatusReason(statusCode);
}

int64_t THttpServerResponse::ContentLength() const {
    const std::string* value = FHeaders.ValueOf("content-length");
    return value ? TWebUtils::StrToInt64Def(*value, -1) : -1;
}

void THttpServerResponse::SetContentLength(int64_t value) {
    if (FHeadersSent) {
        return;
    }
    if (value < 0) {
        FHeaders.Remove("content-length");
    } else {
        char digits[24];
        FHeaders.SetValue("content-length",
                          std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
    }
}

bool THttpServerResponse::Chunked() const {
    const std::string* value = FHeaders.ValueOf("transfer-encoding");
    return value && Base::SameText(*value, "chunked");
}

void THttpServerResponse::SetChunked(bool value) {
    if (FHeadersSent) {
        return;
    }
    if (value) {
        // A length and chunked framing exclude each other, so turning chunked on removes the
        // length.
        FHeaders.Remove("content-length");
        FHeaders.SetValue("transfer-encoding", "chunked");
    } else {
        FHeaders.Remove("transfer-encoding");
    }
}

Base::TStream& THttpServerResponse::Content() {
    if (!FContent) {
        FContent = std::make_unique<THttpServerResponseStream>(*this);
    }
    return *FContent;
}

const std::shared_ptr<IHttpResponseBodyWriter>& THttpServerResponse::RawWriter() {
    // Created on first use rather than in the constructor so that a transport's override
    // of CreateRawWriter takes effect.
    if (!FRawWriter) {
        FRawWriter = CreateRawWriter();
    }
    return FRawWriter;
}

std::shared_ptr<IHttpResponseBodyWriter> THttpServerResponse::CreateRawWriter() {
    return std::make_shared<THttpRawResponseBodyWriter>(*this);
}

// Pushed to the front, so the newest callback runs first.
void THttpServerResponse::OnHeaders(THeadersProc proc) { FOnHeadersProcs.push_front(std::move(proc)); }

void THttpServerResponse::SendHeaders() {
    if (FHeadersSent) {
        return;
    }
    // Callbacks run before framing is settled, so headers they change, including the length or
    // transfer encoding, still count.
    for (const auto& proc : FOnHeadersProcs) {
        proc(*this);
    }
    // No length and no chunking would leave the client unable to find the end of the body.
    if (ContentLength() < 0 && !Chunked()) {
        // HTTP/1.0 has no chunked framing: the end of the body is the end of the connection.
        if (FProtocol == "HTTP/1.0") {
            FKeepAlive = false;
        } else {
            SetChunked(true);
        }
    }
    if (!FKeepAlive) {
        FHeaders.SetValue("connection", "close");
    } else if (FProtocol == "HTTP/1.0") {
        FHeaders.SetValue("connection", "keep-alive");
    }
    DoSendHeaders();
    // Set only after DoSendHeaders returns, so a send that throws leaves the headers unsent.
    FHeadersSent = true;
}

void THttpServerResponse::Close() {
    if (FClosed) {
        return;
    }
    // The flush can itself send the headers, for a chunked response with cached bytes or a
    // terminator. That is why FHeadersSent is tested only after it.
    RawWriter()->Flush();
    if (FHeadersSent) {
        DoFinish();
    } else {
        if (ContentLength() < 0) {
            // Nothing was written and no length set, so the empty body is framed with a zero
            // length rather than chunks.
            SetContentLength(0);
        }
        // Only headers go out on this path; DoFinish is not called.
        SendHeaders();
    }
    FClosed = true;
}

void THttpServerResponse::Abort() {
    if (FClosed) {
        return;
    }
    if (!FHeadersSent) {
        Close();
        return;
    }
    // Keep-alive is dropped before DoFinish so the transport closes the connection. FClosed is
    // already set, so a DoFinish that throws still leaves the response closed.
    FKeepAlive = false;
    FClosed = true;
    DoFinish();
}

void THttpServerResponse::Close(std::string_view content) {
    if (!FHeadersSent && !Chunked()) {
        // Once headers are sent or framing is chunked, the length is left alone and the content is
        // written into the running body.
        SetContentLength(static_cast<int64_t>(content.size()));
    }
    Content().WriteBuffer(content);
    Close();
}

}  // namespace Web
