#pragma once

// Retries that book once. A service operation called with the header "Idempotency-Key"
// stores its answer under the key, in the same database transaction as its effect; a
// repeat of the request gets that answer again instead of a second effect.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "Base.DateTime.h"
#include "Orm.Drivers.Interfaces.h"

namespace Rest {

// An answer as it went out, kept to be sent again for a repeat of its request.
struct TRestStoredAnswer {
    // What the request asked for: the operation and its bound arguments.
    std::string Fingerprint;
    int StatusCode = 0;
    std::string ContentType;
    std::string Body;
};

// The table of kept answers, "REST_IDEMPOTENCY" (db/schema.sql).
class TRestIdempotencyStore {
public:
    static constexpr size_t kMaxKeyLength = 255;
    static constexpr size_t kMaxFingerprintLength = 1000;
    static constexpr size_t kMaxBodyLength = 8000;

    // Creates the table in a database made before it existed; asked once per store.
    // ERestHttpException 503 naming the script when it cannot.
    void Prepare(Orm::IDBConnection& connection);
    std::optional<TRestStoredAnswer> Find(Orm::IDBConnection& connection, const std::string& key);
    // In the caller's transaction, so the answer commits with the effect or not at all.
    void Insert(Orm::IDBConnection& connection, const std::string& key, const TRestStoredAnswer& answer);
    // Deletes the answers stored before `olderThan`; the number deleted.
    int64_t Purge(Orm::IDBConnection& connection, const Base::TDateTime& olderThan);

private:
    bool TableExists(Orm::IDBConnection& connection);

    // No lock is held across the database calls of Prepare: Firebird takes locks of its own
    // inside them, and requests that race to create the table settle it in the database.
    std::atomic<bool> FPrepared = false;
};

// Keys whose first request is still running in this process: a repeat that arrives
// meanwhile is told so (409) instead of waiting on the database.
class TRestKeysInFlight {
public:
    // Holds a key until destroyed.
    class TClaim {
    public:
        TClaim(TRestKeysInFlight& keys, std::string key) : FKeys(keys), FKey(std::move(key)) {}
        ~TClaim() { FKeys.Release(FKey); }
        TClaim(const TClaim&) = delete;
        TClaim& operator=(const TClaim&) = delete;

    private:
        TRestKeysInFlight& FKeys;
        std::string FKey;
    };

    // Nothing when the key is held already.
    std::unique_ptr<TClaim> TryClaim(const std::string& key);

private:
    void Release(const std::string& key);

    std::mutex FLock;
    std::unordered_set<std::string> FKeys;
};

// Deletes answers older than their lifetime, in a thread of its own, every `interval`:
// never in a request's path. Failures are said once on standard error until a purge
// works again.
class TRestIdempotencyPurger {
public:
    TRestIdempotencyPurger(std::shared_ptr<Orm::IDBConnectionPool> pool, TRestIdempotencyStore& store,
                           std::chrono::seconds lifetime, std::chrono::seconds interval);
    ~TRestIdempotencyPurger();
    TRestIdempotencyPurger(const TRestIdempotencyPurger&) = delete;
    TRestIdempotencyPurger& operator=(const TRestIdempotencyPurger&) = delete;

private:
    void Run();
    void PurgeOnce();

    std::shared_ptr<Orm::IDBConnectionPool> FPool;
    TRestIdempotencyStore& FStore;
    std::chrono::seconds FLifetime;
    std::chrono::seconds FInterval;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopping = false;
    bool FFailing = false;
    std::thread FThread;
};

// What a module keeps for keyed requests.
struct TRestIdempotency {
    TRestIdempotencyStore Store;
    TRestKeysInFlight InFlight;
    std::unique_ptr<TRestIdempotencyPurger> Purger;
};

}  // namespace Rest
