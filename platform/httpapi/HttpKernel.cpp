/*
 * Keeps the process-wide registry of sessions, URL groups, queues and bound ports under one lock,
 * and routes each parsed request to a queue by port, host and longest path prefix. API calls
 * change the registry under FLock. Endpoint starts and closes are posted to the shared io_context,
 * and any thread that blocks (Receive, RunOnIo) drives that context itself through DriveUntil, so
 * only one thread runs I/O at a time. A received request moves from its queue's pending deque into
 * a sharded open map until Forget removes it, and CloseQueue aborts both kinds. Endpoints are
 * shared by registrations and closed once none refers to them.
 */
#include "HttpKernel.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdio>

#include "Base.Text.h"
#include "HttpConnection.h"

namespace Platform::HttpSys {

namespace {

// The path a request is routed by: the target's path, percent-decoded, lower case, with
// runs of "/" taken as one.
std::string RoutingPath(std::string_view target) {
    if (!target.starts_with('/')) {
        const auto scheme = target.find("://");
        const auto slash = scheme == std::string_view::npos ? scheme : target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // One pass, as this runs for every request: decode, lower the case, fold the slashes.
    target = target.substr(0, Base::FindFirstOf(target, "?#"));
    // Each input position writes at most one byte, so the output never outgrows the input and is
    // trimmed afterwards.
    std::string path(target.size(), '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        const char c = Base::LowerChar(Base::PercentDecodedByte(target, i));
        // A "/" is dropped when the last byte written is already "/", so "//a///b" becomes "/a/b".
        if (c != '/' || length == 0 || path[length - 1] != '/') path[length++] = c;
    }
    path.resize(length);
    return path;
}

// Registered paths keep their trailing "/". For example, path "/replicate" (10 bytes) matches
// prefix "/replicate/" (11 bytes) through the second test, while "/replicatex" matches neither
// test.
bool PathMatches(const std::string& path, const std::string& prefix) {
    // "/replicate" is served by "/replicate/" as well as everything below it.
    return path.starts_with(prefix) || (path.size() + 1 == prefix.size() && prefix.starts_with(path));
}

struct ParsedUrl {
    std::string host;
    USHORT port = 0;
    std::string path;
};

bool ParseUrl(const std::string& url, ParsedUrl& parsed) {
    const std::string lower = Base::LowerCase(url);
    if (!lower.starts_with("http://")) return false;
    const auto authorityEnd = lower.find('/', 7);
    // Refuses a URL with no path or with no trailing "/".
    if (authorityEnd == std::string::npos || lower.back() != '/') return false;
    const std::string authority = lower.substr(7, authorityEnd - 7);
    const auto colon = authority.rfind(':');
    // The last colon is taken, so "[::1]:80" splits before "80". A colon at position 0 means an
    // empty host, which is refused.
    if (colon == std::string::npos || colon == 0) return false;
    unsigned port = 0;
    for (std::size_t i = colon + 1; i < authority.size(); ++i) {
        // The bound is checked after every digit, so "70000" is refused at its last digit before
        // the value can grow further.
        if (!Base::IsAsciiDigit(authority[i]) || (port = port * 10 + (authority[i] - '0')) > 65535) return false;
    }
    // "host:" with no digits is refused.
    if (colon + 1 == authority.size()) return false;
    parsed.host = authority.substr(0, colon);
    if (parsed.host == "+" || parsed.host == "*") parsed.host.clear();
    parsed.port = static_cast<USHORT>(port);
    parsed.path = RoutingPath(lower.substr(authorityEnd));
    return true;
}

}  // namespace

Kernel& Kernel::Instance() {
    // Lives as long as the process: worker threads may still answer while it exits.
    static Kernel* const kernel = new Kernel();
    return *kernel;
}

// The work guard keeps run_one blocking while no handler is ready. Without it, run_one would
// return at once on an idle context, and DriveUntil would spin.
Kernel::Kernel() : FWork(boost::asio::make_work_guard(FIo)) {}

void Kernel::DriveUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
    // Whoever waits drives the sockets, one thread at a time; the others sleep until the
    // driver hands something over or steps down.
    while (!done()) {
        // Waiters are woken when the driver steps down, when a request is enqueued, when a queue
        // closes or when posted RunOnIo work completes.
        if (FDriving) {
            ++FWaiters;
            FChanged.wait(lock);
            --FWaiters;
            continue;
        }
        FDriving = true;
        // FLock is released while a handler runs, because handlers such as FindRoute and Enqueue
        // take it themselves.
        lock.unlock();
        try {
            // Runs at most one handler, so `done` is checked again after each one.
            FIo.run_one();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "HTTP listener: %s\n", e.what());
        }
        lock.lock();
        FDriving = false;
        // Once the driver has stepped down, a woken waiter whose condition still fails takes over
        // the driving.
        if (FWaiters) FChanged.notify_all();
    }
}

