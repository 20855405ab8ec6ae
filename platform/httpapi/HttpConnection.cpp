#include "HttpConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "HttpKernel.h"

namespace Platform::HttpSys {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// Endpoint

Endpoint::Endpoint(asio::io_context& io, std::shared_ptr<Timeouts> timeouts)
    : FIo(io), FTimeouts(std::move(timeouts)) {}

namespace {

ULONG BindError(const boost::system::error_code& ec) {
    if (ec == asio::error::address_in_use) return ERROR_SHARING_VIOLATION;
    if (ec == asio::error::access_denied) return ERROR_ACCESS_DENIED;
    return ERROR_INVALID_PARAMETER;
}

std::optional<tcp::acceptor> Listen(asio::io_context& io, const tcp::endpoint& where, boost::system::error_code& ec) {
    std::optional<tcp::acceptor> acceptor(std::in_place, io);
    acceptor->open(where.protocol(), ec);
    if (ec) return std::nullopt;
    acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (where.address().is_v6()) acceptor->set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor->bind(where, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::nullopt;
    return acceptor;
}

}  // namespace

ULONG Endpoint::Bind(USHORT port) {
    boost::system::error_code ec;
    FAcceptorV4 = Listen(FIo, {asio::ip::address_v4::any(), port}, ec);
    if (!FAcceptorV4) return BindError(ec);
    FPort = FAcceptorV4->local_endpoint().port();
    // IPv6 is served where the machine has it; a machine without it still serves IPv4.
    FAcceptorV6 = Listen(FIo, {asio::ip::address_v6::any(), FPort}, ec);
    if (!FAcceptorV6 && ec == asio::error::address_in_use && port != 0) {
        FAcceptorV4.reset();
        return ERROR_SHARING_VIOLATION;
    }
    return NO_ERROR;
}

void Endpoint::Start() {
    if (FAcceptorV4) Accept(*FAcceptorV4);
    if (FAcceptorV6) Accept(*FAcceptorV6);
}

void Endpoint::Accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([self = shared_from_this(), &acceptor](boost::system::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (!ec) {
            socket.set_option(tcp::no_delay(true), ec);
            auto connection = std::make_shared<Connection>(std::move(socket), self);
            self->FConnections.insert(connection);
            connection->Start();
        }
        self->Accept(acceptor);
    });
}

void Endpoint::Close() {
    boost::system::error_code ec;
    if (FAcceptorV4) FAcceptorV4->close(ec);
    if (FAcceptorV6) FAcceptorV6->close(ec);
    auto connections = std::move(FConnections);
    for (const auto& connection : connections) connection->Close();
}

// Connection

namespace {

std::atomic<HTTP_CONNECTION_ID> lastConnectionId{0};

void CopyAddress(const tcp::endpoint& from, sockaddr_storage& to) {
    std::memcpy(&to, from.data(), from.size());
}

bool HasBody(const http::request_parser<http::vector_body<char>>& parser) {
    return parser.chunked() || (parser.content_length() && *parser.content_length() > 0);
}

}  // namespace

Connection::Connection(tcp::socket socket, std::shared_ptr<Endpoint> endpoint)
    : FSocket(std::move(socket)), FEndpoint(std::move(endpoint)), FId(++lastConnectionId), FTimer(FSocket.get_executor()) {
    boost::system::error_code ec;
    CopyAddress(FSocket.remote_endpoint(ec), FRemote);
    CopyAddress(FSocket.local_endpoint(ec), FLocal);
}

std::uint32_t Connection::IdleMs() const {
    return FEndpoint->Limits().idleConnectionMs;
}

void Connection::Start() {
    ReadHeader();
}

void Connection::Arm(std::uint32_t ms) {
    FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!FTicking) Tick();
}

void Connection::Disarm() {
    FDeadline = std::chrono::steady_clock::time_point::max();
}

void Connection::Tick() {
    // One timer wait at a time checks the current deadline every tick, so moving the
    // deadline for each request costs no timer operation.
    FTicking = true;
    const auto& limits = FEndpoint->Limits();
    const std::uint32_t shortest = std::min<std::uint32_t>(limits.headerWaitMs, limits.idleConnectionMs);
    FTimer.expires_after(std::chrono::milliseconds(std::clamp<std::uint32_t>(shortest / 4, 5, 1000)));
    FTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        self->FTicking = false;
        if (ec || self->FClosed || self->FDeadline == std::chrono::steady_clock::time_point::max()) return;
        if (std::chrono::steady_clock::now() >= self->FDeadline) return self->Close();
        self->Tick();
    });
}

void Connection::ReadNext() {
    if (FBuffer.size() > 0) {
        ReadHeader();
        return;
    }
    // Between requests a connection may idle; once the next request starts, its header
    // must arrive within the header time-out.
    Arm(IdleMs());
    FSocket.async_read_some(FBuffer.prepare(4096), [self = shared_from_this()](boost::system::error_code ec,
                                                                               std::size_t n) {
        if (ec) return self->Fail(ec);
        self->FBuffer.commit(n);
        self->ReadHeader();
    });
}

