// Arbitrary bytes sent to the running server over loopback: they go through the listener's
// parser, its routing and queue, into a request context that a module reads whole and
// answers. Whatever comes back must be an HTTP/1.x answer (or nothing), and the server
// must stay up for the next input.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Web.HttpServer.Module.h"
#include "Web.HttpSys.Server.h"

namespace {

class TEchoModule : public Web::THttpServerModule {
public:
    TEchoModule() : THttpServerModule("http://localhost:2001/app/") {}

protected:
    void ProcessRequest(Web::THttpServerContext& context) override {
        auto& request = context.Request();
        const auto& body = request.Content();
        std::string text = request.Method() + " " + request.Uri().Path() + " " + request.Uri().Query() + " " +
                           request.RemoteIp() + " " + request.Headers().RawWideHeaders();
        text.append(body.begin(), body.end());
        auto& response = context.Response();
        response.SetStatusCode(200);
        if (request.Headers().Exists("x-stream")) {
            response.Content().WriteBuffer(text);
            response.Content().WriteBuffer(text);
        } else {
            response.Close(text);
        }
    }
};

// Listens on a free port, like every test server here.
class TFuzzServer : public Web::THttpSysServer {
protected:
    void UpdateUrlPrefixes() override { Session().UrlPrefixes() = {"http://+:0/app/"}; }
};

unsigned short StartServer() {
    static TFuzzServer* const server = [] {
        auto* s = new TFuzzServer();
        s->AddModule(std::make_unique<TEchoModule>());
        s->Session().SetTimeouts(200, 200);
        s->Start();
        return s;
    }();
    return server->Session().Port();
}

// libFuzzer's watchdog alarm can interrupt a call, and thousands of connections a second
// can briefly leave the client without a free local port; both are the harness's limits,
// not the server's, so it tries again. A server that stopped listening still fails every
// try and ends the run.
int Connect(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return client;
        const int error = errno;
        ::close(client);
        if (error != EINTR && error != EADDRNOTAVAIL && error != EAGAIN) {
            std::fprintf(stderr, "connect: %s\n", std::strerror(error));
            std::abort();
        }
        ::usleep(20'000);
    }
    std::fprintf(stderr, "connect: still failing after 100 tries\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned short port = StartServer();
    const int client = Connect(port);
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server may refuse and close before all bytes are in
        sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
    std::string answer;
    char buffer[65536];
    pollfd ready{client, POLLIN, 0};
    for (;;) {
        const int readyCount = ::poll(&ready, 1, 5000);
        if (readyCount < 0 && errno == EINTR) continue;
        if (readyCount <= 0) break;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(client);
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) std::abort();
    return 0;
}
