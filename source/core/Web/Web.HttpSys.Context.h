#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HttpApi.h"
#include "Web.HttpServer.Context.h"

namespace Web {

class THttpSysContext;

// The buffer the listener wrote a request record into; 8-byte words keep the record aligned.
using THttpSysRequestBuffer = std::vector<std::uint64_t>;

// Read-only views of the listener's request record.
class THttpSysRequest {
public:
    explicit THttpSysRequest(THttpSysRequestBuffer requestBuffer);

    std::string Method() const;
    // The request URL, made absolute with the "host" header when the client sent a path.
    std::string FullUrl() const;
    int MinorVersion() const { return FReq->Version.MinorVersion; }
    std::string RemoteIp() const;
    const Platform::HTTP_REQUEST& RawRequest() const { return *FReq; }
    void FillHeaders(THttpHeaders& headers) const;

private:
    THttpSysRequestBuffer FRequestBuffer;
    const Platform::HTTP_REQUEST* FReq;
};

class THttpSysRequestStream : public THttpRequestStream {
public:
    THttpSysRequestStream(THttpSysContext& context, int64_t contentLength)
        : FContext(context), FContentLength(contentLength) {}

protected:
    int64_t GetContentLength() override { return FContentLength; }
    size_t ReadData(void* buffer, size_t count) override;

private:
    THttpSysContext& FContext;
    int64_t FContentLength;
};

class THttpSysRequestExtraInfo : public IHttpRequestExtraInfo {
public:
    explicit THttpSysRequestExtraInfo(const THttpSysRequest& request) : FRequest(request) {}
    std::string RemoteIp() const override { return FRequest.RemoteIp(); }

private:
    const THttpSysRequest& FRequest;
};

class THttpSysResponse : public THttpServerResponse {
public:
    explicit THttpSysResponse(THttpSysContext& context) : FContext(context) {}
    // An exchange that ends without a complete answer (even the error answer could not be
    // sent) is cancelled, so its client is not left waiting on an open connection.
    ~THttpSysResponse() override;

protected:
    void DoFinish() override;
    void DoSendHeaders() override;
    size_t DoWriteData(const uint8_t* buffer, size_t count) override;

private:
    void FillResponseHeaders();

    THttpSysContext& FContext;
    Platform::HTTP_RESPONSE FResponse{};
    std::vector<Platform::HTTP_UNKNOWN_HEADER> FUnknownHeaders;
    std::vector<std::string> FCookies;  // the pieces of a multi-line "set-cookie"
    // The listener ended the exchange with the headers (HEAD, or no body announced):
    // later body writes have nowhere to go and are dropped.
    bool FExchangeComplete = false;
};

// One received request with its response; owns both and the listener's record.
class THttpSysContext : public THttpServerContext {
public:
    THttpSysContext(THttpSysRequestBuffer requestBuffer, Platform::HANDLE queueId);

    Platform::HTTP_REQUEST_ID ContextId() const { return FContextId; }
    Platform::HTTP_CONNECTION_ID ConnectionId() const { return FConnectionId; }
    Platform::HANDLE QueueId() const { return FQueueId; }
    THttpSysRequest& SysRequest() { return FSysRequest; }

protected:
    THttpServerRequest& GetRequest() override { return FRequest; }
    THttpServerResponse& GetResponse() override { return FResponse; }

private:
    Platform::HTTP_REQUEST_ID FContextId;
    Platform::HTTP_CONNECTION_ID FConnectionId;
    Platform::HANDLE FQueueId;
    THttpSysRequest FSysRequest;
    THttpServerRequest FRequest;
    THttpSysResponse FResponse;
};

}  // namespace Web
