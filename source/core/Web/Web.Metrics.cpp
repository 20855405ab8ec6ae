/*
 * Counts answered requests by method, resource kind and status, along with a latency histogram,
 * database errors, completed operations and replays, and renders them with the caller's gauges as
 * Prometheus text. Per-request counters live in shards of atomics, and each thread writes to one
 * shard, so worker threads seldom contend for the same counter. A TRequestMeter brackets one
 * request on its thread and is found through a thread-local pointer. That lets code deep in the
 * call mark the resource kind or count events without holding the meter, and Finish records the
 * request.
 */
#include "Web.Metrics.h"

#include <algorithm>
#include <cstdio>

namespace Web {

namespace {

// In the order of THttpMethod.
constexpr const char* kMethodNames[] = {"other", "GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"};
// In the order of TResourceKind.
constexpr const char* kKindNames[] = {"refused", "service_document", "model", "operation", "entity_set", "page"};
// In the order of TDatabaseErrorKind.
constexpr const char* kDatabaseErrorNames[] = {"lock_timeout", "connection_lost", "pool_timeout", "other"};

// This is the innermost live meter on this thread; the meters nested on it are chained through
// FOuter.
thread_local TRequestMeter* tCurrent = nullptr;

// Threads take the shards in turn as they first count.
std::atomic<size_t> gNextShard{0};
// Each thread draws a number once and keeps it. ShardOf takes it modulo kShardCount, so threads
// beyond that count share shards, which only adds contention because every counter is atomic.
thread_local const size_t tShard = gNextShard.fetch_add(1, std::memory_order_relaxed);

void Header(std::string& text, const char* name, const char* type, const char* help) {
    text.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// This writes name{labels} value, or name value when there are no labels.
void Sample(std::string& text, const char* name, const std::string& labels, const std::string& value) {
    text.append(name);
    if (!labels.empty()) text.append("{").append(labels).append("}");
    text.append(" ").append(value).append("\n");
}

std::string Number(double value) {
    char buffer[32];
    // Up to nine significant digits are kept, so 0.25 prints as "0.25" and 1.5 as "1.5".
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

}  // namespace

size_t TServerMetrics::StatusSlot(int statusCode) noexcept {
    // The search stops before the last entry, so any code not found earlier returns the last
    // index, and all such codes share that final slot.
    const auto* at = std::find(kStatusCodes.begin(), kStatusCodes.end() - 1, statusCode);
    return static_cast<size_t>(at - kStatusCodes.begin());
}

TServerMetrics::TShard& TServerMetrics::ShardOf(std::array<TShard, kShardCount>& shards) noexcept {
    return shards[tShard % kShardCount];
}

// Shards are summed with relaxed loads, so the total is a snapshot and need not be consistent
// across shards.
uint64_t TServerMetrics::RequestCount(size_t slot) const {
    uint64_t count = 0;
    for (const TShard& shard : FShards) count += shard.Requests[slot].load(std::memory_order_relaxed);
    return count;
}

uint64_t TServerMetrics::LatencyBucket(size_t bucket) const {
    uint64_t count = 0;
    for (const TShard& shard : FShards) count += shard.LatencyBuckets[bucket].load(std::memory_order_relaxed);
    return count;
}

void TServerMetrics::CountRequest(THttpMethod method, int statusCode, TResourceKind kind,
                                  std::chrono::nanoseconds elapsed) noexcept {
    TShard& shard = ShardOf(FShards);
    // Method, kind and status slot are flattened row by row. With, say, 6 kinds and 10 status
    // slots, method 2, kind 3 and status slot 1 land at (2*6+3)*10+1 = 151.
    const size_t slot =
        (static_cast<size_t>(method) * kResourceKindCount + static_cast<size_t>(kind)) * kStatusCodes.size() +
        StatusSlot(statusCode);
    Add(shard.Requests[slot]);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // lower_bound finds the first bound at or above the duration, so a duration equal to a bound
    // counts in that bucket. Anything above every bound gets index kLatencyBounds.size(), the +Inf
    // bucket.
    const auto bucket =
        std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), seconds) - kLatencyBounds.begin();
    Add(shard.LatencyBuckets[static_cast<size_t>(bucket)]);
    // A negative duration adds 0 to the sum instead of wrapping around as an unsigned number.
    Add(shard.LatencyNanoseconds, static_cast<uint64_t>(std::max<int64_t>(elapsed.count(), 0)));
}

void TServerMetrics::WriteRequests(std::string& text) const {
    Header(text, "quellmark_http_requests_total", "counter",
           "Requests answered by the REST listener, by method, status and the kind of resource asked for.");
    for (size_t method = 0; method < kMethodCount; ++method) {
        for (size_t kind = 0; kind < kResourceKindCount; ++kind) {
            for (size_t status = 0; status < kStatusCodes.size(); ++status) {
                const uint64_t count =
                    RequestCount((method * kResourceKindCount + kind) * kStatusCodes.size() + status);
                // Combinations that never occurred are left out rather than written as zero.
                if (count == 0) continue;
                const std::string code = kStatusCodes[status] == 0 ? "other" : std::to_string(kStatusCodes[status]);
                Sample(text, "quellmark_http_requests_total",
                       std::string("method=\"") + kMethodNames[method] + "\",status=\"" + code + "\",kind=\"" +
                           kKindNames[kind] + "\"",
                       std::to_string(count));
            }
        }
    }
}

// Bucket counts are cumulative, as the histogram format requires. The +Inf bucket is written last,
// and its total becomes _count.
void TServerMetrics::WriteLatency(std::string& text) const {
    const char* const name = "quellmark_http_request_duration_seconds";
    Header(text, name, "histogram", "Time from taking a request to having answered it.");
    uint64_t cumulative = 0;
    uint64_t nanoseconds = 0;
    // The sum is read separately from the buckets, so under load it may come from a slightly
    // different moment than the counts.
    for (const TShard& shard : FShards) nanoseconds += shard.LatencyNanoseconds.load(std::memory_order_relaxed);
    for (size_t bucket = 0; bucket <= kLatencyBounds.size(); ++bucket) {
        cumulative += LatencyBucket(bucket);
        const std::string bound = bucket < kLatencyBounds.size() ? Number(kLatencyBounds[bucket]) : "+Inf";
        Sample(text, "quellmark_http_request_duration_seconds_bucket", "le=\"" + bound + "\"",
               std::to_string(cumulative));
    }
    // Nanoseconds become seconds here: 1500000000 ns is written as "1.5".
    Sample(text, "quellmark_http_request_duration_seconds_sum", "", Number(static_cast<double>(nanoseconds) / 1e9));
    Sample(text, "quellmark_http_request_duration_seconds_count", "", std::to_string(cumulative));
}

void TServerMetrics::WriteDatabaseErrors(std::string& text) const {
    Header(text, "quellmark_database_errors_total", "counter", "Requests whose database work failed, by cause.");
    // Unlike the request counts, every cause is written here, even when its count is zero.
    for (size_t kind = 0; kind < kDatabaseErrorKindCount; ++kind) {
        Sample(text, "quellmark_database_errors_total", std::string("kind=\"") + kDatabaseErrorNames[kind] + "\"",
               std::to_string(FDatabaseErrors[kind].load(std::memory_order_relaxed)));
    }
}

std::string TServerMetrics::PrometheusText(const TMetricsGauges& gauges) const {
    std::string text;
    WriteRequests(text);
    WriteLatency(text);
    // This writes a family that has one unlabeled sample, a counter of this object or a gauge
    // passed in by the caller.
    const auto single = [&text](const char* name, const char* type, const char* help, const std::string& value) {
        Header(text, name, type, help);
        Sample(text, name, "", value);
    };
    single("quellmark_pool_connections", "gauge", "Database connections the pool may hold.",
           std::to_string(gauges.PoolSize));
    single("quellmark_pool_connections_in_use", "gauge", "Pooled database connections handed out now.",
           std::to_string(gauges.PoolInUse));
    single("quellmark_pool_requests_waiting", "gauge", "Requests waiting for a pooled database connection now.",
           std::to_string(gauges.PoolWaiting));
    WriteDatabaseErrors(text);
    single("quellmark_corrections_booked_total", "counter",
           "Service operations (corrections) that completed and were committed.",
           std::to_string(FOperationsCompleted.load(std::memory_order_relaxed)));
    single("quellmark_idempotent_replays_total", "counter",
           "Requests answered with the kept answer of their Idempotency-Key, booking nothing.",
           std::to_string(FReplays.load(std::memory_order_relaxed)));
    single("quellmark_log_lines_lost_total", "counter", "Request log lines that could not be written.",
           std::to_string(gauges.LogLinesLost));
    single("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
           std::to_string(gauges.ResidentBytes));
    single("process_open_fds", "gauge", "Number of open file descriptors.", std::to_string(gauges.OpenDescriptors));
    return text;
}

// The new meter becomes the thread's current one, and the one it replaces is kept in FOuter.
TRequestMeter::TRequestMeter(TServerMetrics& metrics, THttpMethod method) noexcept
    : FMetrics(metrics), FMethod(method), FStart(std::chrono::steady_clock::now()), FOuter(tCurrent) {
    tCurrent = this;
}

// Restoring FOuter assumes meters on one thread end in the reverse order of their creation, as
// stack objects do.
TRequestMeter::~TRequestMeter() { tCurrent = FOuter; }

void TRequestMeter::Finish(int statusCode) noexcept {
    // The kind is whatever SetKind last set, and each call counts one request.
    FMetrics.CountRequest(FMethod, statusCode, FKind, std::chrono::steady_clock::now() - FStart);
}

TRequestMeter* TRequestMeter::Current() noexcept { return tCurrent; }

void MarkResourceKind(TResourceKind kind) noexcept {
    // Without a meter on this thread, the mark is dropped.
    if (TRequestMeter* meter = TRequestMeter::Current()) meter->SetKind(kind);
}

void CountDatabaseError(TDatabaseErrorKind kind) noexcept {
    if (TRequestMeter* meter = TRequestMeter::Current()) meter->Metrics().CountDatabaseError(kind);
}

void CountOperationCompleted() noexcept {
    TRequestMeter* meter = TRequestMeter::Current();
    // A completed operation counts only when the current request was marked as an operation.
    if (meter != nullptr && meter->Kind() == TResourceKind::Operation) meter->Metrics().CountOperationCompleted();
}

void CountReplay() noexcept {
    if (TRequestMeter* meter = TRequestMeter::Current()) meter->Metrics().CountReplay();
}

}  // namespace Web
