/*
 * Runs the SQL of one entity class on the shared connection. Prepare turns each parameter whose
 * field type the dialect lacks into its equivalent type, makes a statement, tells every listener
 * and hands the parameters to it. Execute and ExecuteQuery then run that statement.
 * ConvertFromEquivalent and ReadFieldValue turn values read back into the class's field type. The
 * context holds references, so the connection, generator, explorer and listeners must outlive the
 * performer.
 */
#include "Orm.Commands.Performer.h"

#include "Orm.Sql.Exceptions.h"

namespace Orm {

using Base::TValue;

TCommandPerformer::TCommandPerformer(const TPerformerContext& context, const Base::TRttiClass& clazz)
    : FContext(context), FClazz(clazz) {
    context.Explorer.CheckValidEntity(&clazz);
    FColumns = &context.Explorer.GetColumns(clazz, true, true);
    FPKColumns = &context.Explorer.GetIdColumns(clazz);
}

TSQLTable TCommandPerformer::CreateSQLTable() const {
    const TMetaTable& table = Explorer().GetTable(&FClazz);
    return {table.Name, table.Schema, Alias};
}

TSqlKey TCommandPerformer::SqlKeyPrefix(char command) const {
    return Orm::SqlKeyPrefix(command, &Generator(), &FClazz);
}

std::shared_ptr<IDBStatement> TCommandPerformer::Prepare(const std::string& sql, TDBParams& params) {
    const ISQLGenerator& generator = Generator();
    for (TDBParam& param : params) {
        // Types the dialect has are sent as they are; only the others need an equivalence.
        if (generator.SupportsFieldType(param.ParamType)) {
            continue;
        }
        const auto equivalence = generator.FieldTypeEquivalences().find(param.ParamType);
        if (equivalence == generator.FieldTypeEquivalences().end()) {
            // A type with neither support nor an equivalence cannot be sent, so preparing stops
            // before any statement exists.
            throw EUnsupportedFieldType(FieldTypeName(param.ParamType), generator.SqlDialect());
        }
        for (size_t row = 0; row < param.ParamValues.size(); ++row) {
            TValue& value = param.ParamValues[row];
            // Empty values stay empty, since there is nothing to convert; every row of the
            // parameter is converted on its own.
            if (!value.IsEmpty()) {
                value = generator.ConvertValue(value, param.ParamType, equivalence->second.EquivalentType);
            }
        }
        // The type is changed only after the values, because ConvertValue was given the original
        // type as the source.
        param.ParamType = equivalence->second.EquivalentType;
    }
    auto statement = NewStatement(Connection());
    statement->SetSQLCommand(sql);
    // Listeners run before TakeParams because the parameter values move into the statement;
    // afterwards they would see them gone.
    for (ICommandExecutionListener* listener : FContext.Listeners) {
        listener->ExecutingCommand(sql, params);
    }
    if (!params.empty()) {
        statement->TakeParams(params);
    }
    return statement;
}

int64_t TCommandPerformer::Execute(const std::string& sql, TDBParams params) { return Prepare(sql, params)->Execute(); }

std::shared_ptr<IDBResultSet> TCommandPerformer::ExecuteQuery(const std::string& sql, TDBParams params) {
    return Prepare(sql, params)->ExecuteQuery();
}

TValue TCommandPerformer::ConvertFromEquivalent(TValue value, TFieldType classFieldType) const {
    const ISQLGenerator& generator = Generator();
    if (value.IsEmpty() || generator.SupportsFieldType(classFieldType)) {
        return value;
    }
    // This reverses Prepare: the value arrives in the equivalent type and goes back to the class's
    // type. A type with no equivalence is returned as read.
    const auto equivalence = generator.FieldTypeEquivalences().find(classFieldType);
    if (equivalence == generator.FieldTypeEquivalences().end()) {
        return value;
    }
    return generator.ConvertValue(value, equivalence->second.EquivalentType, classFieldType);
}

TValue TCommandPerformer::ReadFieldValue(IDBResultSet& resultSet, size_t fieldIndex, TFieldType classFieldType) const {
    return ConvertFromEquivalent(resultSet.GetFieldValue(fieldIndex), classFieldType);
}

}  // namespace Orm
