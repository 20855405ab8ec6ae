#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Base.Stream.h"
#include "Base.Value.h"
#include "Web.Http.Headers.h"
#include "Web.Uri.h"

namespace Web {

enum class THttpMethod { Other, Get, Post, Put, Delete, Head, Patch, Options };

// The body of a request as the transport delivers it: read forward only, once.
class THttpRequestStream : public Base::TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    // A request body is read-only: writing accepts nothing.
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override;
    // The announced length, or the bytes read so far when none was announced.
    int64_t Size() override;

protected:
    // -1 when the request does not announce its length.
    virtual int64_t GetContentLength() = 0;
    // Reads up to `count` bytes of the body; 0 at its end.
    virtual size_t ReadData(void* buffer, size_t count) = 0;

private:
    int64_t FStreamSize = 0;
};

// Transport-specific facts about a request.
class IHttpRequestExtraInfo {
public:
    virtual ~IHttpRequestExtraInfo() = default;
    virtual std::string RemoteIp() const = 0;
};

// One request as every layer sees it. The listener fills it; the rest only reads it.
class THttpServerRequest {
public:
    THttpHeaders& Headers() { return FHeaders; }
    const THttpHeaders& Headers() const { return FHeaders; }

    const std::string& Method() const { return FMethod; }
    void SetMethod(std::string method) { FMethod = std::move(method); }
    const std::string& RawUri() const { return FRawUri; }
    void SetRawUri(std::string rawUri);
    const std::string& Protocol() const { return FProtocol; }
    void SetProtocol(std::string protocol) { FProtocol = std::move(protocol); }

    Base::TStream* ContentStream() const { return FContentStream.get(); }
    void SetContentStream(std::unique_ptr<THttpRequestStream> stream) { FContentStream = std::move(stream); }
    const IHttpRequestExtraInfo* ExtraInfo() const { return FExtraInfo.get(); }
    void SetExtraInfo(std::unique_ptr<IHttpRequestExtraInfo> extraInfo) { FExtraInfo = std::move(extraInfo); }

    // The parsed RawUri, parsed on first use.
    const TUri& Uri() const;
    // Exact, case-sensitive match of the method text; anything unlisted is Other.
    THttpMethod MethodType() const;
    // 1 for HTTP/1.x; -1 for any other protocol text.
    int MajorVersion() const;
    // 1 for HTTP/1.1, 0 for HTTP/1.0, -1 otherwise.
    int MinorVersion() const;
    // The "content-length" header, -1 when absent or not a number.
    int64_t ContentLength() const;
    // The whole body, read from the content stream on first use.
    const Base::TBytes& Content();
    // The client's numeric address, empty when the transport does not give one.
    std::string RemoteIp() const;

private:
    THttpHeaders FHeaders;
    std::string FMethod;
    std::string FRawUri;
    std::string FProtocol = "HTTP/1.1";
    // Each request is handled by one thread at a time, so the lazily parsed URI needs no lock.
    mutable std::optional<TUri> FUri;
    Base::TBytes FContent;
    bool FContentLoaded = false;
    std::unique_ptr<THttpRequestStream> FContentStream;
    std::unique_ptr<IHttpRequestExtraInfo> FExtraInfo;
};

}  // namespace Web
