#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Orm.Drivers.Interfaces.h"
#include "Web.AdminListener.h"
#include "Web.Metrics.h"

namespace App {

class TServerContainer;

// Whether the database answers: a connection from the pool runs a trivial query. The check
// runs on a thread of its own so that its caller waits no longer than it is willing to; at
// most one runs at a time.
class TReadinessCheck {
public:
    explicit TReadinessCheck(std::shared_ptr<Orm::IDBConnectionPool> pool) : FPool(std::move(pool)) {}
    // Waits for a check still running.
    ~TReadinessCheck();
    TReadinessCheck(const TReadinessCheck&) = delete;
    TReadinessCheck& operator=(const TReadinessCheck&) = delete;

    // Empty when the database answered within `limit`, else why not, in one short line.
    std::string Check(std::chrono::milliseconds limit);

private:
    struct TRun {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        std::string Failure;
    };
    static void Run(Orm::IDBConnectionPool& pool, TRun& run);

    const std::shared_ptr<Orm::IDBConnectionPool> FPool;
    std::shared_ptr<TRun> FRun;
    std::thread FThread;
};

// The admin listener's answers: GET /live, /ready and /metrics, about the container's REST
// listener, connection pool, request log and counters.
class TAdminServer {
public:
    // Takes the container's pool now, on the thread that starts the gateway.
    explicit TAdminServer(TServerContainer& container);

    // Listens at the settings' admin URL; Web::EAdminListenerError when it cannot.
    void Start();
    void Stop() { FListener.Stop(); }
    uint16_t Port() const { return FListener.Port(); }

    Web::TAdminListener::TAnswer Answer(std::string_view path);

private:
    Web::TAdminListener::TAnswer Live() const;
    Web::TAdminListener::TAnswer Ready();
    Web::TAdminListener::TAnswer Metrics() const;

    TServerContainer& FContainer;
    const std::shared_ptr<Orm::IDBConnectionPool> FPool;
    TReadinessCheck FReadiness;
    Web::TAdminListener FListener;
};

// The process's resident memory in bytes and its open descriptors, from /proc; -1 for what
// cannot be read.
int64_t ResidentBytes();
int64_t OpenDescriptors();

}  // namespace App
