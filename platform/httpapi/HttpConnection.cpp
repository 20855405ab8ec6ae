#include "HttpConnection.h"

#include <malloc.h>
#include <sys/epoll.h>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "HttpKernel.h"
#include "HttpRequestChecks.h"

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

bool OutOfResources(const boost::system::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
           ec.value() == ENFILE;
}

}  // namespace

ULONG Endpoint::Bind(USHORT port) {
    const int readiness = ::epoll_create1(EPOLL_CLOEXEC);
    if (readiness < 0) return ERROR_INVALID_PARAMETER;
    FReadiness.emplace(FIo, readiness);
    boost::system::error_code ec;
    auto v4 = Listen(FIo, {asio::ip::address_v4::any(), port}, ec);
    if (!v4) return BindError(ec);
    FPort = v4->local_endpoint().port();
    // IPv6 is served where the machine has it; a machine without it still serves IPv4.
    auto v6 = Listen(FIo, {asio::ip::address_v6::any(), FPort}, ec);
    if (!v6 && ec == asio::error::address_in_use && port != 0) return ERROR_SHARING_VIOLATION;
    FListenerV4.emplace(Listener{std::move(*v4), asio::steady_timer(FIo)});
    if (v6) FListenerV6.emplace(Listener{std::move(*v6), asio::steady_timer(FIo)});
    return NO_ERROR;
}

void Endpoint::Start() {
    if (FListenerV4) Accept(*FListenerV4);
    if (FListenerV6) Accept(*FListenerV6);
    WatchReadiness();
}

void Endpoint::WatchReadiness() {
    FReadiness->async_wait(asio::posix::descriptor_base::wait_read,
                           [self = shared_from_this()](boost::system::error_code ec) {
                               if (ec || !self->FReadiness->is_open()) return;
                               self->DeliverReadiness();
                               self->WatchReadiness();
                           });
}

void Endpoint::DeliverReadiness() {
    // A few connections at a time: the receive loop takes what they parsed before more are
    // read. Waiting for the set again reports at once what is left in it.
    std::array<epoll_event, ReadyBatch> events;
    const int ready = ::epoll_wait(FReadiness->native_handle(), events.data(), events.size(), 0);
    for (int i = 0; i < ready; ++i) {
        const HTTP_CONNECTION_ID id = events[i].data.u64;  // copied out: the event struct is packed
        const auto found = FConnections.find(id);
        if (found == FConnections.end()) continue;  // closed meanwhile
        const auto connection = found->second;      // reading may close and forget it
        connection->Readable();
    }
}

void Endpoint::Accept(Listener& listener) {
    listener.acceptor.async_accept(
        [self = shared_from_this(), &listener](boost::system::error_code ec, tcp::socket socket) {
            if (!listener.acceptor.is_open()) return;
            if (OutOfResources(ec)) return self->PauseAccepting(listener, ec);
            if (!ec) {
                if (self->FStarved) {
                    self->FStarved = false;
                    std::fprintf(stderr, "HTTP listener: port %u accepts connections again\n", self->FPort);
                }
                socket.set_option(tcp::no_delay(true), ec);
                socket.non_blocking(true, ec);
                auto connection = std::make_shared<Connection>(std::move(socket), self);
                if (self->Watch(*connection)) {
                    self->FConnections.emplace(connection->Id(), connection);
                    self->FPeakConnections = std::max(self->FPeakConnections, self->FConnections.size());
                    connection->Start();
                }
            }
            self->Accept(listener);
        });
}

void Endpoint::PauseAccepting(Listener& listener, const boost::system::error_code& ec) {
    // The waiting connection stays in the backlog; trying again at once would fail the same
    // way as fast as the processor allows.
    if (!FStarved) {
        FStarved = true;
        std::fprintf(stderr,
                     "HTTP listener: cannot accept connections on port %u (%s); pausing %u ms at a time until "
                     "resources are freed\n",
                     FPort, ec.message().c_str(), AcceptPauseMs);
    }
    listener.pause.expires_after(std::chrono::milliseconds(AcceptPauseMs));
    listener.pause.async_wait([self = shared_from_this(), &listener](boost::system::error_code waitError) {
        if (!waitError && listener.acceptor.is_open()) self->Accept(listener);
    });
}

