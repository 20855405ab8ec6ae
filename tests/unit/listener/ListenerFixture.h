/*
 * Wraps one HTTP Server API session, URL group and request queue, which the constructor creates
 * and binds together and the destructor tears down. Tests register prefixes with Add, which puts
 * every prefix on one port. They then either call Receive, ReadBody and Respond themselves, or
 * hand a callback to Serve, whose thread loops on Receive. Receive returns a ReceivedRequest that
 * owns the buffer its record points into. Closing the queue, through CloseQueue or the destructor,
 * makes a pending Receive fail, which ends the serving thread before it is joined.
 */
#pragma once

// A listener session on a free loopback port, driven directly through its API: tests
// either receive and answer step by step, or let a serving thread answer every request.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HttpApi.h"

namespace TestSupport {

using namespace Platform;

// Result of one Receive: the last call's status, the record placed inside storage, and the number
// of calls it took (1 if the first buffer fit). record points into storage's buffer, so a copy of
// this struct still points at the original's buffer.
struct ReceivedRequest {
    ULONG result = NO_ERROR;
    HTTP_REQUEST* record = nullptr;
    std::vector<std::uint64_t> storage;  // aligned for the record
    int receiveCalls = 0;

    std::string Url() const { return {record->pRawUrl, record->RawUrlLength}; }
    std::string Known(int slot) const {
        const auto& header = record->Headers.KnownHeaders[slot];
        // Returns an empty string when the known header is absent, that is when its raw value
        // pointer is null.
        return header.pRawValue ? std::string(header.pRawValue, header.RawValueLength) : std::string();
    }
};

class ListenerFixture {
public:
    ListenerFixture() {
        EXPECT_EQ(HttpCreateServerSession(HTTPAPI_VERSION_2, &FSession, 0), NO_ERROR);
        EXPECT_EQ(HttpCreateUrlGroup(FSession, &FGroup, 0), NO_ERROR);
        EXPECT_EQ(HttpCreateRequestQueue(HTTPAPI_VERSION_2, nullptr, nullptr, 0, &FQueue), NO_ERROR);
        const HTTP_BINDING_INFO binding{HTTP_PROPERTY_FLAG_PRESENT, FQueue};
        EXPECT_EQ(HttpSetUrlGroupProperty(FGroup, HttpServerBindingProperty, &binding, sizeof binding), NO_ERROR);
    }
    ~ListenerFixture() {
        // The queue is closed before joining so that a serving thread blocked in Receive gets an
        // error and returns.
        if (FQueue) HttpCloseRequestQueue(FQueue);
        if (FServer.joinable()) FServer.join();
        HttpRemoveUrlFromUrlGroup(FGroup, nullptr, HTTP_URL_FLAG_REMOVE_ALL);
        HttpCloseUrlGroup(FGroup);
        HttpCloseServerSession(FSession);
    }

    // Registers "http://+:PORT<path>", on a free port for the first prefix.
    ULONG Add(const std::string& path, HTTP_URL_CONTEXT context = 0) {
        const std::string url = "http://+:" + std::to_string(FPort) + path;
        const ULONG result = HttpAddUrlToUrlGroup(FGroup, url.c_str(), context, 0);
        if (result == NO_ERROR && FPort == 0) HttpQueryUrlGroupPort(FGroup, &FPort);
        return result;
    }

    void UsePort(USHORT port) { FPort = port; }

    void SetTimeouts(ULONG headerWaitMs, ULONG idleMs) {
        const HTTP_TIMEOUT_LIMIT_INFO limits{HTTP_PROPERTY_FLAG_PRESENT, headerWaitMs, idleMs};
        ASSERT_EQ(HttpSetServerSessionProperty(FSession, HttpServerTimeoutsProperty, &limits, sizeof limits), NO_ERROR);
    }

    // One blocking receive, retried with a larger buffer as the record asks.
    ReceivedRequest Receive(ULONG initialSize = 4096) {
        ReceivedRequest request;
        // Storage counts 8-byte words, so the default 4096 bytes gives 513 words, which is 4104
        // bytes aligned for the record.
        request.storage.resize(initialSize / 8 + 1);
        HTTP_REQUEST_ID id = 0;
        for (;;) {
            ULONG size = 0;
            // Taken again on each pass because resizing storage may move its buffer.
            auto* record = reinterpret_cast<HTTP_REQUEST*>(request.storage.data());
            ++request.receiveCalls;
            request.result = HttpReceiveHttpRequest(FQueue, id, 0, record,
                                                    static_cast<ULONG>(request.storage.size() * 8), &size, nullptr);
            if (request.result != ERROR_MORE_DATA) {
                request.record = record;
                return request;
            }
            // A retry must name the request that did not fit, so its id comes from the partly
            // filled record. size holds the bytes needed; for example, 5000 becomes 626 words, or
            // 5008 bytes.
            id = record->RequestId;
            request.storage.resize(size / 8 + 1);
        }
    }