void Connection::ReadHeader() {
    if (FClosed) return;
    FParser.emplace();
    FParser->header_limit(MaxHeaderBytes);
    FParser->body_limit(MaxBodyBytes);
    Arm(FEndpoint->Limits().headerWaitMs);
    http::async_read_header(FSocket, FBuffer, *FParser,
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                self->OnHeader(ec);
                            });
}

void Connection::OnHeader(boost::system::error_code ec) {
    if (ec) return Fail(ec);
    const auto& header = FParser->get();
    if (header.version() == 11 && header.count(http::field::host) != 1) return Reply("HTTP/1.1 400 Bad Request", true);
    FRoute = Kernel::Instance().FindRoute(FEndpoint->Port(), header[http::field::host], header.target());
    if (FRoute.queue) return ReadBody();
    // Not for any queue: answer at once, keeping the connection only when no body follows
    // that would have to be read past.
    const bool close = HasBody(*FParser) || !header.keep_alive();
    Reply(FRoute.matched ? "HTTP/1.1 503 Service Unavailable" : "HTTP/1.1 404 Not Found", close);
}

void Connection::ReadBody() {
    if (FParser->is_done()) return Dispatch();
    const auto expect = FParser->get()[http::field::expect];
    if (boost::beast::iequals(expect, "100-continue")) {
        FReply = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(FSocket, asio::buffer(FReply), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
            if (ec) return self->Fail(ec);
            self->Arm(self->IdleMs());
            http::async_read(self->FSocket, self->FBuffer, *self->FParser,
                             [self](boost::system::error_code ec, std::size_t) { self->OnBody(ec); });
        });
        return;
    }
    Arm(IdleMs());
    http::async_read(FSocket, FBuffer, *FParser,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->OnBody(ec); });
}

void Connection::OnBody(boost::system::error_code ec) {
    if (ec) return Fail(ec);
    Dispatch();
}

void Connection::Dispatch() {
    Disarm();
    auto& kernel = Kernel::Instance();
    auto exchange = std::make_shared<Exchange>(kernel.NextId(), FRoute.handle, FRoute.urlContext, shared_from_this(), FParser->release());
    FParser.reset();
    FBusy = true;
    if (!kernel.Enqueue(FRoute, std::move(exchange))) {
        FBusy = false;
        Reply("HTTP/1.1 503 Service Unavailable", true);
    }
}

void Connection::Fail(boost::system::error_code ec) {
    if (ec == http::error::header_limit) return Reply("HTTP/1.1 431 Request Header Fields Too Large", true);
    if (ec == http::error::body_limit) return Reply("HTTP/1.1 413 Request Entity Too Large", true);
    const bool partial = ec == http::error::partial_message || ec == http::error::end_of_stream;
    if (ec.category() == http::make_error_code(http::error::bad_method).category() && !partial)
        return Reply("HTTP/1.1 400 Bad Request", true);
    Close();
}

void Connection::Reply(std::string_view statusLine, bool close) {
    Disarm();
    FReply.assign(statusLine);
    FReply += close ? "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" : "\r\nContent-Length: 0\r\n\r\n";
    asio::async_write(FSocket, asio::buffer(FReply), [self = shared_from_this(), close](boost::system::error_code ec,
                                                                                       std::size_t) {
        if (ec) return self->Close();
        if (close) return self->Linger();
        self->ReadNext();
    });
}

void Connection::Linger() {
    // The client may still be sending what we refused; closing with unread bytes would
    // reset the connection and could destroy the answer before the client reads it. So
    // stop sending, drain for a moment, then close.
    boost::system::error_code ec;
    FSocket.shutdown(tcp::socket::shutdown_send, ec);
    Arm(LingerMs);
    Drain();
}

void Connection::Drain() {
    FBuffer.clear();
    FSocket.async_read_some(FBuffer.prepare(16384), [self = shared_from_this()](boost::system::error_code ec,
                                                                                std::size_t) {
        if (ec) return self->Close();
        self->Drain();
    });
}

void Connection::Resume(bool close) {
    FBusy = false;
    if (close || FClosed) return Close();
    ReadNext();
}

void Connection::Close() {
    boost::system::error_code ec;
    if (!FClosed) {
        FClosed = true;
        Disarm();
        FTimer.cancel();
        FSocket.shutdown(tcp::socket::shutdown_both, ec);
        FEndpoint->Forget(shared_from_this());
    }
    // While a worker still answers on this socket it keeps its descriptor; the socket is
    // closed once the answer is over.
    if (!FBusy && FSocket.is_open()) FSocket.close(ec);
}

}  // namespace Platform::HttpSys