bool Endpoint::Watch(Connection& connection) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.u64 = connection.Id();
    if (::epoll_ctl(FReadiness->native_handle(), EPOLL_CTL_ADD, connection.Socket(), &event) == 0) {
        FUnwatched = false;
        return true;
    }
    // The connection is dropped unanswered, as one the backlog could not take.
    if (!FUnwatched) {
        FUnwatched = true;
        std::fprintf(stderr, "HTTP listener: cannot watch a connection on port %u (%s); closing such connections\n",
                     FPort, std::strerror(errno));
    }
    return false;
}

void Endpoint::Close() {
    boost::system::error_code ec;
    for (auto* listener : {&FListenerV4, &FListenerV6}) {
        if (!*listener) continue;
        (*listener)->acceptor.close(ec);
        (*listener)->pause.cancel();
    }
    if (FReadiness) FReadiness->close(ec);
    auto connections = std::move(FConnections);
    for (const auto& [id, connection] : connections) connection->Close();
}

void Endpoint::Forget(const std::shared_ptr<Connection>& connection) {
    FConnections.erase(connection->Id());
    // After a crowd of connections has gone, give their memory back to the system rather
    // than keep it for a crowd that may not come again.
    if (FPeakConnections >= 256 && FConnections.size() <= FPeakConnections / 4) {
        FPeakConnections = FConnections.size();
        ::malloc_trim(0);
    }
}

// Connection

namespace {

std::atomic<HTTP_CONNECTION_ID> lastConnectionId{0};

// Bytes read on the I/O side go here first; only what a request leaves unparsed is copied
// to the connection, so a waiting connection holds no read buffer.
constexpr std::size_t ScratchBytes = 64 * 1024;
thread_local char scratch[ScratchBytes];

void CopyAddress(const tcp::endpoint& from, sockaddr_storage& to) { std::memcpy(&to, from.data(), from.size()); }

// The Host lines of a header: how many, and the first one's value. One pass over the parsed
// names; the header's look-ups by name each search it anew.
struct Hosts {
    std::size_t count = 0;
    std::string_view first;
};
Hosts HostLines(const Fields& header) {
    Hosts hosts;
    for (const auto& field : header)
        if (field.name() == http::field::host && hosts.count++ == 0) hosts.first = field.value();
    return hosts;
}

bool HasBody(const http::request_parser<http::vector_body<char>, RecyclingAllocator<char>>& parser) {
    return parser.chunked() || (parser.content_length() && *parser.content_length() > 0);
}

std::string_view View(asio::const_buffer buffer) { return {static_cast<const char*>(buffer.data()), buffer.size()}; }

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
        if (ec || self->FClosed) return;
        if (self->FPhase == Phase::Answering && self->FAnswer.load() == None) {
            // Answered by a worker: from then on the connection idles.
            self->FPhase = Phase::Idle;
            self->FDeadline = std::chrono::steady_clock::time_point(
                std::chrono::steady_clock::duration(self->FAnsweredAt.load(std::memory_order_relaxed)) +
                std::chrono::milliseconds(self->IdleMs()));
        }
        if (self->FPhase == Phase::Answering) return self->Tick();  // no limit while a worker answers
        if (self->FDeadline == std::chrono::steady_clock::time_point::max()) return;
        if (std::chrono::steady_clock::now() >= self->FDeadline) return self->Close();
        self->Tick();
    });
}

std::string_view Connection::Pending() const { return FBuffer.size() ? View(FBuffer.data()) : FInput; }

void Connection::Consume(std::size_t n) {
    if (FBuffer.size())
        FBuffer.consume(n);
    else
        FInput.remove_prefix(n);
}

