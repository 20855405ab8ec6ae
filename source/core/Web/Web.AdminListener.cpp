/*
 * Parses an operator URL into one address and port, and serves that address with Boost.Asio and
 * Beast. TAdminListener forwards to TImpl. Start binds, then runs one io_context on its own
 * thread. Accept keeps one accept pending, Serve reads a request head under a deadline, Answer
 * fills the response from the handler's TAnswer, and Close shuts the socket. FOpen counts
 * exchanges between Serve and Close so that extra connections are dropped, and Stop stops the
 * context and joins the thread.
 */
#include "Web.AdminListener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "Base.Text.h"

namespace Web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// An operator's tools send a short request line and a few headers; more is not theirs.
constexpr std::uint32_t kMaxRequestHead = 8192;
// A connection that has not sent its request (or read its answer) by then is dropped.
constexpr auto kExchangeTimeLimit = std::chrono::seconds(5);
// Connections open at once; more are closed as they come, so a flood cannot pile them up.
constexpr int kMaxConnections = 16;

// Every refusal quotes the URL as given, so the message names the input the operator wrote.
[[noreturn]] void RefuseUrl(std::string_view url, std::string_view why) {
    throw EAdminListenerError("\"" + std::string(url) + "\": " + std::string(why));
}

}  // namespace

TAdminEndpoint ParseAdminUrl(std::string_view url) {
    if (!Base::LowerCase(url).starts_with("http://")) RefuseUrl(url, "not an http:// URL");
    const std::string_view rest = url.substr(7);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || rest.substr(slash) != "/")
        RefuseUrl(url, "the URL must be http://ADDRESS:PORT/ with the path \"/\"");
    const std::string_view authority = rest.substr(0, slash);
    const auto colon = authority.rfind(':');
    // The last colon is taken so that "[::1]:9090" gives the digits "9090". Without any colon, the
    // digits are empty and the URL is refused.
    const std::string_view digits = colon == std::string_view::npos ? "" : authority.substr(colon + 1);
    // The length check runs before stoi, so a long run of digits never reaches it. "99999" passes
    // the length check but fails the 65535 bound.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), Base::IsAsciiDigit) ||
        std::stoi(std::string(digits)) > 65535 || std::stoi(std::string(digits)) == 0)
        RefuseUrl(url, "the URL must name a port from 1 to 65535");
    std::string host(authority.substr(0, colon));
    // Brackets of an IPv6 host are stripped, so "[::1]" becomes "::1" for make_address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (Base::LowerCase(host) == "localhost") host = "127.0.0.1";
    boost::system::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error) RefuseUrl(url, "the host must be an IP address or localhost");
    // The address is returned in the library's text form, which Start parses again.
    return {address.to_string(), static_cast<uint16_t>(std::stoi(std::string(digits)))};
}

class TAdminListener::TImpl {
public:
    TImpl(TAdminEndpoint endpoint, THandler handler)
        : FEndpoint(std::move(endpoint)), FHandler(std::move(handler)), FAcceptor(FIo) {}

    void Start() {
        boost::system::error_code error;
        const tcp::endpoint where(asio::ip::make_address(FEndpoint.Address, error), FEndpoint.Port);
        // Each step runs only while no error has happened, so the message reports the first step
        // that failed.
        if (!error) FAcceptor.open(where.protocol(), error);
        if (!error) FAcceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) FAcceptor.bind(where, error);
        if (!error) FAcceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            FAcceptor.close();
            throw EAdminListenerError("cannot listen at " + FEndpoint.Address + " port " +
                                      std::to_string(FEndpoint.Port) + ": " + error.message());
        }
        // The port is read from the bound socket, so a request for port 0 reports the port
        // actually given.
        FPort = FAcceptor.local_endpoint().port();
        // The accept is queued before the thread starts, so run() has work and does not return at
        // once.
        Accept();
        FThread = std::jthread([this] { FIo.run(); });
    }

    void Stop() {
        // With no running thread this does nothing, which lets the destructor call it after an
        // explicit Stop.
        if (!FThread.joinable()) return;
        asio::post(FIo, [this] {
            boost::system::error_code ignored;
            FAcceptor.close(ignored);
        });
        FIo.stop();
        FThread.join();
        // Zero tells callers of Port() that the listener is stopped.
        FPort = 0;
    }

    uint16_t Port() const { return FPort; }

