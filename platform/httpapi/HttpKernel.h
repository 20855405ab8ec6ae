#pragma once

// Inside of the listener: the process-wide registry of sessions, URL groups, queues and
// bound ports, and the rule for who drives the socket I/O. Only platform/httpapi uses it.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "HttpApi.h"
#include "HttpExchange.h"

namespace Platform::HttpSys {

class Endpoint;

struct Timeouts {
    std::atomic<std::uint32_t> headerWaitMs{30000};
    std::atomic<std::uint32_t> idleConnectionMs{120000};
};

struct Session {
    std::shared_ptr<Timeouts> timeouts = std::make_shared<Timeouts>();
};

struct RequestQueue {
    bool closed = false;
    std::size_t maxLength = 1000;
    std::deque<std::shared_ptr<Exchange>> pending;  // parsed, not yet received
};

struct Registration {
    std::string url;   // as registered
    std::string host;  // lower case; empty for the wildcards "+" and "*"
    std::string path;  // lower case, with its trailing "/"
    HTTP_URL_CONTEXT context = 0;
    bool anyPort = false;  // registered with port 0
    std::shared_ptr<Endpoint> endpoint;
};

struct UrlGroup {
    HTTP_SERVER_SESSION_ID session = 0;
    HANDLE queue = 0;
    std::vector<Registration> urls;
};

// Where a parsed request goes.
struct Route {
    std::shared_ptr<RequestQueue> queue;  // empty when the prefix's group has no queue bound
    HANDLE handle = 0;
    bool matched = false;  // a registered prefix matched, bound or not
    HTTP_URL_CONTEXT urlContext = 0;
};

class Kernel {
public:
    static Kernel& Instance();

    boost::asio::io_context& Io() { return FIo; }
    HTTP_REQUEST_ID NextId() { return ++FLastId; }

    ULONG CreateSession(HTTP_SERVER_SESSION_ID* id);
    ULONG CloseSession(HTTP_SERVER_SESSION_ID id);
    ULONG SetTimeouts(HTTP_SERVER_SESSION_ID id, const HTTP_TIMEOUT_LIMIT_INFO& info);
    ULONG CreateGroup(HTTP_SERVER_SESSION_ID session, HTTP_URL_GROUP_ID* id);
    ULONG CloseGroup(HTTP_URL_GROUP_ID id);
    ULONG AddUrl(HTTP_URL_GROUP_ID id, const std::string& url, HTTP_URL_CONTEXT context);
    ULONG RemoveUrl(HTTP_URL_GROUP_ID id, const char* url, bool all);
    ULONG BindGroup(HTTP_URL_GROUP_ID id, HANDLE queue);
    ULONG BoundPort(HTTP_URL_GROUP_ID id, USHORT* port);
    ULONG CreateQueue(HANDLE* queue);
    ULONG CloseQueue(HANDLE queue);
    ULONG SetQueueLength(HANDLE queue, ULONG length);

    // Blocks for the next request of the queue, driving the socket I/O meanwhile.
    ULONG Receive(HANDLE queue, std::shared_ptr<Exchange>& exchange);
    // The request handed out under `id` and not yet answered.
    std::shared_ptr<Exchange> Find(HANDLE queue, HTTP_REQUEST_ID id);
    // The answer is complete (or the client is gone): the request leaves its queue.
    void Forget(const Exchange& exchange);

    // Called on the I/O side.
    Route FindRoute(USHORT port, std::string_view host, std::string_view target);
    // False when the queue is closed or full; the caller answers 503.
    bool Enqueue(const Route& route, std::shared_ptr<Exchange> exchange);

private:
    Kernel();
    // Runs `work` on the I/O side and waits for it, driving the I/O itself when no other
    // thread does.
    void RunOnIo(std::function<void()> work);
    void DriveUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    void Release(std::vector<std::shared_ptr<Endpoint>> endpoints);
    std::shared_ptr<Endpoint> EndpointFor(USHORT port, const std::shared_ptr<Timeouts>& timeouts, ULONG& result);

    boost::asio::io_context FIo;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> FWork;
    std::atomic<std::uint64_t> FLastId{0};

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDriving = false;
    int FWaiters = 0;
    std::uint64_t FLastHandle = 0;
    std::map<HTTP_SERVER_SESSION_ID, Session> FSessions;
    std::map<HTTP_URL_GROUP_ID, UrlGroup> FGroups;
    std::map<HANDLE, std::shared_ptr<RequestQueue>> FQueues;
    std::map<USHORT, std::weak_ptr<Endpoint>> FEndpoints;

    // Requests received and not yet answered, by id. Workers look theirs up on every send,
    // so they have locks of their own, taken after FLock where both are needed, and are
    // spread over shards by id: with one lock for all, workers answering side by side and
    // the receiving thread kept waking each other up.
    // Each shard keeps the map nodes of a few answered requests for the next ones, so that
    // handing a request out allocates nothing once the server has warmed up.
    struct alignas(64) OpenShard {
        using Map = std::unordered_map<HTTP_REQUEST_ID, std::shared_ptr<Exchange>>;
        static constexpr std::size_t MaxSpareNodes = 8;
        std::mutex lock;
        Map exchanges;
        std::vector<Map::node_type> spare;
    };
    OpenShard& OpenFor(HTTP_REQUEST_ID id) { return FOpen[id % FOpen.size()]; }
    std::array<OpenShard, 16> FOpen;
};

}  // namespace Platform::HttpSys
