// The correction's database work - read the transaction by its identifier, draw a new
// identifier from the generator, insert the reversal, commit - done by many threads, each
// on its own connection, (a) through the ORM's connection interfaces, (b) directly on
// Firebird's OO API with prepared statements and (c) through the object manager, as the
// correction service does it (criteria, list, save); and (d) as (c), but each correction
// takes its connection from a pool of 20 that all threads share and hands it back, as a
// request does. All run in the same process, interleaved in rounds, so that the disk and
// the machine's other load weigh on all alike. A round runs each side for the same time,
// back to back; the ratio reported is the median of the rounds' ratios, which a burst of
// load from other programs in one round cannot move.
//
// Usage: bench_db DATABASE ROWS SECONDS_PER_SIDE ROUNDS [ours|raw|orm|pool [THREADS]]
// Prints the totals per side, then `ratio_1=<ours/raw> ratio_20=<ours/raw>`,
// `ratio_orm_1=<orm/raw> ratio_orm_20=<orm/raw>` and last
// `ratio_pool_1=<pool/raw> ratio_pool_20=<pool/raw>`. With a side named, only that side runs,
// for SECONDS_PER_SIDE * ROUNDS, with THREADS threads (one by default, for a profiler to
// watch it), and its line ends in `p99_ms=<99th percentile of one correction's time>` and
// `booked=<rows written>`: every reversal inserted,
// including those made outside the measured time, so that a caller can check the count
// against the table.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DbBenchSupport.h"
#include "EntitiesUnit.h"
#include "FbEnvironment.h"
#include "Orm.Comp.Connection.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Drivers.FbClient.h"
#include "Orm.Engine.ObjectManager.h"
#include "Rest.ConnectionPool.h"

namespace {

using Base::TValue;
using Orm::TFieldType;

const char* const SelectSql =
    "SELECT A.ID, A.PRICE_VAL, A.DATE_TRX, A.EMAIL, A.DESCRIPTION, A.CHANNEL, A.ID_TRX_CORRECTION\r\n"
    "FROM TRX_DEP A\r\nWHERE A.ID = :p_0";
const char* const GeneratorSql = "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE";
const char* const InsertSql =
    "INSERT INTO TRX_DEP (\r\n  ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, ID_TRX_CORRECTION)\r\n"
    "VALUES (\r\n  :p_0, :p_1, :p_2, :p_3, :p_4, :p_5, :p_6)";

// One worker's way of doing the correction for a given identifier.
class TWorker {
public:
    virtual ~TWorker() = default;
    // True when a reversal was booked; false when no transaction has that identifier.
    virtual bool Correct(int32_t id) = 0;
};

std::shared_ptr<Orm::IDBConnection> OpenConnection(const std::string& database) {
    auto connection = std::make_shared<Orm::TFbClientConnectionAdapter>(
        std::make_shared<Platform::TFbConnection>(
            Platform::TFbConnection::TParams{{"User_Name", "SYSDBA"}, {"DriverID", "FB"}, {"Database", database}}),
        true, "Firebird");
    connection->Connect();
    return connection;
}

// (a) Through the interfaces, as the object manager drives them.
class TOursWorker : public TWorker {
public:
    explicit TOursWorker(const std::string& database) : FConnection(OpenConnection(database)) {}

