/*
 * Keeps the answers to keyed requests in the REST_IDEMPOTENCY table, tracks in memory which keys
 * are still running, and deletes old answers on a thread of its own. Prepare looks the table up in
 * RDB$RELATIONS and creates it and its index when absent. Find and Insert open no transaction of
 * their own, while Purge opens one. A TClaim frees its key when destroyed. The purger wakes every
 * interval until its destructor sets the stop flag.
 */
#include "Rest.Server.Idempotency.h"

#include <cstdio>

#include "Orm.Commands.Performer.h"
#include "Rest.Exceptions.h"

namespace Rest {
namespace {

// As db/schema.sql creates them, for a database made before the table existed.
constexpr const char* kCreateTable =
    "CREATE TABLE REST_IDEMPOTENCY (\n"
    "    IDEMPOTENCY_KEY VARCHAR(255) CHARACTER SET ASCII NOT NULL PRIMARY KEY,\n"
    "    FINGERPRINT     VARCHAR(1000) NOT NULL,\n"
    "    STATUS_CODE     INTEGER NOT NULL,\n"
    "    CONTENT_TYPE    VARCHAR(100),\n"
    "    BODY            VARCHAR(8000),\n"
    "    CREATED_AT      TIMESTAMP NOT NULL\n"
    ")";
constexpr const char* kCreateIndex = "CREATE INDEX REST_IDEMPOTENCY_CREATED ON REST_IDEMPOTENCY (CREATED_AT)";

// Throws EDBConnectionGone when the connection yields no statement. Parameters are bound only when
// some are given.
std::shared_ptr<Orm::IDBStatement> Statement(Orm::IDBConnection& connection, std::string_view sql,
                                             const Orm::TDBParams& params = {}) {
    auto statement = connection.CreateStatement();
    if (statement == nullptr) throw Orm::EDBConnectionGone();
    statement->SetSQLCommand(sql);
    if (!params.empty()) statement->SetParams(params);
    return statement;
}

// A NULL column reads as an empty string, so a stored answer without a content type or body comes
// back with "".
std::string TextOf(const Base::TValue& value) { return value.IsEmpty() ? std::string() : value.As<std::string>(); }

}  // namespace

// True when the catalogue has a row for the table; the name is compared as the upper-case text
// shown.
bool TRestIdempotencyStore::TableExists(Orm::IDBConnection& connection) {
    return Statement(connection, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'REST_IDEMPOTENCY'")
        ->ExecuteQuery()
        ->Next();
}

void TRestIdempotencyStore::Prepare(Orm::IDBConnection& connection) {
    // Once the table is known to exist, later calls skip the catalogue query. The acquire load
    // pairs with the release store below.
    if (FPrepared.load(std::memory_order_acquire)) return;
    if (!TableExists(connection)) {
        try {
            // Each statement commits on its own, so the table is committed before the index on it
            // is created.
            Orm::RunInTransaction(connection, [&] { Statement(connection, kCreateTable)->Execute(); });
            Orm::RunInTransaction(connection, [&] { Statement(connection, kCreateIndex)->Execute(); });
            std::fprintf(stderr, "idempotency keys: created the table REST_IDEMPOTENCY.\n");
        } catch (const Base::Exception& e) {
            // Another gateway on the same database may have created it meanwhile.
            if (!TableExists(connection)) {
                // The database's own message goes to standard error; the client gets only the 503.
                std::fprintf(stderr, "idempotency keys: %s\n", e.Message().c_str());
                throw ERestHttpException(503,
                                         "The table REST_IDEMPOTENCY is missing and could not be created; run its "
                                         "statements from db/schema.sql on the database");
            }
        }
    }
    // Also reached when the catch found that another gateway had made the table. A throw skips
    // this line, so the next call checks again.
    FPrepared.store(true, std::memory_order_release);
}

std::optional<TRestStoredAnswer> TRestIdempotencyStore::Find(Orm::IDBConnection& connection, const std::string& key) {
    const auto rows =
        Statement(connection,
                  "SELECT FINGERPRINT, STATUS_CODE, CONTENT_TYPE, BODY FROM REST_IDEMPOTENCY WHERE IDEMPOTENCY_KEY = "
                  ":IDEMPOTENCY_KEY",
                  {Orm::TDBParam("IDEMPOTENCY_KEY", key, Orm::ftString)})
            ->ExecuteQuery();
    // No row means the key has not been used, i.e. the request is new.
    if (!rows->Next()) return std::nullopt;
    // Columns are read in SELECT order: fingerprint, status code, content type, body.
    return TRestStoredAnswer{TextOf(rows->GetFieldValue(0)), Base::ValueTo<int32_t>(rows->GetFieldValue(1)),
                             TextOf(rows->GetFieldValue(2)), TextOf(rows->GetFieldValue(3))};
}

void TRestIdempotencyStore::Insert(Orm::IDBConnection& connection, const std::string& key,
                                   const TRestStoredAnswer& answer) {
    // CREATED_AT comes from this process's clock, the same clock the purger measures its cutoff
    // against.
    Statement(
        connection,
        "INSERT INTO REST_IDEMPOTENCY (IDEMPOTENCY_KEY, FINGERPRINT, STATUS_CODE, CONTENT_TYPE, BODY, CREATED_AT) "
        "VALUES (:IDEMPOTENCY_KEY, :FINGERPRINT, :STATUS_CODE, :CONTENT_TYPE, :BODY, :CREATED_AT)",
        {Orm::TDBParam("IDEMPOTENCY_KEY", key, Orm::ftString),
         Orm::TDBParam("FINGERPRINT", answer.Fingerprint, Orm::ftString),
         Orm::TDBParam("STATUS_CODE", answer.StatusCode, Orm::ftInteger),
         Orm::TDBParam("CONTENT_TYPE", answer.ContentType, Orm::ftString),
         Orm::TDBParam("BODY", answer.Body, Orm::ftString),
         Orm::TDBParam("CREATED_AT", Base::TDateTime::Now(), Orm::ftDateTime)})
        ->Execute();
}

int64_t TRestIdempotencyStore::Purge(Orm::IDBConnection& connection, const Base::TDateTime& olderThan) {
    int64_t deleted = 0;
    // The delete runs in a transaction of its own; the count is returned once that has committed.
    Orm::RunInTransaction(connection, [&] {
        deleted = Statement(connection, "DELETE FROM REST_IDEMPOTENCY WHERE CREATED_AT < :OLDER_THAN",
                            {Orm::TDBParam("OLDER_THAN", olderThan, Orm::ftDateTime)})
                      ->Execute();
    });
    return deleted;
}

std::unique_ptr<TRestKeysInFlight::TClaim> TRestKeysInFlight::TryClaim(const std::string& key) {
    const std::lock_guard lock(FLock);
    // Insert fails for a key already held, so a second claim on it gets nullptr until the first
    // TClaim is destroyed.
    if (!FKeys.insert(key).second) return nullptr;
    return std::make_unique<TClaim>(*this, key);
}

// Called from TClaim's destructor, under the same lock as TryClaim.
void TRestKeysInFlight::Release(const std::string& key) {
    const std::lock_guard lock(FLock);
    FKeys.erase(key);
}

// FThread is the last member declared, so every field Run reads is initialised before the thread
// starts.
TRestIdempotencyPurger::TRestIdempotencyPurger(std::shared_ptr<Orm::IDBConnectionPool> pool,
                                               TRestIdempotencyStore& store, std::chrono::seconds lifetime,
                                               std::chrono::seconds interval)
    : FPool(std::move(pool)), FStore(store), FLifetime(lifetime), FInterval(interval), FThread([this] { Run(); }) {}

TRestIdempotencyPurger::~TRestIdempotencyPurger() {
    {
        const std::lock_guard lock(FLock);
        // The flag is set under the lock so that the wait in Run cannot miss it between checking
        // the predicate and sleeping.
        FStopping = true;
    }
    FWake.notify_all();
    // Waits for any purge in progress to finish before the members it uses are destroyed.
    FThread.join();
}

void TRestIdempotencyPurger::Run() {
    std::unique_lock lock(FLock);
    // wait_for returns true as soon as FStopping is set, which ends the loop. It returns false
    // after a full interval without a stop, which runs one purge. The first purge therefore comes
    // one interval after start.
    while (!FWake.wait_for(lock, FInterval, [this] { return FStopping; })) {
        // The lock is not held during the purge, so the destructor can set the flag meanwhile; the
        // stop takes effect after the purge returns.
        lock.unlock();
        PurgeOnce();
        lock.lock();
    }
}

void TRestIdempotencyPurger::PurgeOnce() {
    try {
        // The connection goes back to the pool at once: a request may need it.
        const std::shared_ptr<Orm::IDBConnection> connection = FPool->GetConnection();
        FStore.Prepare(*connection);
        // The lifetime is turned into days, the unit subtracted from Now().Value(); e.g. 172800
        // seconds gives 2.0.
        const double days = std::chrono::duration<double, std::ratio<86400>>(FLifetime).count();
        FStore.Purge(*connection, Base::TDateTime(Base::TDateTime::Now().Value() - days));
        // FFailing is touched only by this thread. After a run of failures, recovery is reported
        // once.
        if (FFailing) std::fprintf(stderr, "idempotency keys: purging works again.\n");
        FFailing = false;
    } catch (const std::exception& e) {
        // Only the first failure of a run is logged, so a database that stays down does not fill
        // standard error.
        if (!FFailing) std::fprintf(stderr, "idempotency keys: cannot purge old keys: %s\n", e.what());
        FFailing = true;
    }
}

}  // namespace Rest
