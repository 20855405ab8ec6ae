#pragma once

// The socket side of the listener: a bound port with its acceptors, and one client
// connection that reads, parses and routes requests one at a time. Everything here runs
// on the I/O side, except the socket writes of the thread answering a request.

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/vector_body.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "HttpApi.h"
#include "HttpKernel.h"

namespace Platform::HttpSys {

class Connection;

inline constexpr std::uint32_t MaxHeaderBytes = 16 * 1024;
inline constexpr std::uint64_t MaxBodyBytes = 32 * 1024 * 1024;
inline constexpr std::uint32_t LingerMs = 1000;
inline constexpr std::size_t ReadBytes = 4096;

class Endpoint : public std::enable_shared_from_this<Endpoint> {
public:
    Endpoint(boost::asio::io_context& io, std::shared_ptr<Timeouts> timeouts);

    // Binds the port on every interface (port 0 picks a free one); a result code.
    ULONG Bind(USHORT port);
    USHORT Port() const { return FPort; }
    // Both on the I/O side only, which is where connections read the limits: the limits
    // a port follows change while its connections run.
    const Timeouts& Limits() const { return *FTimeouts; }
    void SetTimeouts(std::shared_ptr<Timeouts> timeouts) { FTimeouts = std::move(timeouts); }

    void Start();
    void Close();
    void Forget(const std::shared_ptr<Connection>& connection) { FConnections.erase(connection); }

private:
    void Accept(boost::asio::ip::tcp::acceptor& acceptor);

    boost::asio::io_context& FIo;
    std::shared_ptr<Timeouts> FTimeouts;
    USHORT FPort = 0;
    std::optional<boost::asio::ip::tcp::acceptor> FAcceptorV4;
    std::optional<boost::asio::ip::tcp::acceptor> FAcceptorV6;
    std::set<std::shared_ptr<Connection>> FConnections;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<Endpoint> endpoint);

    HTTP_CONNECTION_ID Id() const { return FId; }
    const sockaddr_storage& RemoteAddress() const { return FRemote; }
    const sockaddr_storage& LocalAddress() const { return FLocal; }
    int Socket() { return FSocket.native_handle(); }
    std::uint32_t IdleMs() const;

    void Start();
    // After an answer: read the next request, or close when the answer said so.
    void Resume(bool close);
    void Close();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::vector_body<char>>;

    // Starts on the next request of the connection.
    void ReadNext();
    // Parses what is buffered and reads more until the request is complete.
    void Parse();
    // The header is in: false when the listener answered the request itself.
    bool Accept();
    void Continue();
    void Dispatch();
    void Fail(boost::system::error_code ec);
    // Sends a listener-made answer with an empty body, then reads on or closes.
    void Reply(std::string_view statusLine, bool close);
    void Linger();
    void Drain();
    void Arm(std::uint32_t ms);
    void Disarm();
    void Tick();

    boost::asio::ip::tcp::socket FSocket;
    std::shared_ptr<Endpoint> FEndpoint;
    const HTTP_CONNECTION_ID FId;
    sockaddr_storage FRemote{};
    sockaddr_storage FLocal{};
    boost::asio::steady_timer FTimer;
    std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
    bool FTicking = false;  // a timer wait is pending
    boost::beast::flat_buffer FBuffer;
    std::optional<Parser> FParser;
    Route FRoute;
    std::string FReply;
    enum class Phase { None, Idle, Header, Body };
    Phase FPhase = Phase::None;  // what the running deadline is for
    bool FFirstRequest = true;
    bool FBusy = false;  // a request of this connection is queued or being answered
    bool FClosed = false;
};

}  // namespace Platform::HttpSys
