#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Orm.Drivers.Interfaces.h"
#include "Orm.Mapping.Explorer.h"
#include "Orm.Sql.Interfaces.h"

namespace Orm {

// Told about every statement just before it runs (statement logs, tests).
class ICommandExecutionListener {
public:
    virtual ~ICommandExecutionListener() = default;
    virtual void ExecutingCommand(const std::string& sql, const TDBParams& params) = 0;
};
using TExecutionListeners = std::vector<ICommandExecutionListener*>;

// Runs the action in a transaction of its own: committed after it, rolled back when it
// fails. Inside an outer transaction both ends do nothing and the outer one decides.
template <class Action>
void RunInTransaction(IDBConnection& connection, Action action) {
    const auto transaction = StartTransaction(connection);
    try {
        action();
        transaction->Commit();
    } catch (...) {
        try {
            transaction->Rollback();
        } catch (...) {
            // A rollback fails when the connection is broken, and that is seldom the news:
            // the caller gets the failure that made us roll back. The connection holds no
            // transaction either way.
        }
        throw;
    }
}

// What the performers of one object manager share.
struct TPerformerContext {
    IDBConnection& Connection;
    const ISQLGenerator& Generator;
    const TMappingExplorer& Explorer;
    const TExecutionListeners& Listeners;
};

// Runs the statements of one entity class on the connection. Parameters of field types
// the dialect lacks are turned into their equivalents on the way in, values read back are
// turned into the column's own type.
class TCommandPerformer {
public:
    static constexpr const char* Alias = "A";

    TCommandPerformer(const TPerformerContext& context, const Base::TRttiClass& clazz);
    virtual ~TCommandPerformer() = default;

    int64_t Execute(const std::string& sql, TDBParams params);
    std::shared_ptr<IDBResultSet> ExecuteQuery(const std::string& sql, TDBParams params);
    Base::TValue ReadFieldValue(IDBResultSet& resultSet, size_t fieldIndex, Orm::TFieldType classFieldType) const;
    TSQLTable CreateSQLTable() const;
    // The start of the SQL cache key of a command of this class as this generator writes it;
    // `command` tells the kinds of command apart. The generator is kept alive by the
    // manager that runs the command, and is set up before its first command.
    TSqlKey SqlKeyPrefix(char command) const;

    const Base::TRttiClass& Clazz() const { return FClazz; }
    const TMappingExplorer& Explorer() const { return FContext.Explorer; }
    const ISQLGenerator& Generator() const { return FContext.Generator; }
    IDBConnection& Connection() const { return FContext.Connection; }

protected:
    const std::vector<const TColumn*>& Columns() const { return *FColumns; }
    const std::vector<const TColumn*>& PKColumns() const { return *FPKColumns; }
    Base::TValue ConvertFromEquivalent(Base::TValue value, Orm::TFieldType classFieldType) const;

private:
    // The values of `params`, which the caller gives away, move into the statement.
    std::shared_ptr<IDBStatement> Prepare(const std::string& sql, TDBParams& params);

    TPerformerContext FContext;
    const Base::TRttiClass& FClazz;
    // The explorer's own lists, which stay as they are for its life.
    const std::vector<const TColumn*>* FColumns;
    const std::vector<const TColumn*>* FPKColumns;
};

}  // namespace Orm
