#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "Web.HttpServer.Request.h"

namespace Web {

// What a request asked for, as far as the server got in telling: a request refused before
// it reached a resource (a path that names nothing, missing credentials, a path outside
// every module) stays Refused.
enum class TResourceKind : uint8_t { Refused, ServiceDocument, Model, Operation, EntitySet, Page };
inline constexpr size_t kResourceKindCount = 6;

// Why a request's database work failed.
enum class TDatabaseErrorKind : uint8_t { LockTimeout, ConnectionLost, PoolTimeout, Other };
inline constexpr size_t kDatabaseErrorKindCount = 4;

// What the metrics text shows beside the counters, read when it is asked for.
struct TMetricsGauges {
    int64_t PoolSize = 0;
    int64_t PoolInUse = 0;
    int64_t PoolWaiting = 0;
    uint64_t LogLinesLost = 0;
    int64_t ResidentBytes = 0;
    int64_t OpenDescriptors = 0;
};

// The server's counters. Counting is a few relaxed atomic increments and never fails or
// blocks, so it cannot change an answer; the text is put together only when asked for.
class TServerMetrics {
public:
    // Upper bounds of the latency histogram's buckets, in seconds; +Inf follows.
    static constexpr std::array<double, 14> kLatencyBounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                              0.1,    0.25,  0.5,    1,     2.5,  5,     10};

    void CountRequest(THttpMethod method, int statusCode, TResourceKind kind,
                      std::chrono::nanoseconds elapsed) noexcept;
    void CountDatabaseError(TDatabaseErrorKind kind) noexcept { Add(FDatabaseErrors[static_cast<size_t>(kind)]); }
    void CountOperationCompleted() noexcept { Add(FOperationsCompleted); }
    void CountReplay() noexcept { Add(FReplays); }

    // The Prometheus text exposition format (version 0.0.4) of every counter and `gauges`.
    std::string PrometheusText(const TMetricsGauges& gauges) const;

private:
    // The status codes this server answers with, each counted on its own; any other
    // code is counted under the last slot.
    static constexpr std::array<int, 24> kStatusCodes = {200, 201, 204, 206, 304, 400, 401, 403, 404, 405, 406, 409,
                                                         411, 412, 413, 415, 416, 422, 431, 500, 501, 503, 505, 0};
    static constexpr size_t kMethodCount = 8;
    static size_t StatusSlot(int statusCode) noexcept;
    static void Add(std::atomic<uint64_t>& counter, uint64_t amount = 1) noexcept {
        counter.fetch_add(amount, std::memory_order_relaxed);
    }

    // The per-request counters, kept once per shard: each thread counts in the shard it was
    // given, so that workers on different cores do not fight over the same cache lines. The
    // text adds the shards up.
    struct alignas(64) TShard {
        std::array<std::atomic<uint64_t>, kMethodCount * kResourceKindCount * kStatusCodes.size()> Requests{};
        std::array<std::atomic<uint64_t>, kLatencyBounds.size() + 1> LatencyBuckets{};
        std::atomic<uint64_t> LatencyNanoseconds{0};
    };
    static constexpr size_t kShardCount = 8;
    static TShard& ShardOf(std::array<TShard, kShardCount>& shards) noexcept;
    uint64_t RequestCount(size_t slot) const;
    uint64_t LatencyBucket(size_t bucket) const;

    void WriteRequests(std::string& text) const;
    void WriteLatency(std::string& text) const;
    void WriteDatabaseErrors(std::string& text) const;

    std::array<TShard, kShardCount> FShards{};
    std::array<std::atomic<uint64_t>, kDatabaseErrorKindCount> FDatabaseErrors{};
    std::atomic<uint64_t> FOperationsCompleted{0};
    std::atomic<uint64_t> FReplays{0};
};

// The metering of the request running on this thread: the dispatcher opens one around each
// request it dispatches, and what handles the request says through Current() what it
// turned out to be.
class TRequestMeter {
public:
    TRequestMeter(TServerMetrics& metrics, THttpMethod method) noexcept;
    // Counts the request with the response's final status.
    void Finish(int statusCode) noexcept;
    ~TRequestMeter();
    TRequestMeter(const TRequestMeter&) = delete;
    TRequestMeter& operator=(const TRequestMeter&) = delete;

    // The meter of the request on this thread; null when none is metered.
    static TRequestMeter* Current() noexcept;

    TResourceKind Kind() const noexcept { return FKind; }
    void SetKind(TResourceKind kind) noexcept { FKind = kind; }
    TServerMetrics& Metrics() const noexcept { return FMetrics; }

private:
    TServerMetrics& FMetrics;
    const THttpMethod FMethod;
    const std::chrono::steady_clock::time_point FStart;
    TResourceKind FKind = TResourceKind::Refused;
    TRequestMeter* const FOuter;
};

// Short forms for what handles a request: each does nothing when the request is not metered.
void MarkResourceKind(TResourceKind kind) noexcept;
void CountDatabaseError(TDatabaseErrorKind kind) noexcept;
// Counts only for a request marked as an Operation: the API description and its page are
// operations too, but book nothing.
void CountOperationCompleted() noexcept;
void CountReplay() noexcept;

}  // namespace Web
