/*
 * Answers the admin listener's paths for liveness, readiness and metrics. Live checks only that
 * the REST dispatcher is active. Ready adds a database round trip through TReadinessCheck. Metrics
 * gathers pool counters, lost log lines, resident memory and open descriptors into Prometheus
 * text. Each readiness query runs on a new thread that shares a TRun with its caller, so a slow
 * database costs the caller no more than the limit while the thread finishes on its own.
 */
#include "uAdminServer.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Rest.ConnectionPool.h"
#include "uServerContainer.h"

namespace App {

namespace {

using TAnswer = Web::TAdminListener::TAnswer;

// How long the database gets to answer the readiness query.
constexpr auto kReadyLimit = std::chrono::seconds(1);
// A short reason, one line, whatever the database's text holds.
constexpr size_t kMaxReasonLength = 300;

// Every plain-text answer ends in a newline: Text(200, "live") gives the body "live\n".
TAnswer Text(int statusCode, std::string text) {
    return {statusCode, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

// Tabs and line breaks become spaces, and anything past 300 characters is cut, so a 400-character
// message becomes its first 300 characters plus "...", 303 in all.
std::string OneShortLine(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    if (text.size() > kMaxReasonLength) text = text.substr(0, kMaxReasonLength) + "...";
    return text;
}

}  // namespace

TReadinessCheck::~TReadinessCheck() {
    if (FThread.joinable()) FThread.join();
}

// Runs on the check's thread and writes only through run, which the caller also holds by shared
// pointer, so it stays valid after the caller has stopped waiting. An exception with an empty
// message still yields a non-empty failure, so an empty Failure means success.
void TReadinessCheck::Run(Orm::IDBConnectionPool& pool, TRun& run) {
    std::string failure;
    try {
        const auto connection = pool.GetConnection();
        const auto statement = Orm::NewStatement(*connection);
        statement->SetSQLCommand("SELECT 1 FROM RDB$DATABASE");
        if (!statement->ExecuteQuery()->Next()) failure = "the database returned no row";
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "the database query failed";
    }
    const std::lock_guard lock(run.Lock);
    run.Failure = std::move(failure);
    run.Finished = true;
    run.Done.notify_all();
}

std::string TReadinessCheck::Check(std::chrono::milliseconds limit) {
    // A check still running from an earlier call is neither waited for nor duplicated; this call
    // reports it instead, which keeps at most one query thread alive.
    if (FRun) {
        const std::lock_guard lock(FRun->Lock);
        if (!FRun->Finished) return "the database has not answered the previous check yet";
    }
    // Reached only when the previous run has finished, so this join returns promptly.
    if (FThread.joinable()) FThread.join();
    const auto run = std::make_shared<TRun>();
    FRun = run;
    // The lambda copies both shared pointers, keeping the pool and the run alive for the thread
    // after FRun moves on to a later run.
    FThread = std::thread([pool = FPool, run] { Run(*pool, *run); });
    std::unique_lock lock(run->Lock);
    // On timeout the thread keeps running, and the next Check finds it unfinished.
    if (!run->Done.wait_for(lock, limit, [&] { return run->Finished; })) {
        return "the database did not answer within " + std::to_string(limit.count()) + " ms";
    }
    return OneShortLine(run->Failure);
}

// Members are initialised in declaration order: FPool before FReadiness, which takes a copy of it,
// and FListener last, because its handler calls Answer, which uses the others.
TAdminServer::TAdminServer(TServerContainer& container)
    : FContainer(container),
      FPool(container.RestPoolApi().GetPoolInterface()),
      FReadiness(FPool),
      FListener(Web::ParseAdminUrl(container.Settings().AdminUrl),
                [this](std::string_view path) { return Answer(path); }) {}

void TAdminServer::Start() { FListener.Start(); }

TAnswer TAdminServer::Answer(std::string_view path) {
    if (path == "/live") return Live();
    if (path == "/ready") return Ready();
    if (path == "/metrics") return Metrics();
    return Text(404, "Not found: the admin listener answers /live, /ready and /metrics.");
}

TAnswer TAdminServer::Live() const {
    if (!FContainer.WebHttpSysDispatcher().Active()) return Text(503, "not serving: the REST listener is stopped");
    return Text(200, "live");
}

TAnswer TAdminServer::Ready() {
    if (!FContainer.WebHttpSysDispatcher().Active()) return Text(503, "not ready: the REST listener is stopped");
    const std::string failure = FReadiness.Check(kReadyLimit);
    if (!failure.empty()) return Text(503, "not ready: " + failure);
    return Text(200, "ready");
}

TAnswer TAdminServer::Metrics() const {
    Web::TMetricsGauges gauges;
    // Pool counters are known only for the REST pool class; any other pool leaves those gauges as
    // TMetricsGauges initialises them.
    if (const auto* pool = dynamic_cast<Rest::TDBConnectionPool*>(FPool.get())) {
        const Rest::TPoolStats stats = pool->ObjectPool().Stats();
        gauges.PoolSize = static_cast<int64_t>(stats.Size);
        gauges.PoolInUse = static_cast<int64_t>(stats.InUse);
        gauges.PoolWaiting = static_cast<int64_t>(stats.Waiting);
    }
    gauges.LogLinesLost = FContainer.LostLogLines();
    gauges.ResidentBytes = ResidentBytes();
    gauges.OpenDescriptors = OpenDescriptors();
    return {200, "text/plain; version=0.0.4; charset=utf-8", FContainer.Metrics().PrometheusText(gauges)};
}

int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    if (!(statm >> size >> resident)) return -1;
    // statm counts pages: 1000 resident pages of 4096 bytes give 4096000.
    return resident * sysconf(_SC_PAGESIZE);
}

int64_t OpenDescriptors() {
    std::error_code error;
    int64_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    // The iterator's own descriptor is one of those counted.
    return error ? -1 : count - 1;
}

}  // namespace App
