#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FbError.h"
#include "FbSql.h"
#include "FbValues.h"

namespace Platform {

// One prepared statement with what executing it needs, read once at preparation.
struct TFbPrepared {
    TFbRef<Firebird::IStatement> Statement;
    TFbRef<Firebird::IMessageMetadata> InputMeta;
    TFbRef<Firebird::IMessageMetadata> OutputMeta;
    std::vector<TFbField> Inputs;
    std::vector<TFbField> Outputs;
    unsigned InputLength = 0;
    unsigned OutputLength = 0;
    bool HasCursor = false;
};

// A connection to one Firebird database with its parameters ("User_Name", "Password",
// "Server", "DriverID", "Database"). With "Server" empty the database file is opened by
// the engine inside this process; otherwise over TCP from the Firebird server named there
// (`host` or `host/port`). Text travels as UTF8. The connection holds at most one
// transaction; statements run outside it commit on their own. Used by one thread at a time.
class TFbConnection {
public:
    using TParams = std::vector<std::pair<std::string, std::string>>;

    TFbConnection() = default;
    explicit TFbConnection(TParams params) : FParams(std::move(params)) {}
    ~TFbConnection();
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;

    const TParams& Params() const { return FParams; }
    // Parameter names compare without regard to case; an absent parameter reads as empty.
    std::string Param(std::string_view name) const;
    void SetParam(std::string_view name, std::string value);
    std::string DriverID() const { return Param("DriverID"); }

    void Connect();
    void Disconnect();
    bool Connected() const { return FAttachment != nullptr; }
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FTransaction != nullptr; }

    // For the queries of this connection.
    TFbStatus& Status(std::string_view sql = {});
    Firebird::ITransaction* Transaction() const { return FTransaction.get(); }
    TFbTransactionRef StartOwnTransaction();
    void CommitOwnTransaction(TFbTransactionRef& transaction);
    // The prepared statement for `sql` (`text` is its parsed form), from this
    // connection's cache unless another open query is using the cached one.
    std::shared_ptr<TFbPrepared> Prepare(const std::string& sql, const TFbSqlText& text,
                                         Firebird::ITransaction* transaction);

private:
    std::string ConnectionString() const;

    TParams FParams;
    TFbStatus FStatus;
    // Destroyed in reverse order: statements, then the transaction, then the attachment.
    TFbAttachmentRef FAttachment;
    TFbTransactionRef FTransaction;
    std::unordered_map<std::string, std::shared_ptr<TFbPrepared>> FStatements;
};

}  // namespace Platform
