#pragma once

// An in-memory transport for the HTTP message objects: what the listener would put on the
// socket is appended to one string, so tests can read the exact bytes of an exchange.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Web.HttpServer.Context.h"

namespace WebTest {

class TMemoryResponse : public Web::THttpServerResponse {
public:
    std::string Wire;  // status line, headers, body bytes, in sending order
    int HeaderSends = 0;
    int Finishes = 0;
    size_t MaxAcceptPerWrite = SIZE_MAX;  // simulates a transport taking part of a write
    int WriteCalls = 0;
    bool FailHeaderSend = false;  // simulates a client gone before the headers

protected:
    void DoSendHeaders() override {
        if (FailHeaderSend) {
            throw std::runtime_error("connection reset");
        }
        ++HeaderSends;
        Wire += "HTTP/1.1 " + std::to_string(StatusCode()) + " " + StatusReason() + "\r\n";
        Wire += Headers().RawWideHeaders();
    }
    size_t DoWriteData(const uint8_t* buffer, size_t count) override {
        ++WriteCalls;
        const size_t taken = std::min(count, MaxAcceptPerWrite);
        Wire.append(reinterpret_cast<const char*>(buffer), taken);
        return taken;
    }
    void DoFinish() override { ++Finishes; }
};

// A request body served from a string, in pieces of at most `piece` bytes per read.
class TMemoryRequestStream : public Web::THttpRequestStream {
public:
    TMemoryRequestStream(std::string body, int64_t announcedLength, size_t piece = SIZE_MAX)
        : FBody(std::move(body)), FLength(announcedLength), FPiece(piece) {}

protected:
    int64_t GetContentLength() override { return FLength; }
    size_t ReadData(void* buffer, size_t count) override {
        const size_t n = std::min({count, FPiece, FBody.size() - FOffset});
        FBody.copy(static_cast<char*>(buffer), n, FOffset);
        FOffset += n;
        return n;
    }

private:
    std::string FBody;
    int64_t FLength;
    size_t FPiece;
    size_t FOffset = 0;
};

class TMemoryContext : public Web::THttpServerContext {
public:
    explicit TMemoryContext(const std::string& method = "GET", const std::string& uri = "/") {
        FRequest.SetMethod(method);
        FRequest.SetRawUri(uri);
    }
    TMemoryResponse& Memory() { return FResponse; }

protected:
    Web::THttpServerRequest& GetRequest() override { return FRequest; }
    Web::THttpServerResponse& GetResponse() override { return FResponse; }

private:
    Web::THttpServerRequest FRequest;
    TMemoryResponse FResponse;
};

}  // namespace WebTest