    bool Correct(int32_t id) override {
        std::vector<TValue> row;
        row.reserve(7);
        {
            const auto statement = FConnection->CreateStatement();
            statement->SetSQLCommand(SelectSql);
            Orm::TDBParams params;
            params.emplace_back("p_0", id, Orm::ftInteger);
            statement->SetParams(params);
            const auto rows = statement->ExecuteQuery();
            while (rows->Next()) {
                for (size_t i = 0; i < 7; ++i) row.push_back(rows->GetFieldValue(i));
            }
        }
        if (row.empty()) return false;
        const auto transaction = FConnection->BeginTransaction();
        TValue newId;
        {
            // As the identifier generator does: its statement is gone before the commit.
            const auto generator = FConnection->CreateStatement();
            generator->SetSQLCommand(GeneratorSql);
            const auto ids = generator->ExecuteQuery();
            ids->Next();
            newId = static_cast<int32_t>(ids->GetFieldValue(size_t{0}).As<int64_t>());
        }
        const auto insert = FConnection->CreateStatement();
        insert->SetSQLCommand(InsertSql);
        // Built as the SQL generator builds its lists, one parameter at a time.
        Orm::TDBParams params;
        params.reserve(7);
        params.emplace_back("p_0", newId, Orm::ftInteger);
        params.emplace_back("p_1", -row[1].As<double>(), Orm::ftFloat);
        params.emplace_back("p_2", Base::TDateTime::Now(), Orm::ftDateTime);
        params.emplace_back("p_3", std::move(row[3]), Orm::ftString);
        params.emplace_back("p_4", std::move(row[4]), Orm::ftString);
        params.emplace_back("p_5", std::move(row[5]), Orm::ftString);
        params.emplace_back("p_6", id, Orm::ftInteger);
        insert->SetParams(params);
        insert->Execute();
        transaction->Commit();
        return true;
    }

private:
    std::shared_ptr<Orm::IDBConnection> FConnection;
};

// Through a new object manager, as the correction service does it.
bool CorrectWithManager(std::shared_ptr<Orm::IDBConnection> connection, int32_t id) {
    using App::TTRX_DEP;
    Orm::TObjectManager manager(std::move(connection));
    auto criteria = manager.Find<TTRX_DEP>();
    criteria->Where(Orm::Linq["ID"] == id);
    const std::vector<TTRX_DEP*> list = criteria->List<TTRX_DEP>();
    if (list.empty()) return false;
    const TTRX_DEP& row = *list.front();
    auto reversal = std::make_unique<TTRX_DEP>();
    reversal->SetPRICE_VAL(-row.PRICE_VAL());
    reversal->SetDATE_TRX(Base::TDateTime::Now());
    reversal->SetEMAIL(row.EMAIL());
    reversal->SetDESCRIPTION(row.DESCRIPTION());
    reversal->SetCHANNEL(row.CHANNEL());
    reversal->SetID_TRX_CORRECTION(row.ID());
    manager.Save(std::move(reversal));
    return true;
}

// (c) Through a new object manager per correction, on the worker's own connection.
class TOrmWorker : public TWorker {
public:
    explicit TOrmWorker(const std::string& database) : FConnection(OpenConnection(database)) {}

    bool Correct(int32_t id) override { return CorrectWithManager(FConnection, id); }

private:
    std::shared_ptr<Orm::IDBConnection> FConnection;
};

// (d) As (c), on a connection taken from the shared pool for each correction.
class TPoolWorker : public TWorker {
public:
    explicit TPoolWorker(std::shared_ptr<Orm::IDBConnectionPool> pool) : FPool(std::move(pool)) {}

    bool Correct(int32_t id) override { return CorrectWithManager(FPool->GetConnection(), id); }

private:
    std::shared_ptr<Orm::IDBConnectionPool> FPool;
};

// The pool as the server container composes it: the ORM connection component over a
// configured Firebird connection, which each pooled connection copies.
std::shared_ptr<Orm::IDBConnectionPool> OpenPool(const std::shared_ptr<Platform::TFbConnection>& fbApi) {
    auto orm = std::make_shared<Orm::TOrmConnection>();
    orm->SetAdapterName("FbClient");
    orm->SetSQLDialect("Firebird");
    orm->SetAdaptedConnection(fbApi);
    return std::make_shared<Rest::TDBConnectionPool>(20, orm->CreateConnectionFactory());
}

// (b) Directly on the OO API: statements prepared once, message buffers laid out by the
// statements' own metadata, no conversions beyond copying the row's values across.
class TRawWorker : public TWorker {
public:
    explicit TRawWorker(const std::string& database)
        : FMaster(Firebird::fb_get_master_interface()), FStatus(FMaster->getStatus()) {
        FAttachment = DbBench::AttachRaw(FMaster, FStatus, database);
        Firebird::ITransaction* transaction = Begin();
        FSelect.Prepare(FStatus, FAttachment, transaction,
                        "SELECT ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, "
                        "CHANNEL, ID_TRX_CORRECTION FROM TRX_DEP WHERE ID = ?");
        FGenerator.Prepare(FStatus, FAttachment, transaction, GeneratorSql);
        FInsert.Prepare(FStatus, FAttachment, transaction,
                        "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL, DESCRIPTION, CHANNEL, "
                        "ID_TRX_CORRECTION) VALUES (?, ?, ?, ?, ?, ?, ?)");
        transaction->commit(&FStatus);
    }