// `work` and `done` can be captured by reference because this call does not return until `done` is
// set. Setting `done` under FLock lets the DriveUntil predicate see it.
void Kernel::RunOnIo(std::function<void()> work) {
    bool done = false;
    boost::asio::post(FIo, [this, &work, &done] {
        work();
        std::lock_guard lock(FLock);
        done = true;
        if (FWaiters) FChanged.notify_all();
    });
    std::unique_lock lock(FLock);
    DriveUntil(lock, [&done] { return done; });
}

// Sessions, groups and queues all draw from one counter, so their handles never collide.
ULONG Kernel::CreateSession(HTTP_SERVER_SESSION_ID* id) {
    std::lock_guard lock(FLock);
    *id = ++FLastHandle;
    // Default-constructs the session, which gives it a Timeouts of its own.
    FSessions[*id];
    return NO_ERROR;
}

// Group ids are gathered under the lock and closed afterwards, since CloseGroup takes FLock itself
// and Release waits for I/O.
ULONG Kernel::CloseSession(HTTP_SERVER_SESSION_ID id) {
    std::vector<HTTP_URL_GROUP_ID> groups;
    {
        std::lock_guard lock(FLock);
        if (!FSessions.erase(id)) return ERROR_INVALID_PARAMETER;
        for (const auto& [groupId, group] : FGroups)
            if (group.session == id) groups.push_back(groupId);
    }
    for (const auto group : groups) CloseGroup(group);
    return NO_ERROR;
}

ULONG Kernel::SetTimeouts(HTTP_SERVER_SESSION_ID id, const HTTP_TIMEOUT_LIMIT_INFO& info) {
    std::lock_guard lock(FLock);
    const auto session = FSessions.find(id);
    if (session == FSessions.end()) return ERROR_INVALID_PARAMETER;
    // A zero field leaves the current value. Endpoints hold the same Timeouts object, so a change
    // reaches live endpoints.
    if (info.HeaderWaitMs) session->second.timeouts->headerWaitMs = info.HeaderWaitMs;
    if (info.IdleConnectionMs) session->second.timeouts->idleConnectionMs = info.IdleConnectionMs;
    return NO_ERROR;
}

ULONG Kernel::CreateGroup(HTTP_SERVER_SESSION_ID session, HTTP_URL_GROUP_ID* id) {
    std::lock_guard lock(FLock);
    if (!FSessions.contains(session)) return ERROR_INVALID_PARAMETER;
    *id = ++FLastHandle;
    FGroups[*id].session = session;
    return NO_ERROR;
}

ULONG Kernel::CloseGroup(HTTP_URL_GROUP_ID id) {
    std::vector<std::shared_ptr<Endpoint>> released;
    {
        std::lock_guard lock(FLock);
        const auto group = FGroups.find(id);
        if (group == FGroups.end()) return ERROR_INVALID_PARAMETER;
        for (auto& url : group->second.urls) released.push_back(std::move(url.endpoint));
        FGroups.erase(group);
    }
    Release(std::move(released));
    return NO_ERROR;
}