void Connection::Stash() {
    if (FInput.empty()) return;
    const auto room = FBuffer.prepare(FInput.size());
    std::memcpy(room.data(), FInput.data(), FInput.size());
    FBuffer.commit(FInput.size());
    FInput = {};
}

void Connection::ReadNext() {
    if (FClosed) return;
    FParser.reset();
    FHeaderBytes = 0;
    FBodyBytes = 0;
    FCharge.Release();
    FPhase = Phase::None;
    if (FBuffer.size() == 0) FBuffer.shrink_to_fit();
    Parse();
}

bool Connection::MayRead() {
    if (FPhase != Phase::Answering) return true;
    Answer out = Out;
    // Still answering: the worker hands the connection back once it is done.
    if (FAnswer.compare_exchange_strong(out, OutDataWaiting) || out == OutDataWaiting) return false;
    FPhase = Phase::None;
    return true;
}

void Connection::WaitForData() {
    SetPhaseDeadline();
    if (!FReadable) {
        FWaiting = true;
        return;
    }
    // Posted rather than called: a client sending without pause would otherwise deepen the
    // stack with every read.
    asio::post(FSocket.get_executor(), [self = shared_from_this()] { self->ReadAvailable(); });
}

void Connection::Readable() {
    FReadable = true;
    if (!FWaiting) return;  // taken up when the connection next waits for data
    FWaiting = false;
    ReadAvailable();
}

std::size_t Connection::ReadSome(asio::mutable_buffer into, boost::system::error_code& ec) {
    const std::size_t n = FSocket.read_some(into, ec);
    // A read that did not fill its buffer took all there was: whatever arrives later is
    // reported by the readiness set.
    if (ec == asio::error::would_block || (!ec && n < into.size())) FReadable = false;
    return n;
}

void Connection::ReadAvailable() {
    if (FClosed || !MayRead()) return;
    boost::system::error_code ec;
    if (FBuffer.size() == 0) {
        const std::size_t n = ReadSome(asio::buffer(scratch), ec);
        if (ec == asio::error::would_block) return WaitForData();
        if (ec) return Fail(ec);
        FInput = {scratch, n};
    } else {
        const std::size_t n = ReadSome(FBuffer.prepare(std::max(ReadBytes, FBuffer.size())), ec);
        if (ec == asio::error::would_block) return WaitForData();
        if (ec) return Fail(ec);
        FBuffer.commit(n);
    }
    Parse();
}

void Connection::Parse() {
    ParseInput();
    // Whatever is left of the thread's read buffer stays with the connection.
    Stash();
}

void Connection::ParseInput() {
    // Beast's parser takes whatever has arrived; a complete request goes out at once, so
    // pipelined requests and requests that arrived in one piece cost no further wait.
    while (!Pending().empty() && !(FParser && FParser->is_done())) {
        if (!FParser && !BeginRequest()) {
            if (FClosed || !FReply.empty()) return;  // answered here
            break;
        }
        boost::system::error_code ec;
        const bool headerWasDone = FParser->is_header_done();
        const std::size_t used = FParser->put(asio::buffer(Pending().data(), Pending().size()), ec);
        Consume(used);
        if (headerWasDone) {
            FBodyBytes += used;
        } else {
            FHeaderBytes += static_cast<std::uint32_t>(used);
        }
        if (ec && ec != http::error::need_more) return Fail(ec);
        if (!FParser->is_header_done()) {
            // Whatever of the header is still unparsed counts too: the limit is the same
            // whether the header came in one piece or in many.
            if (FHeaderBytes + Pending().size() >= MaxHeaderBytes)
                return Reply("HTTP/1.1 431 Request Header Fields Too Large", true);
            break;
        }
        if (!headerWasDone) {
            if (FHeaderBytes > MaxHeaderBytes) return Reply("HTTP/1.1 431 Request Header Fields Too Large", true);
            if (!Accept()) return;
            FBodyStart = std::chrono::steady_clock::now();
            FParser->eager(true);
            if (!FParser->is_done() && boost::beast::iequals(FParser->get()[http::field::expect], "100-continue"))
                return Continue();
        } else if (FParser->chunked() && !ChargeBody(FParser->get().body().capacity())) {
            return;
        }
        if (ec == http::error::need_more) break;
    }
    if (FParser && FParser->is_done()) return Dispatch();
    WaitForData();
}

