#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base.Rtti.h"
#include "FbError.h"
#include "FbSql.h"
#include "FbValues.h"

namespace Platform {

// One statement of a connection: its parsed text, and once prepared, what executing it
// needs, read once at preparation, with its message buffers. Shared through the
// connection's cache by the queries that run the same SQL, one at a time.
struct TFbPrepared {
    std::string Sql;  // as given, the key it is cached under
    TFbSqlText Text;
    TFbRef<Firebird::IStatement> Statement;  // null until prepared
    TFbRef<Firebird::IMessageMetadata> InputMeta;
    TFbRef<Firebird::IMessageMetadata> OutputMeta;
    std::vector<TFbField> Inputs;
    std::vector<TFbField> Outputs;
    bool DistinctOutputNames = false;  // no two outputs share a name, in any case
    bool HasCursor = false;
    // Message buffers as 64-bit words: Firebird aligns fields up to 8 bytes.
    std::vector<uint64_t> Input;
    std::vector<uint64_t> Output;
    // A query has a cursor open on it or stands on its row of outputs: others running the
    // same SQL meanwhile need a statement of their own.
    bool Busy = false;

    unsigned char* InputBuffer() { return reinterpret_cast<unsigned char*>(Input.data()); }
    unsigned char* OutputBuffer() { return reinterpret_cast<unsigned char*>(Output.data()); }
    const unsigned char* OutputBuffer() const { return reinterpret_cast<const unsigned char*>(Output.data()); }
};

// A connection to one Firebird database with its parameters ("User_Name", "Password",
// "Server", "DriverID", "Database", and "LockTimeout": the seconds a statement of its
// transactions waits for a lock another transaction holds before it fails, 10 when absent). With "Server" empty the
// database file is opened by the engine inside this process; otherwise over TCP from the Firebird server named there
// (`host` or `host/port`). Text travels as UTF8. The connection holds at most one
// transaction; statements run outside it commit on their own. Used by one thread at a time.
// Described to the type registry with its published property "Params", so that a
// connection configured once can be copied by whoever holds it only as an object.
class TFbConnection : public Base::TObject {
public:
    using TParams = std::vector<std::pair<std::string, std::string>>;

    TFbConnection() = default;
    explicit TFbConnection(TParams params) : FParams(std::move(params)) {}
    ~TFbConnection() override;
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;

    const TParams& Params() const { return FParams; }
    // Parameter names compare without regard to case; an absent parameter reads as empty.
    std::string Param(std::string_view name) const;
    void SetParam(std::string_view name, std::string value);
    std::string DriverID() const { return Param("DriverID"); }
    static constexpr int DefaultLockTimeout = 10;
    // Firebird takes a lock time-out of at most this many seconds.
    static constexpr int MaxLockTimeout = 32767;
    // "LockTimeout" when it is a whole number from 1 to MaxLockTimeout, else the default.
    int LockTimeout() const;

    // A failure to attach is reported once on standard error (target and user, never the
    // password), and again only after an attach has succeeded in between.
    void Connect();
    void Disconnect();
    bool Connected() const { return FAttachment != nullptr; }
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }
    // Attached, but a failure since then lost the connection (network, server or database
    // shut down): every further statement fails until it is disconnected.
    bool Lost() const { return Connected() && FStatus.ConnectionLost(); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FTransaction != nullptr; }

    // For the queries of this connection.
    TFbStatus& Status(std::string_view sql = {});
    Firebird::ITransaction* Transaction() const { return FTransaction.get(); }
    // The attachment, null until connected; for work this layer does not wrap.
    Firebird::IAttachment* Attachment() const { return FAttachment.get(); }
    TFbTransactionRef StartOwnTransaction();
    void CommitOwnTransaction(TFbTransactionRef& transaction);
    // The statement for `sql` from this connection's cache (parsed, perhaps prepared), or
    // a new one of its own when the cached one is busy or `own` is asked for.
    std::shared_ptr<TFbPrepared> Statement(std::string_view sql, bool own = false);
    // Prepares the statement in `transaction` unless it is prepared already.
    void Prepare(TFbPrepared& statement, Firebird::ITransaction* transaction);

private:
    std::string ConnectionString() const;
    void Attach();
    // Fixed in size: built for every transaction, so kept off the heap.
    std::array<unsigned char, 11> TransactionParams() const;

    static const Base::TRttiClass& FClass;

    TParams FParams;
    bool FAttachFailureReported = false;
    TFbStatus FStatus;
    // Destroyed in reverse order: statements, then the transaction, then the attachment.
    TFbAttachmentRef FAttachment;
    TFbTransactionRef FTransaction;
    // Found by the text a statement is given as, without copying it into a key first.
    struct TSqlHash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    std::unordered_map<std::string, std::shared_ptr<TFbPrepared>, TSqlHash, std::equal_to<>> FStatements;
    // Some of the cached statements, by where their text was last given from: callers give
    // the same texts (the SQL cache's) again and again, and comparing one costs less than
    // hashing it.
    struct TRecentStatement {
        const char* Text = nullptr;
        std::shared_ptr<TFbPrepared> Statement;
    };
    std::array<TRecentStatement, 8> FRecent;
    size_t FNextRecent = 0;
    const std::shared_ptr<TFbPrepared>* FindRecent(std::string_view sql) const;
    const std::shared_ptr<TFbPrepared>& Remember(std::string_view sql, const std::shared_ptr<TFbPrepared>& statement);
};

}  // namespace Platform