// Runs with FLock held (from AddUrl). Port 0 always binds a new endpoint, and it is recorded under
// the port that Bind actually chose. A live endpoint already on the requested port is reused, and
// it takes this session's timeouts on the I/O side.
std::shared_ptr<Endpoint> Kernel::EndpointFor(USHORT port, const std::shared_ptr<Timeouts>& timeouts, ULONG& result) {
    if (port != 0) {
        if (auto existing = FEndpoints[port].lock()) {
            boost::asio::post(FIo, [existing, timeouts] { existing->SetTimeouts(timeouts); });
            return existing;
        }
    }
    auto endpoint = std::make_shared<Endpoint>(FIo, timeouts);
    result = endpoint->Bind(port);
    if (result != NO_ERROR) return nullptr;
    FEndpoints[endpoint->Port()] = endpoint;
    // Start runs when some thread next drives the I/O.
    boost::asio::post(FIo, [endpoint] { endpoint->Start(); });
    return endpoint;
}

ULONG Kernel::AddUrl(HTTP_URL_GROUP_ID id, const std::string& url, HTTP_URL_CONTEXT context) {
    ParsedUrl parsed;
    if (!ParseUrl(url, parsed)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(FLock);
    const auto group = FGroups.find(id);
    if (group == FGroups.end()) return ERROR_INVALID_PARAMETER;
    auto& urls = group->second.urls;
    // Every "any port" prefix of a group shares the one port picked for the first.
    std::shared_ptr<Endpoint> endpoint;
    const bool anyPort = parsed.port == 0;
    const auto sibling = std::find_if(urls.begin(), urls.end(), [](const Registration& r) { return r.anyPort; });
    if (anyPort && sibling != urls.end()) endpoint = sibling->endpoint;
    const USHORT port = endpoint ? endpoint->Port() : parsed.port;
    // The same port, host and path registered in any group is refused. A fresh any-port
    // registration has no port yet, so it cannot clash and is not checked.
    for (const auto& [otherId, other] : FGroups)
        for (const auto& registered : other.urls)
            if (port != 0 && registered.endpoint->Port() == port && registered.host == parsed.host &&
                registered.path == parsed.path)
                return ERROR_ALREADY_EXISTS;
    if (!endpoint) {
        ULONG result = NO_ERROR;
        endpoint = EndpointFor(parsed.port, FSessions[group->second.session].timeouts, result);
        if (!endpoint) return result;
    }
    urls.push_back({url, std::move(parsed.host), std::move(parsed.path), context, anyPort, std::move(endpoint)});
    return NO_ERROR;
}

ULONG Kernel::RemoveUrl(HTTP_URL_GROUP_ID id, const char* url, bool all) {
    std::vector<std::shared_ptr<Endpoint>> released;
    {
        std::lock_guard lock(FLock);
        const auto group = FGroups.find(id);
        if (group == FGroups.end()) return ERROR_INVALID_PARAMETER;
        auto& urls = group->second.urls;
        // With `all` set, every registration goes. Otherwise a registration goes when it matches
        // the URL as registered, ignoring case.
        const auto removed = std::remove_if(urls.begin(), urls.end(), [&](const Registration& registration) {
            return all || (url && Base::SameText(registration.url, url));
        });
        // With `all` set, an empty group still succeeds.
        if (removed == urls.end() && !all) return ERROR_NOT_FOUND;
        for (auto it = removed; it != urls.end(); ++it) released.push_back(std::move(it->endpoint));
        urls.erase(removed, urls.end());
    }
    Release(std::move(released));
    return NO_ERROR;
}

// An endpoint is closed only when no registration in any group refers to it. The port map entry is
// erased only if it still points to this same endpoint, since another endpoint may have taken the
// port since.
void Kernel::Release(std::vector<std::shared_ptr<Endpoint>> endpoints) {
    std::vector<std::shared_ptr<Endpoint>> unused;
    {
        std::lock_guard lock(FLock);
        for (auto& endpoint : endpoints) {
            const bool inUse = std::any_of(FGroups.begin(), FGroups.end(), [&](const auto& group) {
                return std::any_of(group.second.urls.begin(), group.second.urls.end(),
                                   [&](const Registration& url) { return url.endpoint == endpoint; });
            });
            // The same endpoint can appear several times in `endpoints`, but it is closed once.
            if (inUse || std::find(unused.begin(), unused.end(), endpoint) != unused.end()) continue;
            const auto entry = FEndpoints.find(endpoint->Port());
            if (entry != FEndpoints.end() && entry->second.lock() == endpoint) FEndpoints.erase(entry);
            unused.push_back(std::move(endpoint));
        }
    }
    // The port is free again once this returns.
    for (const auto& endpoint : unused) RunOnIo([endpoint] { endpoint->Close(); });
}

// Queue 0 unbinds the group. Its prefixes still match, but their requests then have no queue.
ULONG Kernel::BindGroup(HTTP_URL_GROUP_ID id, HANDLE queue) {
    std::lock_guard lock(FLock);
    const auto group = FGroups.find(id);
    if (group == FGroups.end() || (queue != 0 && !FQueues.contains(queue))) return ERROR_INVALID_PARAMETER;
    group->second.queue = queue;
    return NO_ERROR;
}

ULONG Kernel::BoundPort(HTTP_URL_GROUP_ID id, USHORT* port) {
    std::lock_guard lock(FLock);
    const auto group = FGroups.find(id);
    if (group == FGroups.end() || group->second.urls.empty()) return ERROR_NOT_FOUND;
    *port = group->second.urls.front().endpoint->Port();
    return NO_ERROR;
}

ULONG Kernel::CreateQueue(HANDLE* queue) {
    std::lock_guard lock(FLock);
    *queue = ++FLastHandle;
    FQueues[*queue] = std::make_shared<RequestQueue>();
    return NO_ERROR;
}

// Pending and open requests are collected under FLock and the shard locks (FLock first), and they
// are aborted only after both are released.
ULONG Kernel::CloseQueue(HANDLE handle) {
    std::vector<std::shared_ptr<Exchange>> dropped;
    {
        std::lock_guard lock(FLock);
        const auto queue = FQueues.find(handle);
        if (queue == FQueues.end() || queue->second->closed) return ERROR_INVALID_PARAMETER;
        // The closed queue stays known so that a late receive on it still reads as aborted.
        auto& closing = *queue->second;
        closing.closed = true;
        dropped.assign(closing.pending.begin(), closing.pending.end());
        closing.pending.clear();
        for (auto& shard : FOpen) {
            std::lock_guard openLock(shard.lock);
            std::erase_if(shard.exchanges, [&](auto& open) {
                if (open.second->Queue() != handle) return false;
                dropped.push_back(std::move(open.second));
                return true;
            });
        }
        for (auto& [groupId, group] : FGroups)
            if (group.queue == handle) group.queue = 0;
        // Receivers sleeping in DriveUntil wake and find the queue closed.
        FChanged.notify_all();
    }
    for (const auto& exchange : dropped) exchange->Abort();
    // A receiver that is driving sits in run_one. The empty handler makes run_one return so that
    // it checks `closed` again.
    boost::asio::post(FIo, [] {});  // wakes a receive blocked in the socket wait
    return NO_ERROR;
}

ULONG Kernel::SetQueueLength(HANDLE handle, ULONG length) {
    std::lock_guard lock(FLock);
    const auto queue = FQueues.find(handle);
    // Length 0 is refused, as Enqueue would then turn away every request.
    if (queue == FQueues.end() || length == 0) return ERROR_INVALID_PARAMETER;
    queue->second->maxLength = length;
    return NO_ERROR;
}

ULONG Kernel::Receive(HANDLE handle, std::shared_ptr<Exchange>& exchange) {
    std::unique_lock lock(FLock);
    const auto found = FQueues.find(handle);
    if (found == FQueues.end()) return ERROR_INVALID_PARAMETER;
    // The queue is held by shared pointer across DriveUntil, which releases FLock while it waits.
    const auto queue = found->second;
    DriveUntil(lock, [&queue] { return queue->closed || !queue->pending.empty(); });
    // A closed queue reads as aborted, including for a receive that starts after CloseQueue.
    if (queue->closed) return ERROR_OPERATION_ABORTED;
    exchange = std::move(queue->pending.front());
    queue->pending.pop_front();
    // The request becomes findable for its sends. The shard lock nests inside FLock, in the same
    // order as CloseQueue.
    auto& shard = OpenFor(exchange->Id());
    std::lock_guard openLock(shard.lock);
    // A spare node from an answered request is reused, so no allocation happens here.
    if (shard.spare.empty()) {
        shard.exchanges.emplace(exchange->Id(), exchange);
    } else {
        auto node = std::move(shard.spare.back());
        shard.spare.pop_back();
        node.key() = exchange->Id();
        node.mapped() = exchange;
        shard.exchanges.insert(std::move(node));
    }
    return NO_ERROR;
}

std::shared_ptr<Exchange> Kernel::Find(HANDLE handle, HTTP_REQUEST_ID id) {
    auto& shard = OpenFor(id);
    std::lock_guard lock(shard.lock);
    const auto exchange = shard.exchanges.find(id);
    // Null for an unknown id, or for an id that belongs to another queue.
    return exchange == shard.exchanges.end() || exchange->second->Queue() != handle ? nullptr : exchange->second;
}

void Kernel::Forget(const Exchange& exchange) {
    auto& shard = OpenFor(exchange.Id());
    std::shared_ptr<Exchange> last;  // released after the lock: it may be the last reference
    std::lock_guard lock(shard.lock);
    auto node = shard.exchanges.extract(exchange.Id());
    if (node.empty()) return;
    last = std::move(node.mapped());
    // At most MaxSpareNodes (8) are kept. A node beyond that is freed when it leaves scope.
    if (shard.spare.size() < OpenShard::MaxSpareNodes) shard.spare.push_back(std::move(node));
}

// The port is stripped from the host unless the host ends in "]". For example, "Example.com:8080"
// becomes "example.com", "[::1]:80" becomes "[::1]", and "[::1]" stays whole.
Route Kernel::FindRoute(USHORT port, std::string_view host, std::string_view target) {
    const std::string path = RoutingPath(target);
    const std::string hostName = Base::LowerCase(host.substr(
        0, host.rfind(':') == std::string_view::npos || host.ends_with(']') ? host.size() : host.rfind(':')));
    std::lock_guard lock(FLock);
    Route route;
    std::size_t best = 0;
    const UrlGroup* bestGroup = nullptr;
    for (const auto& [id, group] : FGroups) {
        for (const auto& url : group.urls) {
            if (url.endpoint->Port() != port || (!url.host.empty() && url.host != hostName)) continue;
            // The longest matching path wins, whatever the host. On equal length the first match
            // found is kept, because later ones must be strictly longer.
            if (!PathMatches(path, url.path) || url.path.size() <= best) continue;
            best = url.path.size();
            bestGroup = &group;
            route.urlContext = url.context;
        }
    }
    if (!bestGroup) return route;
    route.matched = true;
    const auto queue = FQueues.find(bestGroup->queue);
    // A matched prefix whose group has no queue, or only a closed one, leaves route.queue empty
    // with matched set.
    if (queue != FQueues.end() && !queue->second->closed) {
        route.queue = queue->second;
        route.handle = queue->first;
    }
    return route;
}

bool Kernel::Enqueue(const Route& route, std::shared_ptr<Exchange> exchange) {
    std::lock_guard lock(FLock);
    auto& queue = *route.queue;
    // The queue can have closed since FindRoute, and a full queue refuses the request. Either way
    // the caller answers 503.
    if (queue.closed || queue.pending.size() >= queue.maxLength) return false;
    queue.pending.push_back(std::move(exchange));
    if (FWaiters) FChanged.notify_all();
    return true;
}

}  // namespace Platform::HttpSys
