/*
 * The constructor connects, and every read then shares one socket and the buffer FBuffer. Read
 * calls Fill until a whole header block is buffered and parses it into a RawResponse. It then
 * takes the body by Content-Length, by chunks or up to the close, and bytes after that answer stay
 * buffered for the next Read. Closed and Readable check the buffer first, so bytes already
 * received count as pending.
 */
#pragma once

// A deliberately plain HTTP client over a loopback socket: it sends exactly the bytes a
// test gives and reads answers one by one, so tests see what is on the wire.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>

namespace TestSupport {

struct RawResponse {
    std::string statusLine;
    std::string headers;  // lower-cased header block, one "name: value\r\n" per line
    std::string body;

    // The three digits after the nine characters of "HTTP/1.1 ": "HTTP/1.1 404 Not Found" gives
    // 404. A shorter or non-numeric line makes substr or stoi throw.
    int Status() const { return std::stoi(statusLine.substr(9, 3)); }
    // This is a substring search of the lower-cased block, so the argument must be lower case.
    bool Has(const std::string& lowerHeaderLine) const { return headers.find(lowerHeaderLine) != std::string::npos; }
};

class RawHttpClient {
public:
    // Connects to loopback on the given port over IPv4 or IPv6, and throws when the connection
    // fails.
    explicit RawHttpClient(unsigned short port, bool ipv6 = false) {
        FSocket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int ok = -1;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_loopback;
            ok = ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ok = ::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (ok != 0) throw std::runtime_error("connect failed");
    }
    ~RawHttpClient() { ::close(FSocket); }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    void Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a send on a connection the server closed into an error instead of
            // a SIGPIPE that would end the test process. A partial send loops for the rest.
            const ssize_t n = ::send(FSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
    }

    // Reads one answer; nothing when the server closed the connection first.
    std::optional<RawResponse> Read(bool headOnly = false) {
        std::size_t end;
        while ((end = FBuffer.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return std::nullopt;
        RawResponse response;
        // head keeps the CR LF of its last header line, so each line in headers ends in \r\n. The
        // erase drops both the head and the blank line.
        const std::string head = FBuffer.substr(0, end + 2);
        FBuffer.erase(0, end + 4);
        const auto firstLineEnd = head.find("\r\n");
        response.statusLine = head.substr(0, firstLineEnd);
        for (const char c : head.substr(firstLineEnd + 2))
            response.headers += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A HEAD answer, 204 and 304 carry no body even when they state a length.
        if (headOnly || response.Status() == 204 || response.Status() == 304) return response;
        const auto length = response.headers.find("content-length: ");
        if (length != std::string::npos) {
            // stoul stops at the \r after the digits: "content-length: 12\r\n" gives 12.
            const std::size_t n = std::stoul(response.headers.substr(length + 16));
            if (!ReadExactly(n, response.body)) return std::nullopt;
        } else if (response.Has("transfer-encoding: chunked")) {
            for (;;) {
                std::size_t lineEnd;
                while ((lineEnd = FBuffer.find("\r\n")) == std::string::npos)
                    if (!Fill()) return std::nullopt;
                // The chunk size is hex: "1a\r\n" gives 26. Reading n + 2 bytes also takes the CR
                // LF after the data, and the zero chunk ends the loop once its two bytes are
                // consumed.
                const std::size_t n = std::stoul(FBuffer.substr(0, lineEnd), nullptr, 16);
                FBuffer.erase(0, lineEnd + 2);
                std::string piece;
                if (!ReadExactly(n + 2, piece)) return std::nullopt;
                if (n == 0) break;
                response.body += piece.substr(0, n);
            }
        } else {
            // With neither a length nor chunks, the body runs up to the close, or until 10 s pass
            // with no bytes.
            while (Fill()) {
            }
            response.body = std::move(FBuffer);
            FBuffer.clear();
        }
        return response;
    }

    // True when the server closed the connection (within the wait).
    bool Closed(int waitMs = 2000) {
        pollfd ready{FSocket, POLLIN, 0};
        // Buffered bytes, a poll timeout or a poll error all give false. MSG_PEEK looks at a byte
        // without taking it, so only an end of stream or an error counts as closed.
        if (!FBuffer.empty() || ::poll(&ready, 1, waitMs) <= 0) return false;
        char byte;
        return ::recv(FSocket, &byte, 1, MSG_PEEK) <= 0;
    }

    // True when bytes (or the close) arrived within the wait.
    bool Readable(int waitMs) {
        pollfd ready{FSocket, POLLIN, 0};
        return !FBuffer.empty() || ::poll(&ready, 1, waitMs) > 0;
    }

    void ShutdownWrite() { ::shutdown(FSocket, SHUT_WR); }
    // Makes close() reset the connection at once.
    void ResetOnClose() {
        // On set with a linger time of zero makes close send a reset rather than an orderly end.
        linger hard{1, 0};
        ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    void SetReceiveBuffer(int bytes) { ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

private:
    bool Fill() {
        pollfd ready{FSocket, POLLIN, 0};
        // A 10 s wait with no bytes, a close and an error all give false, which Read reports as no
        // answer.
        if (::poll(&ready, 1, 10000) <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        FBuffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    bool ReadExactly(std::size_t n, std::string& out) {
        while (FBuffer.size() < n)
            if (!Fill()) return false;
        out = FBuffer.substr(0, n);
        FBuffer.erase(0, n);
        return true;
    }

    int FSocket = -1;
    std::string FBuffer;
};

}  // namespace TestSupport
