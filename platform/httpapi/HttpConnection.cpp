#include "HttpConnection.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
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

void CopyAddress(const tcp::endpoint& from, sockaddr_storage& to) { std::memcpy(&to, from.data(), from.size()); }

// The host is pasted in front of the target to make the URL a module sees, so it must not
// be able to end the authority early: no "/", "?", "#", "@", blanks or controls.
bool ValidHost(std::string_view host) {
    return std::none_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7f || c == '/' || c == '?' || c == '#' || c == '@';
    });
}

bool HasBody(const http::request_parser<http::vector_body<char>>& parser) {
    return parser.chunked() || (parser.content_length() && *parser.content_length() > 0);
}

}  // namespace

Connection::Connection(tcp::socket socket, std::shared_ptr<Endpoint> endpoint)
    : FSocket(std::move(socket)),
      FEndpoint(std::move(endpoint)),
      FId(++lastConnectionId),
      FTimer(FSocket.get_executor()) {
    boost::system::error_code ec;
    CopyAddress(FSocket.remote_endpoint(ec), FRemote);
    CopyAddress(FSocket.local_endpoint(ec), FLocal);
}

std::uint32_t Connection::IdleMs() const { return FEndpoint->Limits().idleConnectionMs; }

void Connection::Start() { ReadNext(); }

void Connection::Arm(std::uint32_t ms) {
    FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!FTicking) Tick();
}

void Connection::Disarm() { FDeadline = std::chrono::steady_clock::time_point::max(); }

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
    if (FClosed) return;
    FParser.emplace();
    FParser->header_limit(MaxHeaderBytes);
    FParser->body_limit(MaxBodyBytes);
    FParser->eager(true);
    FPhase = Phase::None;
    Parse();
}

void Connection::Parse() {
    // Beast's parser takes whatever is buffered; a complete request goes out at once, so
    // pipelined requests and requests that arrived in one piece cost no further wait.
    while (FBuffer.size() > 0 && !FParser->is_done()) {
        boost::system::error_code ec;
        const bool headerWasDone = FParser->is_header_done();
        FBuffer.consume(FParser->put(FBuffer.data(), ec));
        if (ec == http::error::need_more) break;
        if (ec) return Fail(ec);
        if (!headerWasDone && FParser->is_header_done()) {
            if (!Accept()) return;
            if (!FParser->is_done() && boost::beast::iequals(FParser->get()[http::field::expect], "100-continue"))
                return Continue();
        }
    }
    if (FParser->is_done()) return Dispatch();
    // Between requests a connection may idle; once a request has begun (or on a new
    // connection) its header must arrive within the header time-out; a body may take
    // as long as an idle connection.
    const Phase phase = FParser->is_header_done()              ? Phase::Body
                        : FParser->got_some() || FFirstRequest ? Phase::Header
                                                               : Phase::Idle;
    if (phase != FPhase) {
        FPhase = phase;
        Arm(phase == Phase::Header ? FEndpoint->Limits().headerWaitMs.load() : IdleMs());
    }
    FSocket.async_read_some(FBuffer.prepare(ReadBytes),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                if (ec) return self->Fail(ec);
                                self->FBuffer.commit(n);
                                self->Parse();
                            });
}

bool Connection::Accept() {
    const auto& header = FParser->get();
    if ((header.version() == 11 && header.count(http::field::host) != 1) || !ValidHost(header[http::field::host])) {
        Reply("HTTP/1.1 400 Bad Request", true);
        return false;
    }
    FRoute = Kernel::Instance().FindRoute(FEndpoint->Port(), header[http::field::host], header.target());
    if (FRoute.queue) return true;
    // Not for any queue: answer at once, keeping the connection only when no body follows
    // that would have to be read past.
    const bool close = HasBody(*FParser) || !header.keep_alive();
    Reply(FRoute.matched ? "HTTP/1.1 503 Service Unavailable" : "HTTP/1.1 404 Not Found", close);
    return false;
}

void Connection::Continue() {
    FReply = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(FSocket, asio::buffer(FReply),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                          if (ec) return self->Fail(ec);
                          self->Parse();
                      });
}

void Connection::Dispatch() {
    Disarm();
    auto& kernel = Kernel::Instance();
    auto exchange = std::make_shared<Exchange>(kernel.NextId(), FRoute.handle, FRoute.urlContext, shared_from_this(),
                                               FParser->release());
    FParser.reset();
    FFirstRequest = false;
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
    asio::async_write(FSocket, asio::buffer(FReply),
                      [self = shared_from_this(), close](boost::system::error_code ec, std::size_t) {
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
    FSocket.async_read_some(FBuffer.prepare(16384),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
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