bool Connection::BeginRequest() {
    // An empty line before a request is tolerated, as clients that end a body with an extra
    // line break expect.
    std::string_view pending = Pending();
    const std::size_t blank = std::min(pending.find_first_not_of("\r\n"), pending.size());
    Consume(blank);
    pending = Pending();
    const std::size_t lineEnd = pending.find('\n');
    if (lineEnd == std::string_view::npos) {
        if (pending.size() >= MaxHeaderBytes) Reply("HTTP/1.1 431 Request Header Fields Too Large", true);
        return false;
    }
    const RequestLine line(pending.substr(0, lineEnd));
    if (line.Unsupported()) {
        Reply("HTTP/1.1 505 HTTP Version Not Supported", true);
        return false;
    }
    // A later HTTP/1 minor version is served as HTTP/1.1, which it is compatible with; the
    // parser is given the version it will be served as.
    if (line.Rewrite()) {
        const std::size_t surplus = line.Surplus();
        char* start = FBuffer.size() ? static_cast<char*>(FBuffer.data().data()) : const_cast<char*>(FInput.data());
        std::memmove(start + surplus, start, line.VersionAt());
        std::memcpy(start + surplus + line.VersionAt(), line.Served().data(), line.Served().size());
        Consume(surplus);
    }
    FParser.emplace();
    // The header limit is ours (FHeaderBytes); Beast's only bounds what it looks at.
    FParser->header_limit(2 * MaxHeaderBytes);
    FParser->body_limit(MaxBodyBytes);
    FParser->eager(false);  // stop after the header, so its size is known
    return true;
}

bool Connection::Accept() {
    const auto& header = FParser->get();
    const auto host = HostLines(header);
    if ((header.version() == 11 && host.count != 1) || !ValidHost(host.first)) {
        Reply("HTTP/1.1 400 Bad Request", true);
        return false;
    }
    // Bytes after a header whose body length cannot be told would be read as the next
    // request: refuse, and close.
    if (const int status = FramingProblem(header)) {
        Reply(status == 501 ? "HTTP/1.1 501 Not Implemented" : "HTTP/1.1 400 Bad Request", true);
        return false;
    }
    FRoute = Kernel::Instance().FindRoute(FEndpoint->Port(), host.first, header.target());
    if (!FRoute.queue) {
        // Not for any queue: answer at once, keeping the connection only when no body
        // follows that would have to be read past.
        const bool close = HasBody(*FParser) || !header.keep_alive();
        Reply(FRoute.matched ? "HTTP/1.1 503 Service Unavailable" : "HTTP/1.1 404 Not Found", close);
        return false;
    }
    const auto length = FParser->content_length();
    return !length || ChargeBody(*length);
}

bool Connection::ChargeBody(std::uint64_t bytes) {
    if (FCharge.GrowTo(bytes)) return true;
    std::fprintf(stderr, "HTTP listener: request bodies take %llu bytes already; a body of %llu bytes is refused\n",
                 static_cast<unsigned long long>(BodyCharge::InUse()), static_cast<unsigned long long>(bytes));
    Reply("HTTP/1.1 503 Service Unavailable", true);
    return false;
}

void Connection::SetPhaseDeadline() {
    // Between requests a connection may idle; a new connection's first request, and any
    // request once begun, must bring its header within the header time-out; a body must
    // keep up a minimum rate after that.
    if (FPhase == Phase::Answering) return;  // watched by the timer
    const auto& limits = FEndpoint->Limits();
    if (FParser && FParser->is_header_done()) {
        FPhase = Phase::Body;
        FDeadline = FBodyStart + std::chrono::milliseconds(limits.headerWaitMs) +
                    std::chrono::milliseconds(FBodyBytes * 1000 / MinBodyBytesPerSecond);
        if (!FTicking) Tick();
        return;
    }
    const Phase phase = FParser || FBuffer.size() || FFirstRequest ? Phase::Header : Phase::Idle;
    if (phase == FPhase) return;
    FPhase = phase;
    Arm(phase == Phase::Header ? limits.headerWaitMs.load() : limits.idleConnectionMs.load());
}

