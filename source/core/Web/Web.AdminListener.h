#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "Base.Exceptions.h"

namespace Web {

// The admin address could not be listened on; the message says why.
QM_DECLARE_EXCEPTION(EAdminListenerError, Base::Exception);

// Where an admin URL "http://ADDRESS:PORT/" listens: one IP address (localhost is
// 127.0.0.1), not every interface, so that a loopback address keeps health and metrics off
// the network.
struct TAdminEndpoint {
    std::string Address;
    uint16_t Port = 0;
};
// Raises EAdminListenerError naming what is wrong with `url`.
TAdminEndpoint ParseAdminUrl(std::string_view url);

// A small HTTP/1.1 server for operators, apart from the REST listener: its own socket, one
// thread, one request per connection, GET and HEAD only. Its answers come from a handler
// given the request's path; nothing it serves goes through the REST module, its
// middleware or its log.
class TAdminListener {
public:
    struct TAnswer {
        int StatusCode = 200;
        std::string ContentType = "text/plain; charset=utf-8";
        std::string Body;
    };
    // Runs on the listener's thread, one request at a time; may throw (answered 500).
    using THandler = std::function<TAnswer(std::string_view path)>;

    TAdminListener(TAdminEndpoint endpoint, THandler handler);
    ~TAdminListener();
    TAdminListener(const TAdminListener&) = delete;
    TAdminListener& operator=(const TAdminListener&) = delete;

    // Binds and starts serving; EAdminListenerError when the address cannot be bound.
    void Start();
    void Stop();
    // The port bound (the one asked for, or the one given for port 0); 0 when stopped.
    uint16_t Port() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace Web