    // Answers with the body, headers and body going out in separate calls as a
    // streaming answerer would make them.
    ULONG Respond(const HTTP_REQUEST& request, USHORT status, const std::string& body, ULONG finalFlags = 0) {
        HTTP_RESPONSE response{};
        response.Version = request.Version;
        response.StatusCode = status;
        response.pReason = "OK";
        response.ReasonLength = 2;
        // The headers go out with MORE_DATA, then the body goes out buffered and still open, then
        // an empty send carrying finalFlags ends the response. A three-byte body gets
        // Content-Length "3".
        const std::string length = std::to_string(body.size());
        response.Headers.KnownHeaders[HttpHeaderContentLength] = {static_cast<ULONG>(length.size()), length.c_str()};
        ULONG sent = 0;
        ULONG result = HttpSendHttpResponse(FQueue, request.RequestId, HTTP_SEND_RESPONSE_FLAG_MORE_DATA, &response,
                                            nullptr, &sent, nullptr, 0, nullptr, nullptr);
        if (result != NO_ERROR) return result;
        const HTTP_DATA_CHUNK chunk{HttpDataChunkFromMemory, body.data(), static_cast<ULONG>(body.size())};
        result = HttpSendResponseEntityBody(FQueue, request.RequestId,
                                            HTTP_SEND_RESPONSE_FLAG_MORE_DATA | HTTP_SEND_RESPONSE_FLAG_BUFFER_DATA, 1,
                                            &chunk, &sent, nullptr, 0, nullptr, nullptr);
        if (result != NO_ERROR) return result;
        return HttpSendResponseEntityBody(FQueue, request.RequestId, finalFlags, 0, nullptr, &sent, nullptr, 0, nullptr,
                                          nullptr);
    }

    std::string ReadBody(HTTP_REQUEST_ID id) {
        std::string body;
        char buffer[1000];
        ULONG read = 0;
        // Stops at the first result other than NO_ERROR, the end of the body included, appending
        // up to 1000 bytes per pass.
        while (HttpReceiveRequestEntityBody(FQueue, id, HTTP_RECEIVE_REQUEST_ENTITY_BODY_FLAG_FILL_BUFFER, buffer,
                                            sizeof buffer, &read, nullptr) == NO_ERROR)
            body.append(buffer, read);
        return body;
    }

    // Answers every request on a thread of its own until the queue closes.
    void Serve(std::function<void(ReceivedRequest&)> answer) {
        // Call Serve at most once per fixture, since assigning to FServer while it holds a
        // joinable thread terminates the program.
        FServer = std::thread([this, answer] {
            for (;;) {
                auto request = Receive();
                if (request.result != NO_ERROR) return;
                answer(request);
            }
        });
    }

    // The default answer: what arrived, as text.
    void ServeEcho() {
        Serve([this](ReceivedRequest& request) {
            // The body is read before answering. Context 7, URL "/a" and body "hi" give "ctx=7
            // url=/a body=hi".
            const std::string body = ReadBody(request.record->RequestId);
            Respond(*request.record, 200,
                    "ctx=" + std::to_string(request.record->UrlContext) + " url=" + request.Url() + " body=" + body);
        });
    }

    void CloseQueue() {
        HttpCloseRequestQueue(FQueue);
        if (FServer.joinable()) FServer.join();
        // Zeroing the handle keeps the destructor from closing the queue a second time.
        FQueue = 0;
    }

    USHORT Port() const { return FPort; }
    HANDLE Queue() const { return FQueue; }
    HTTP_URL_GROUP_ID Group() const { return FGroup; }

private:
    HTTP_SERVER_SESSION_ID FSession = 0;
    HTTP_URL_GROUP_ID FGroup = 0;
    HANDLE FQueue = 0;
    USHORT FPort = 0;
    std::thread FServer;
};

}  // namespace TestSupport
