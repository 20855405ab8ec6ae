#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Stream.h"
#include "Web.Http.Headers.h"

namespace Web {

class THttpServerResponse;

// Where body bytes go on their way to the transport. Middleware may put its own writer in
// front of the response's (to compress, for instance) and pass its output on to the old one.
class IHttpResponseBodyWriter {
public:
    virtual ~IHttpResponseBodyWriter() = default;
    virtual Base::TStream& Stream() = 0;
    // Pushes out whatever the writer still holds and ends its part of the body.
    virtual void Flush() = 0;
};

// What Response.Content returns: sends the headers on the first write and hands the bytes
// to the current raw writer.
class THttpServerResponseStream : public Base::TStream {
public:
    explicit THttpServerResponseStream(THttpServerResponse& response) : FResponse(response) {}

    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override;
    int64_t Size() override { return FStreamSize; }

private:
    THttpServerResponse& FResponse;
    int64_t FStreamSize = 0;
};

// The stream at the bottom of every writer stack: frames chunks when the response is
// chunked (gathering small writes up to the response's MinChunkSize) and passes bytes
// straight to the transport otherwise.
class THttpRawResponseStream : public Base::TStream {
public:
    explicit THttpRawResponseStream(THttpServerResponse& response) : FResponse(response) {}

    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override;
    int64_t Size() override { return FStreamSize; }

    // For a chunked response: emits the gathered bytes and the last chunk, once.
    void Flush();

private:
    // Sends the cache plus `count` new bytes as one chunk; returns how many new bytes went.
    size_t EmitChunk(const uint8_t* buffer, size_t count);
    // Hands bytes to the transport until all are taken or it takes none.
    size_t SendToTransport(const uint8_t* buffer, size_t count);

    THttpServerResponse& FResponse;
    int64_t FStreamSize = 0;
    std::vector<uint8_t> FChunkCache;
    bool FLastChunkSent = false;
};

class THttpRawResponseBodyWriter : public IHttpResponseBodyWriter {
public:
    explicit THttpRawResponseBodyWriter(THttpServerResponse& response) : FStream(response) {}

    Base::TStream& Stream() override { return FStream; }
    void Flush() override { FStream.Flush(); }

private:
    THttpRawResponseStream FStream;
};

// One response. Open until the headers are sent, streaming while the body is written,
// closed after Close. The transport (the listener) derives from it and supplies the three
// operations that put headers and bytes on the wire.
class THttpServerResponse {
public:
    using THeadersProc = std::function<void(THttpServerResponse&)>;

    THttpServerResponse();
    virtual ~THttpServerResponse();
    THttpServerResponse(const THttpServerResponse&) = delete;
    THttpServerResponse& operator=(const THttpServerResponse&) = delete;

    int StatusCode() const { return FStatusCode; }
    // Also sets StatusReason from the reason table (empty for unknown codes).
    void SetStatusCode(int statusCode);
    const std::string& StatusReason() const { return FStatusReason; }
    void SetStatusReason(std::string reason) { FStatusReason = std::move(reason); }

    THttpHeaders& Headers() { return FHeaders; }
    const THttpHeaders& Headers() const { return FHeaders; }

    // -1 when the "content-length" header is absent or not a number.
    int64_t ContentLength() const;
    // Ignored once the headers are sent; a negative value removes the header.
    void SetContentLength(int64_t value);
    bool Chunked() const;
    // Ignored once the headers are sent. True drops "content-length".
    void SetChunked(bool value);
    std::string ContentType() const { return FHeaders.Get("content-type"); }
    void SetContentType(std::string_view value) { FHeaders.SetValue("content-type", value); }
    std::string ContentEncoding() const { return FHeaders.Get("content-encoding"); }
    void SetContentEncoding(std::string_view value) { FHeaders.SetValue("content-encoding", value); }

    const std::string& Protocol() const { return FProtocol; }
    void SetProtocol(std::string protocol) { FProtocol = std::move(protocol); }
    bool KeepAlive() const { return FKeepAlive; }
    void SetKeepAlive(bool value) { FKeepAlive = value; }
    int MinChunkSize() const { return FMinChunkSize; }
    void SetMinChunkSize(int value) { FMinChunkSize = value; }
    bool HeadersSent() const { return FHeadersSent; }
    bool Closed() const { return FClosed; }

    // The body stream; the first write sends the headers.
    Base::TStream& Content();
    const std::shared_ptr<IHttpResponseBodyWriter>& RawWriter();
    void SetRawWriter(std::shared_ptr<IHttpResponseBodyWriter> writer) { FRawWriter = std::move(writer); }

    // Adds a callback run just before the headers go out; the newest runs first.
    void OnHeaders(THeadersProc proc);

    // Ends the exchange: flushes the writers and finishes the transport, or, when nothing
    // was sent yet, sends the headers with a zero content length. Does nothing once closed.
    void Close();
    // Sets the content length (unless chunked or already streaming), writes `content`,
    // then closes.
    void Close(std::string_view content);
    // Ends an exchange that failed after its headers went out: no writer is flushed, no last
    // chunk is sent and the connection is not kept, so the client sees the body cut short
    // instead of a complete-looking one. Before the headers are sent it is a plain Close.
    void Abort();

protected:
    virtual std::shared_ptr<IHttpResponseBodyWriter> CreateRawWriter();
    // Ends a response whose headers were already sent.
    virtual void DoFinish() = 0;
    // Sends the status line and headers, no body.
    virtual void DoSendHeaders() = 0;
    // Sends body bytes; returns how many the transport accepted.
    virtual size_t DoWriteData(const uint8_t* buffer, size_t count) = 0;

private:
    friend class THttpServerResponseStream;
    friend class THttpRawResponseStream;

    // Runs the header callbacks, settles framing and the connection header, then sends.
    void SendHeaders();

    int FStatusCode = 0;
    std::string FStatusReason;
    THttpHeaders FHeaders;
    std::shared_ptr<IHttpResponseBodyWriter> FRawWriter;
    std::unique_ptr<THttpServerResponseStream> FContent;
    bool FClosed = false;
    std::string FProtocol = "HTTP/1.1";
    bool FKeepAlive = true;
    bool FHeadersSent = false;
    int FMinChunkSize = 16384;
    // Newest first. A list, so that a callback may add another while the chain runs
    // without moving the ones being run; what it adds runs at the next send, not this one.
    std::forward_list<THeadersProc> FOnHeadersProcs;
};

}  // namespace Web
