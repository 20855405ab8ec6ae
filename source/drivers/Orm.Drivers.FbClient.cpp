/*
 * Adapts a Firebird client connection to the ORM's driver interfaces and registers a factory for
 * it under "FbClient". The connection adapter hands out statement adapters and always returns its
 * one transaction adapter for outer begins. Each statement adapter owns one query, and after
 * ExecuteQuery that query belongs to an embedded result set, so Query() throws from then on. A
 * result set shares its statement's ownership through an aliasing shared_ptr. The transaction
 * adapter keeps only a weak link, so Commit and Rollback do nothing once the connection is gone.
 */
#include "Orm.Drivers.FbClient.h"

#include "Base.Text.h"
#include "Orm.Comp.Adapters.h"

namespace Orm {

bool RegisterFbClientAdapter() {
    TOrmAdapterRegister::Instance().RegisterConnectionFactory(
        "FbClient",
        [](std::shared_ptr<Base::TObject> connection, bool ownsConnection,
           const std::string& sqlDialect) -> std::shared_ptr<IDBConnection> {
            // Any object that is not a TFbConnection is refused with EOrmConnectionException
            // rather than adapted.
            auto fbConnection = std::dynamic_pointer_cast<Platform::TFbConnection>(std::move(connection));
            if (!fbConnection) throw EOrmConnectionException("The FbClient adapter needs a TFbConnection");
            return std::make_shared<TFbClientConnectionAdapter>(std::move(fbConnection), ownsConnection, sqlDialect);
        });
    return true;
}

TFbClientConnectionAdapter::TFbClientConnectionAdapter(std::shared_ptr<Platform::TFbConnection> connection,
                                                       bool ownsConnection, std::string sqlDialect)
    : TDriverConnectionAdapter(connection, ownsConnection, std::move(sqlDialect)),
      FTransaction(std::make_shared<TFbClientTransactionAdapter>(std::move(connection))) {}

void TFbClientConnectionAdapter::Connect() {
    if (const auto connection = AdaptedConnection()) connection->SetConnected(true);
}

void TFbClientConnectionAdapter::Disconnect() {
    if (const auto connection = AdaptedConnection()) connection->SetConnected(false);
}

bool TFbClientConnectionAdapter::IsConnected() {
    const auto connection = AdaptedConnection();
    return connection && connection->Connected();
}

std::shared_ptr<IDBStatement> TFbClientConnectionAdapter::CreateStatement() {
    auto connection = AdaptedConnection();
    if (!connection) return nullptr;
    // Queries of this client only fetch forward: nothing to switch on.
    return std::make_shared<TFbClientStatementAdapter>(std::move(connection));
}

std::shared_ptr<IDBTransaction> TFbClientConnectionAdapter::BeginTransaction() {
    const auto connection = AdaptedConnection();
    if (!connection) return nullptr;
    // Beginning connects on demand, so a transaction can start on a connection that was closed.
    connection->SetConnected(true);
    // Inside an open transaction the begin counts as nested, and no new transaction is started.
    if (connection->InTransaction()) {
        // Bound to no connection, it has no state: every nested begin shares one, through a
        // pointer that counts no references, so that it costs no allocation.
        static TFbClientTransactionAdapter nested{std::weak_ptr<Platform::TFbConnection>()};
        // Its Commit and Rollback lock an empty weak pointer and do nothing, so only the outer
        // transaction ends the work.
        return std::shared_ptr<IDBTransaction>(std::shared_ptr<void>(), &nested);
    }
    connection->StartTransaction();
    // Every outer begin returns the same adapter, which commits or rolls back whatever transaction
    // the connection currently has open.
    return FTransaction;
}

std::string TFbClientConnectionAdapter::SqlDialect() {
    // A configured dialect wins. Otherwise the dialect is "Firebird" only when the driver ID is
    // "FB", and empty otherwise.
    if (!ConfiguredSqlDialect().empty()) return ConfiguredSqlDialect();
    const auto connection = AdaptedConnection();
    return connection && Base::SameText(connection->DriverID(), "FB") ? "Firebird" : "";
}

void TFbClientConnectionAdapter::RollbackOpenTransaction() {
    const auto connection = AdaptedConnection();
    if (connection && connection->InTransaction()) connection->Rollback();
}

bool TFbClientConnectionAdapter::Reusable() {
    const auto connection = AdaptedConnection();
    // A connection is reusable only when it is not lost and has no transaction left open.
    return connection && !connection->Lost() && !connection->InTransaction();
}

int64_t TFbClientConnectionAdapter::ExecuteBatch(std::string sql, const TDBParams& params, size_t batchSize) {
    const auto statement = std::dynamic_pointer_cast<IDBBatchStatement>(NewStatement(*this));
    statement->SetSQLCommand(sql);
    return statement->ExecuteBatch(params, batchSize);
}

TFbClientStatementAdapter::TFbClientStatementAdapter(std::shared_ptr<Platform::TFbConnection> connection)
    : FQuery(std::move(connection)) {}

Platform::TFbQuery& TFbClientStatementAdapter::Query() {
    // Once a result set exists, the query is its cursor, so setting new SQL or parameters through
    // it is refused.
    if (FResultSet) throw Platform::EFbUsageError("The statement's query belongs to its result set now");
    return FQuery;
}

void TFbClientStatementAdapter::SetSQLCommand(std::string_view sqlCommand) { Query().SetSQL(sqlCommand); }

// A parameter without a name binds by its position; a named one by its name, wherever it
// stands in the list.
Platform::TFbParam& TFbClientStatementAdapter::BindTarget(const TDBParam& param, size_t position) {
    Platform::TFbQuery& query = Query();
    Platform::TFbParam* const atPosition = query.ParamAt(position, param.ParamName);
    Platform::TFbParam& target = atPosition ? *atPosition : query.ParamByName(param.ParamName);
    // The flag is set on every bind, and is true only when the parameter's type is a date-time
    // type.
    target.SetNumbersAreDays(Orm::IsDateTimeType(param.ParamType));
    return target;
}

void TFbClientStatementAdapter::SetParams(const TDBParams& params) {
    // Copies each parameter's value. TakeParams below moves the first value instead, leaving the
    // caller's value moved-from, and throws out_of_range for a parameter that has no values.
    for (size_t i = 0; i < params.size(); ++i) BindTarget(params[i], i).SetValue(params[i].ParamValue());
}

void TFbClientStatementAdapter::TakeParams(TDBParams& params) {
    for (size_t i = 0; i < params.size(); ++i) {
        BindTarget(params[i], i).SetValue(std::move(params[i].ParamValues.at(0)));
    }
}

int64_t TFbClientStatementAdapter::Execute() {
    // While a result set is open, Execute runs nothing and reports 0 rows.
    if (FResultSet) return 0;
    FQuery.Execute();
    return FQuery.RowsAffected();
}

std::shared_ptr<IDBResultSet> TFbClientStatementAdapter::ExecuteQuery() {
    // Open goes through Query(), so a second ExecuteQuery on the same statement throws.
    Query().Open();
    FResultSet.emplace(FQuery);
    // The result set lives inside the statement, and the aliasing pointer keeps the statement
    // alive for as long as the result set is held. shared_from_this requires the statement to be
    // owned by a shared_ptr, which CreateStatement ensures.
    return std::shared_ptr<IDBResultSet>(shared_from_this(), &*FResultSet);
}

int64_t TFbClientStatementAdapter::ExecuteBatch(const TDBParams& params, size_t batchSize) {
    for (const TDBParam& param : params) {
        // Every count is checked before anything is bound: with batchSize 3, a parameter holding 2
        // values throws and nothing is bound.
        if (param.ParamValues.size() != batchSize) {
            throw EBatchWrongParamValueCount(
                Base::Format("Wrong number of values for parameter \"%s\" when executing a batch operation. Expected: "
                             "%d, actual: %d",
                             {param.ParamName, std::to_string(batchSize), std::to_string(param.ParamValues.size())}));
        }
    }
    // Once the counts are checked, an empty batch runs nothing.
    if (batchSize == 0) return 0;
    Query().SetArraySize(batchSize);
    for (size_t i = 0; i < params.size(); ++i) {
        const TDBParam& param = params[i];
        Platform::TFbParam& target = BindTarget(param, i);
        // Row r of the array gets the parameter's r-th value.
        for (size_t row = 0; row < batchSize; ++row) target.SetValues(row, param.ParamValues[row]);
    }
    Query().Execute(batchSize, 0);
    return Query().RowsAffected();
}

bool TFbClientResultSetAdapter::Next() {
    // When StartFetching reports true, the cursor stays where it is for this call; otherwise it
    // moves on one row. False means there is no more data.
    if (!StartFetching()) Query().Next();
    return !Query().Eof();
}

Base::TValue TFbClientResultSetAdapter::GetFieldValue(size_t fieldIndex) { return Query().FieldValue(fieldIndex); }

Base::TValue TFbClientResultSetAdapter::GetFieldValue(std::string_view fieldName) {
    // Looks up the name on every call; a caller reading many rows can fetch the index once with
    // GetFieldIndex.
    return Query().FieldValue(Query().FieldIndex(fieldName));
}

size_t TFbClientResultSetAdapter::GetFieldIndex(std::string_view fieldName) { return Query().FieldIndex(fieldName); }

void TFbClientTransactionAdapter::Commit() {
    // A transaction adapter whose connection is gone, or that was never bound to one, does
    // nothing.
    if (const auto connection = FConnection.lock()) connection->Commit();
}

void TFbClientTransactionAdapter::Rollback() {
    if (const auto connection = FConnection.lock()) connection->Rollback();
}

}  // namespace Orm
