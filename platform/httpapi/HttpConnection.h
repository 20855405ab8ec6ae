#pragma once

// The socket side of the listener: a bound port with its acceptors and the readiness of
// its connections, and one client connection that reads, parses and routes requests one at
// a time. Everything here runs on the I/O side, except the socket writes of the thread
// answering a request.

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/vector_body.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "BlockRecycler.h"
#include "HttpApi.h"
#include "HttpBodyBudget.h"
#include "HttpKernel.h"

namespace Platform::HttpSys {

class Connection;

// The request line and headers together, however they arrive.
inline constexpr std::uint32_t MaxHeaderBytes = 16 * 1024;
inline constexpr std::uint64_t MaxBodyBytes = 32 * 1024 * 1024;
// A body may take the header time-out plus one second for every this many bytes; one that
// falls behind is cut off, so a stalled upload does not hold its buffer.
inline constexpr std::uint64_t MinBodyBytesPerSecond = 8 * 1024;
inline constexpr std::uint32_t LingerMs = 1000;
inline constexpr std::size_t ReadBytes = 4096;
// How many connections reported ready are read before the receive loop gets to what they parsed.
inline constexpr std::size_t ReadyBatch = 16;
// How long accepting pauses when the process is out of descriptors.
inline constexpr std::uint32_t AcceptPauseMs = 100;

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
    void Forget(const std::shared_ptr<Connection>& connection);

private:
    // Watches the connections' sockets for bytes to read. Each is added to an epoll set of
    // the port's own once, edge-triggered, when accepted; the I/O context waits on that set
    // as one descriptor. Waiting on each socket through the I/O context would register it
    // anew on every wait: a system call per request instead of one per batch of them.
    void WatchReadiness();
    void DeliverReadiness();
    // Adds the connection to the readiness set; false (said on standard error) when it cannot.
    bool Watch(Connection& connection);
    struct Listener {
        boost::asio::ip::tcp::acceptor acceptor;
        boost::asio::steady_timer pause;
    };

    void Accept(Listener& listener);
    // Out of descriptors: wait a moment instead of failing the same accept again at once.
    void PauseAccepting(Listener& listener, const boost::system::error_code& ec);

    boost::asio::io_context& FIo;
    std::shared_ptr<Timeouts> FTimeouts;
    USHORT FPort = 0;
    std::optional<Listener> FListenerV4;
    std::optional<Listener> FListenerV6;
    std::optional<boost::asio::posix::stream_descriptor> FReadiness;  // the epoll set
    std::unordered_map<HTTP_CONNECTION_ID, std::shared_ptr<Connection>> FConnections;
    std::size_t FPeakConnections = 0;
    bool FStarved = false;    // said so on standard error; said again once it has recovered
    bool FUnwatched = false;  // a connection could not be watched: said so on standard error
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
    // Bytes (or the end of the stream, or an error) arrived since the socket was last read dry.
    void Readable();
    // The answer is complete (any thread). A connection kept alive goes on by itself when
    // its next request arrives, so only a close, or bytes that came while the answer was
    // being written, need the I/O side's attention.
    void Answered(bool close);
    void Close();

private:
    // Whether a request of this connection is out with a worker; written by the I/O side
    // when it hands one out and by the worker when its answer is complete.
    enum Answer : std::uint8_t { None, Out, OutDataWaiting };

    // After an answer: read the next request, or close when the answer said so.
    void Resume(bool close);
    // Data arrived: false when it must wait until the request out with a worker is answered.
    bool MayRead();
    using Parser = boost::beast::http::request_parser<boost::beast::http::vector_body<char>, RecyclingAllocator<char>>;

    // Starts on the next request of the connection.
    void ReadNext();
    // Reads at once what is known to be there, or waits until the port's readiness set
    // says more has arrived.
    void WaitForData();
    void ReadAvailable();
    // Reads from the socket into `into`; the number of bytes, or 0 with `ec` set.
    std::size_t ReadSome(boost::asio::mutable_buffer into, boost::system::error_code& ec);
    // Parses what has arrived and reads more until the request is complete.
    void Parse();
    void ParseInput();
    // Before a request's first byte reaches the parser: skips empty lines and settles the
    // protocol version. False when the line is not complete yet or was answered here.
    bool BeginRequest();
    // The header is in: false when the listener answered the request itself.
    bool Accept();
    // Charges the body buffered so far; false (answered) when the budget is spent.
    bool ChargeBody(std::uint64_t bytes);
    void SetPhaseDeadline();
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

    // Bytes received and not parsed yet: either still in the thread's read buffer (during
    // one handler) or kept in FBuffer until more arrive.
    std::string_view Pending() const;
    void Consume(std::size_t n);
    void Stash();

    boost::asio::ip::tcp::socket FSocket;
    std::shared_ptr<Endpoint> FEndpoint;
    const HTTP_CONNECTION_ID FId;
    sockaddr_storage FRemote{};
    sockaddr_storage FLocal{};
    boost::asio::steady_timer FTimer;
    std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point FBodyStart;
    bool FTicking = false;              // a timer wait is pending
    boost::beast::flat_buffer FBuffer;  // empty (and holding no memory) between requests
    std::string_view FInput;            // the thread's read buffer, during one handler only
    std::optional<Parser> FParser;      // made when a request's first bytes are in
    std::uint32_t FHeaderBytes = 0;     // of the request line and headers, so far
    std::uint64_t FBodyBytes = 0;
    BodyCharge FCharge;
    Route FRoute;
    std::string FReply;
    enum class Phase { None, Idle, Header, Body, Answering };
    Phase FPhase = Phase::None;  // what the running deadline is for
    bool FFirstRequest = true;
    bool FClosed = false;
    // The socket may hold bytes not read yet: set when the readiness set reports it, cleared
    // when a read leaves it dry. The set reports each arrival after that, being edge-triggered,
    // and bytes that came before the socket was added to it as it is added.
    bool FReadable = false;
    bool FWaiting = false;  // for the readiness set to report bytes
    std::atomic<Answer> FAnswer{None};
    std::atomic<bool> FClosing{false};                           // FClosed, as the worker sees it
    std::atomic<std::chrono::steady_clock::rep> FAnsweredAt{0};  // where the idle time starts
};

}  // namespace Platform::HttpSys