private:
    // One exchange: read the request head, answer, close.
    struct TExchange {
        explicit TExchange(tcp::socket socket) : Stream(std::move(socket)) {
            Parser.header_limit(kMaxRequestHead);
            // A body limit of zero makes any request that carries a body fail to parse, and that
            // connection is closed without an answer.
            Parser.body_limit(0);
        }
        beast::tcp_stream Stream;
        // The buffer's maximum size equals the header limit, so a longer head fails to read.
        beast::flat_buffer Buffer{kMaxRequestHead};
        http::request_parser<http::empty_body> Parser;
        http::response<http::string_body> Response;
    };

    void Accept() {
        FAcceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            // An aborted accept or a closed acceptor means the listener is stopping, so no further
            // accept is queued.
            if (error == asio::error::operation_aborted || !FAcceptor.is_open()) return;
            if (error) {
                // Out of descriptors, most likely: wait a moment rather than spin.
                FPause.expires_after(std::chrono::milliseconds(100));
                FPause.async_wait([this](const boost::system::error_code& waited) {
                    // The accept resumes only if the timer ran out, not if it was cancelled.
                    if (!waited) Accept();
                });
                return;
            }
            // At the limit the socket is not served; it is destroyed when the handler returns,
            // which closes it.
            if (FOpen < kMaxConnections) Serve(std::make_shared<TExchange>(std::move(socket)));
            Accept();
        });
    }

    void Serve(const std::shared_ptr<TExchange>& exchange) {
        ++FOpen;
        // The deadline is set once and never reset, so it covers both the read and the write. When
        // it expires, the pending operation fails and the exchange is closed.
        exchange->Stream.expires_after(kExchangeTimeLimit);
        http::async_read(exchange->Stream, exchange->Buffer, exchange->Parser,
                         [this, exchange](const boost::system::error_code& error, std::size_t) {
                             if (error) {
                                 Close(*exchange);
                                 return;
                             }
                             Answer(*exchange);
                             http::async_write(
                                 exchange->Stream, exchange->Response,
                                 [this, exchange](const boost::system::error_code&, std::size_t) { Close(*exchange); });
                         });
    }

    void Answer(TExchange& exchange) {
        const auto& request = exchange.Parser.get();
        TAnswer answer;
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            answer = {405, "text/plain; charset=utf-8", "Only GET and HEAD are answered here.\n"};
            exchange.Response.set(http::field::allow, "GET, HEAD");
        } else {
            const std::string_view target = request.target();
            // The query string is cut off, so "/health?x=1" reaches the handler as "/health".
            answer = Handle(target.substr(0, target.find('?')));
        }
        auto& response = exchange.Response;
        response.version(request.version());
        response.result(static_cast<unsigned>(answer.StatusCode));
        response.set(http::field::content_type, answer.ContentType);
        response.set(http::field::cache_control, "no-store");
        // One request per connection: Close follows the write whatever its result.
        response.keep_alive(false);
        // For HEAD, Body is not moved, so its size is still known after prepare_payload has set
        // the length to zero. That size is then reported as the content length.
        response.body() = request.method() == http::verb::head ? std::string() : std::move(answer.Body);
        response.prepare_payload();
        if (request.method() == http::verb::head) response.content_length(answer.Body.size());
    }

    TAnswer Handle(std::string_view path) {
        try {
            return FHandler(path);
        } catch (const std::exception& e) {
            // Only std::exception is caught; its message becomes the body of the 500 answer.
            return {500, "text/plain; charset=utf-8", std::string(e.what()) + "\n"};
        }
    }

    void Close(TExchange& exchange) {
        boost::system::error_code ignored;
        exchange.Stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        exchange.Stream.socket().close(ignored);
        // This is paired with the increment in Serve; each exchange reaches Close exactly once, on
        // a read error or after the write.
        --FOpen;
    }

    const TAdminEndpoint FEndpoint;
    const THandler FHandler;
    // The concurrency hint of 1 matches the single thread that runs the context.
    asio::io_context FIo{1};
    tcp::acceptor FAcceptor;
    asio::steady_timer FPause{FIo};
    std::jthread FThread;
    // Only the listener's thread changes it; Port() may be read from any.
    std::atomic<uint16_t> FPort = 0;
    // This is a plain int because only handlers on the listener's thread change it.
    int FOpen = 0;
};

TAdminListener::TAdminListener(TAdminEndpoint endpoint, THandler handler)
    : FImpl(std::make_unique<TImpl>(std::move(endpoint), std::move(handler))) {}

TAdminListener::~TAdminListener() { Stop(); }

void TAdminListener::Start() { FImpl->Start(); }

void TAdminListener::Stop() { FImpl->Stop(); }

uint16_t TAdminListener::Port() const { return FImpl->Port(); }

}  // namespace Web