    ~TRawWorker() override {
        FSelect.Release();
        FGenerator.Release();
        FInsert.Release();
        FAttachment->detach(&FStatus);
        FStatus.dispose();
    }

    bool Correct(int32_t id) override {
        Firebird::ITransaction* transaction = Begin();
        FSelect.Set<int32_t>(0, id);
        bool found = false;
        Firebird::IResultSet* cursor = FSelect.Open(FStatus, transaction);
        while (cursor->fetchNext(&FStatus, FSelect.Out.data()) == Firebird::IStatus::RESULT_OK) found = true;
        cursor->close(&FStatus);
        transaction->commit(&FStatus);
        if (!found) return false;

        transaction = Begin();
        cursor = FGenerator.Open(FStatus, transaction);
        cursor->fetchNext(&FStatus, FGenerator.Out.data());
        cursor->close(&FStatus);
        FInsert.Set<int32_t>(0, static_cast<int32_t>(FGenerator.Get<int64_t>(0)));
        FInsert.Set<double>(1, -FSelect.Get<double>(1));
        int32_t date = 0;
        uint32_t time = 0;
        Base::TDateTime::Now().ToFirebird(date, time);
        FInsert.Set(2, ISC_TIMESTAMP{date, time});
        for (unsigned column = 3; column <= 5; ++column) FInsert.CopyText(column, FSelect, column);
        FInsert.Set<int32_t>(6, id);
        FInsert.Statement->execute(&FStatus, transaction, FInsert.InMeta, FInsert.In.data(), nullptr, nullptr);
        transaction->commit(&FStatus);
        return true;
    }

private:
    Firebird::ITransaction* Begin() { return DbBench::BeginRaw(FStatus, FAttachment); }