void Connection::Continue() {
    Stash();
    FReply = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(FSocket, asio::buffer(FReply),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                          self->FReply.clear();
                          if (ec) return self->Fail(ec);
                          self->Parse();
                      });
}

void Connection::Dispatch() {
    Disarm();
    auto& kernel = Kernel::Instance();
    auto exchange =
        std::allocate_shared<Exchange>(RecyclingAllocator<Exchange>{}, kernel.NextId(), FRoute.handle,
                                       FRoute.urlContext, shared_from_this(), FParser->release(), std::move(FCharge));
    FParser.reset();
    FHeaderBytes = 0;
    FBodyBytes = 0;
    FFirstRequest = false;
    // Bytes of a pipelined request wait for this answer; with none, the read stays armed
    // and the next request is taken up as it arrives, without word from the worker.
    const Answer handed = Pending().empty() ? Out : OutDataWaiting;
    FAnswer = handed;
    if (!kernel.Enqueue(FRoute, std::move(exchange))) {
        FAnswer = None;
        return Reply("HTTP/1.1 503 Service Unavailable", true);
    }
    FPhase = Phase::Answering;
    if (!FTicking) Tick();
    // The answer may be complete already; the read is armed all the same.
    if (handed == Out) WaitForData();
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
    if (close) FInput = {};  // nothing more of this connection is parsed
    FReply.assign(statusLine);
    FReply += "\r\n";
    AppendDate(FReply);
    if (close)
        FReply += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    else if (FParser && FParser->get().version() == 10)
        FReply += "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n";
    else
        FReply += "Content-Length: 0\r\n\r\n";
    if (!close) {
        // The answer ends this request as a module's answer would: from here the
        // connection idles like any other kept-alive one.
        FFirstRequest = false;
        FParser.reset();
        Stash();
    }
    asio::async_write(FSocket, asio::buffer(FReply),
                      [self = shared_from_this(), close](boost::system::error_code ec, std::size_t) {
                          self->FReply.clear();
                          self->FReply.shrink_to_fit();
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
    FInput = {};
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    FParser.reset();
    FCharge.Release();
    Arm(LingerMs);
    Drain();
}

void Connection::Drain() {
    FSocket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](boost::system::error_code ec) {
        if (ec || self->FClosed) return self->Close();
        const std::size_t n = self->FSocket.read_some(asio::buffer(scratch), ec);
        if ((ec && ec != asio::error::would_block) || (!ec && n == 0)) return self->Close();
        self->Drain();
    });
}

void Connection::Answered(bool close) {
    FAnsweredAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    const Answer was = FAnswer.exchange(None);
    // Close may have run meanwhile and left the socket open for this answer.
    if (close || was == OutDataWaiting || FClosing.load())
        asio::post(Kernel::Instance().Io(), [self = shared_from_this(), close] { self->Resume(close); });
}

void Connection::Resume(bool close) {
    if (close || FClosed) return Close();
    ReadNext();
}

void Connection::Close() {
    boost::system::error_code ec;
    if (!FClosed) {
        FClosed = true;
        FClosing = true;
        FWaiting = false;
        Disarm();
        FTimer.cancel();
        FSocket.shutdown(tcp::socket::shutdown_both, ec);
        FParser.reset();
        FCharge.Release();
        FEndpoint->Forget(shared_from_this());
    }
    // While a worker still answers on this socket it keeps its descriptor; the socket is
    // closed once the answer is over.
    if (FAnswer.load() == None && FSocket.is_open()) FSocket.close(ec);
}

}  // namespace Platform::HttpSys
