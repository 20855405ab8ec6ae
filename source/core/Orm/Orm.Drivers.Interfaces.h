#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Base.Value.h"
#include "Orm.Exceptions.h"
#include "Orm.Types.FieldType.h"

namespace Orm {

// The values of one parameter, one per row of a batch. Nearly every statement runs for one
// row, and its parameter lists are built for every statement: the first value is kept in
// place, so that such a list costs no allocation per parameter.
class TParamValues {
public:
    TParamValues() = default;  // one empty value
    explicit TParamValues(std::vector<Base::TValue> values);

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    Base::TValue& operator[](size_t row) { return row == 0 ? FFirst : FMore[row - 1]; }
    const Base::TValue& operator[](size_t row) const { return row == 0 ? FFirst : FMore[row - 1]; }
    // std::out_of_range beyond the last row.
    const Base::TValue& at(size_t row) const;
    Base::TValue& at(size_t row) { return const_cast<Base::TValue&>(std::as_const(*this).at(row)); }

private:
    Base::TValue FFirst;
    std::vector<Base::TValue> FMore;  // rows 1..
    size_t FSize = 1;
};

// One statement parameter: bound by name, or by position when the name is empty. It holds
// one value per row of a batch; ParamValue() is the first.
class TDBParam {
public:
    TDBParam(std::string name, TFieldType type);
    TDBParam(std::string name, Base::TValue value, TFieldType type);
    TDBParam(std::string name, std::vector<Base::TValue> values, TFieldType type);

    TFieldType ParamType;
    std::string ParamName;
    TParamValues ParamValues;

    const Base::TValue& ParamValue() const { return ParamValues.at(0); }
    void SetParamValue(Base::TValue value) { ParamValues.at(0) = std::move(value); }

    TDBParam Clone() const { return *this; }
    // `name = "value" (ftType)`, or `name = NULL (ftType)`; as statement logs show it.
    std::string ToString() const;
};

using TDBParams = std::vector<TDBParam>;

struct TDBUtils {
    // A parameter name not used yet in `params`: "<base>_<n>" with n counting up from the
    // number of parameters already there; the base is "p" when none is given.
    static std::string GetValidParamName(const TDBParams& params, std::string_view baseName = {});
};

// The names of one parameter list that only grows, remembered so that each free name is
// found in constant time, as GetValidParamName finds it.
class TDBParamNames {
public:
    std::string ValidParamName(const TDBParams& params, std::string_view baseName = {});

private:
    // In lower case (names compare without regard to case): the names among the first
    // FCounted params that a name offered later could meet.
    std::unordered_set<std::string> FUsed;
    size_t FCounted = 0;
};

class IDBResultSet2;

// A forward-only result set. The first Next() stands on the first row.
class IDBResultSet {
public:
    virtual ~IDBResultSet() = default;
    virtual bool Next() = 0;
    virtual Base::TValue GetFieldValue(size_t fieldIndex) = 0;
    virtual Base::TValue GetFieldValue(std::string_view fieldName) = 0;
    // The result set as one that finds fields by name, or none; asked for every query.
    virtual IDBResultSet2* Indexed() { return nullptr; }
};

class IDBResultSet2 : public IDBResultSet {
public:
    virtual size_t GetFieldIndex(std::string_view fieldName) = 0;
    IDBResultSet2* Indexed() override { return this; }
};

class IDBStatement {
public:
    virtual ~IDBStatement() = default;
    virtual void SetSQLCommand(std::string_view sqlCommand) = 0;
    virtual void SetParams(const TDBParams& params) = 0;
    // As SetParams, for a caller done with the list: the values may be moved out of it.
    virtual void TakeParams(TDBParams& params) { SetParams(params); }
    virtual int64_t Execute() = 0;  // rows affected
    virtual std::shared_ptr<IDBResultSet> ExecuteQuery() = 0;
};

class IDBBatchStatement : public IDBStatement {
public:
    // Runs the statement once per row of the parameters' values; rows affected in all.
    virtual int64_t ExecuteBatch(const TDBParams& params, size_t batchSize) = 0;
};

class IDBTransaction {
public:
    virtual ~IDBTransaction() = default;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

class IDBConnection {
public:
    virtual ~IDBConnection() = default;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual std::shared_ptr<IDBStatement> CreateStatement() = 0;
    // Only the outermost transaction acts: inside an active one this yields a transaction
    // whose Commit and Rollback do nothing.
    virtual std::shared_ptr<IDBTransaction> BeginTransaction() = 0;
    virtual std::string SqlDialect() = 0;
};

// The platform connection behind an adapter was freed by its owner: the adapter has no
// statement or transaction left to give.
class EDBConnectionGone : public EOrmBaseException {
public:
    EDBConnectionGone() : EOrmBaseException("EDBConnectionGone", "The database connection is no longer available") {}
};

// A new statement on the connection, or the start of a transaction on it (one that does
// nothing inside an active one); both raise EDBConnectionGone where the adapter yields none.
std::shared_ptr<IDBStatement> NewStatement(IDBConnection& connection);
std::shared_ptr<IDBTransaction> StartTransaction(IDBConnection& connection);

class IDBBatchConnection {
public:
    virtual ~IDBBatchConnection() = default;
    virtual bool CanExecuteBatch() = 0;
    virtual int64_t ExecuteBatch(std::string sql, const TDBParams& params, size_t batchSize) = 0;
};

// What a pool asks of a connection between two users. A connection without it is kept as
// it is.
class IDBPoolableConnection {
public:
    virtual ~IDBPoolableConnection() = default;
    // Rolls back the transaction its last user left open, if any.
    virtual void RollbackOpenTransaction() = 0;
    // False when the connection cannot serve another user as it is: its last use failed at
    // the connection level (the network, the server or the database went away), or a
    // transaction is still open.
    virtual bool Reusable() = 0;
};

class IDBConnectionFactory {
public:
    virtual ~IDBConnectionFactory() = default;
    virtual std::shared_ptr<IDBConnection> CreateConnection() = 0;
};

class IDBConnectionPool {
public:
    virtual ~IDBConnectionPool() = default;
    virtual std::shared_ptr<IDBConnection> GetConnection() = 0;
};

}  // namespace Orm