    Firebird::IMaster* FMaster;
    Firebird::ThrowStatusWrapper FStatus;
    Firebird::IAttachment* FAttachment = nullptr;
    DbBench::TRawStatement FSelect, FGenerator, FInsert;
};

using TWorkerFactory = std::function<std::unique_ptr<TWorker>()>;

struct TMeasure {
    uint64_t Operations = 0;  // booked within the measured time
    uint64_t Booked = 0;      // every reversal inserted, warm-up and the last one after the time included
    double Seconds = 0;
    double CpuSeconds = 0;  // of the whole process, engine threads included
    double P99Millis = 0;   // of the corrections within the measured time
    double PerSecond() const { return Seconds > 0 ? Operations / Seconds : 0; }
    double CpuMicrosPerOperation() const { return Operations ? CpuSeconds * 1e6 / Operations : 0; }
};

// `threads` workers, each on its own connection, correct random rows for `seconds`. Only
// corrections booked within that time count; connecting, preparing and disconnecting
// happen outside it.
TMeasure Measure(const TWorkerFactory& create, int threads, int rows, double seconds) {
    std::atomic<bool> stop = false;
    std::atomic<uint64_t> operations = 0;
    std::atomic<uint64_t> booked = 0;
    std::latch ready(threads + 1);
    std::latch finished(threads + 1);
    std::vector<std::vector<float>> latencies(threads);  // milliseconds, each thread its own
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const auto worker = create();
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1);
            std::uniform_int_distribution<int32_t> pick(1, rows);
            uint64_t all = worker->Correct(pick(random));  // prepares the statements
            ready.arrive_and_wait();
            uint64_t done = 0;
            for (;;) {
                const auto begun = std::chrono::steady_clock::now();
                const bool written = worker->Correct(pick(random));
                all += written;
                if (stop.load(std::memory_order_relaxed)) break;
                done += written;
                latencies[t].push_back(
                    std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - begun).count());
            }
            operations += done;
            booked += all;
            finished.arrive_and_wait();  // no disconnect while others still count
        });
    }
    ready.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = DbBench::ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cpu = DbBench::ProcessCpuSeconds() - cpuStart;
    finished.arrive_and_wait();
    for (std::thread& worker : workers) worker.join();
    std::vector<float> all;
    for (const auto& one : latencies) all.insert(all.end(), one.begin(), one.end());
    float p99 = 0;
    if (!all.empty()) {
        const auto at = all.begin() + static_cast<std::ptrdiff_t>((all.size() - 1) * 99 / 100);
        std::nth_element(all.begin(), at, all.end());
        p99 = *at;
    }
    return {operations.load(), booked.load(), elapsed.count(), cpu, p99};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: bench_db DATABASE ROWS SECONDS_PER_SIDE ROUNDS [ours|raw|orm [THREADS]]\n");
        return 2;
    }
    Platform::FbUseProjectConfig();
    const std::string database = argv[1];
    const int rows = std::stoi(argv[2]);
    const double seconds = std::stod(argv[3]);
    const int rounds = std::stoi(argv[4]);
    const TWorkerFactory ours = [&] { return std::make_unique<TOursWorker>(database); };
    const TWorkerFactory raw = [&] { return std::make_unique<TRawWorker>(database); };
    const TWorkerFactory orm = [&] { return std::make_unique<TOrmWorker>(database); };
    // One pool for the whole run: its connections stay open between rounds, as a server's do.
    const auto fbApi = std::make_shared<Platform::TFbConnection>(
        Platform::TFbConnection::TParams{{"User_Name", "SYSDBA"}, {"DriverID", "FB"}, {"Database", database}});
    const auto pool = OpenPool(fbApi);
    const TWorkerFactory pooled = [&] { return std::make_unique<TPoolWorker>(pool); };
    const TWorkerFactory* const sides[] = {&ours, &raw, &orm, &pooled};
    const char* const sideNames[] = {"ours", "raw", "orm", "pool"};
    constexpr int Sides = 4;

    if (argc >= 6) {
        const std::string side = argv[5];
        const int threads = argc == 7 ? std::stoi(argv[6]) : 1;
        const TMeasure m = Measure(side == "raw"    ? raw
                                   : side == "orm"  ? orm
                                   : side == "pool" ? pooled
                                                    : ours,
                                   threads, rows, seconds * rounds);
        std::printf(
            "threads=%d side=%s corrections=%llu seconds=%.2f per_second=%.1f cpu_us_per_correction=%.1f "
            "p99_ms=%.2f booked=%llu\n",
            threads, argv[5], static_cast<unsigned long long>(m.Operations), m.Seconds, m.PerSecond(),
            m.CpuMicrosPerOperation(), m.P99Millis, static_cast<unsigned long long>(m.Booked));
        return 0;
    }

    std::string ratioLines[Sides];  // by side; none for the raw side itself
    const char* const ratioNames[] = {"ratio", "", "ratio_orm", "ratio_pool"};
    const int compared[] = {0, 2, 3};
    for (const int threads : {1, 20}) {
        TMeasure sum[Sides];
        std::vector<double> roundRatios[Sides];
        for (int round = 0; round < rounds; ++round) {
            // Rotate which side goes first so that drift over time weighs on all alike.
            TMeasure one[Sides];
            for (int step = 0; step < Sides; ++step) {
                const int side = (round + step) % Sides;
                one[side] = Measure(*sides[side], threads, rows, seconds);
                sum[side].Operations += one[side].Operations;
                sum[side].Seconds += one[side].Seconds;
                sum[side].CpuSeconds += one[side].CpuSeconds;
            }
            for (const int side : compared) roundRatios[side].push_back(one[side].PerSecond() / one[1].PerSecond());
        }
        for (int side = 0; side < Sides; ++side) {
            std::printf("threads=%d side=%s corrections=%llu seconds=%.2f per_second=%.1f cpu_us_per_correction=%.1f\n",
                        threads, sideNames[side], static_cast<unsigned long long>(sum[side].Operations),
                        sum[side].Seconds, sum[side].PerSecond(), sum[side].CpuMicrosPerOperation());
        }
        for (const int side : compared) {
            const auto [low, high] = std::minmax_element(roundRatios[side].begin(), roundRatios[side].end());
            std::printf("threads=%d side=%s round_ratios=%.3f..%.3f median=%.3f cpu_per_correction_raw/%s=%.3f\n",
                        threads, sideNames[side], *low, *high, DbBench::Median(roundRatios[side]), sideNames[side],
                        sum[1].CpuMicrosPerOperation() / sum[side].CpuMicrosPerOperation());
        }
        for (const int side : compared) {
            char ratio[64];
            std::snprintf(ratio, sizeof ratio, "%s%s_%d=%.3f", ratioLines[side].empty() ? "" : " ", ratioNames[side],
                          threads, DbBench::Median(roundRatios[side]));
            ratioLines[side] += ratio;
        }
        std::fflush(stdout);
    }
    for (const int side : compared) std::printf("%s\n", ratioLines[side].c_str());
    return 0;
}
