#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Base.Exceptions.h"
#include "FbQuery.h"
#include "Orm.Drivers.Base.h"

namespace Orm {

QM_DECLARE_EXCEPTION(EBatchWrongParamValueCount, Base::Exception);

class TFbClientTransactionAdapter;

// The ORM's connection over a Firebird client connection. Errors of Firebird and of the
// client layer pass through unchanged.
class TFbClientConnectionAdapter : public TDriverConnectionAdapter<Platform::TFbConnection>,
                                   public IDBConnection,
                                   public IDBBatchConnection,
                                   public IDBPoolableConnection {
public:
    TFbClientConnectionAdapter(std::shared_ptr<Platform::TFbConnection> connection, bool ownsConnection,
                               std::string sqlDialect = {});

    void Connect() override;
    void Disconnect() override;
    bool IsConnected() override;
    std::shared_ptr<IDBStatement> CreateStatement() override;
    std::shared_ptr<IDBTransaction> BeginTransaction() override;
    // The configured dialect; when none is configured, "Firebird" for a connection whose
    // DriverID is "FB", else empty.
    std::string SqlDialect() override;

    bool CanExecuteBatch() override { return true; }
    int64_t ExecuteBatch(std::string sql, const TDBParams& params, size_t batchSize) override;

    void RollbackOpenTransaction() override;
    // Which Firebird failures lose a connection is the client layer's knowledge.
    bool Reusable() override;

private:
    // Every transaction begun here ends the connection's transaction, whichever that is:
    // one adapter serves them all, so that beginning one costs no allocation.
    std::shared_ptr<TFbClientTransactionAdapter> FTransaction;
};

// Registers the adapter's connection factory under "FbClient". Including this header is
// enough: the registration runs when the program starts.
bool RegisterFbClientAdapter();
inline const bool FbClientAdapterRegistered = RegisterFbClientAdapter();

class TFbClientResultSetAdapter : public TDriverResultSetAdapter<Platform::TFbQuery> {
public:
    using TDriverResultSetAdapter::TDriverResultSetAdapter;

    bool Next() override;
    Base::TValue GetFieldValue(size_t fieldIndex) override;
    Base::TValue GetFieldValue(std::string_view fieldName) override;
    size_t GetFieldIndex(std::string_view fieldName) override;
};

// A statement is made for nearly every command: its query and its result set live in it,
// so that the statement, its query and its rows cost one allocation. The result set keeps
// the statement alive.
class TFbClientStatementAdapter : public IDBBatchStatement,
                                  public std::enable_shared_from_this<TFbClientStatementAdapter> {
public:
    explicit TFbClientStatementAdapter(std::shared_ptr<Platform::TFbConnection> connection);

    void SetSQLCommand(std::string_view sqlCommand) override;
    void SetParams(const TDBParams& params) override;
    void TakeParams(TDBParams& params) override;
    int64_t Execute() override;
    // Hands the query over to the result set: the statement has none afterwards.
    std::shared_ptr<IDBResultSet> ExecuteQuery() override;
    int64_t ExecuteBatch(const TDBParams& params, size_t batchSize) override;

private:
    Platform::TFbQuery& Query();
    Platform::TFbParam& BindTarget(const TDBParam& param, size_t position);

    Platform::TFbQuery FQuery;
    std::optional<TFbClientResultSetAdapter> FResultSet;  // once the query is handed over
};

// Ends the connection's transaction; bound to no connection, Commit and Rollback do
// nothing (a transaction begun inside another). Released unended, it does nothing either.
class TFbClientTransactionAdapter : public IDBTransaction {
public:
    explicit TFbClientTransactionAdapter(std::weak_ptr<Platform::TFbConnection> connection)
        : FConnection(std::move(connection)) {}

    void Commit() override;
    void Rollback() override;

private:
    std::weak_ptr<Platform::TFbConnection> FConnection;
};

}  // namespace Orm
