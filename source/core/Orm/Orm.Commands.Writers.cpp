#include "Orm.Commands.Writers.h"

#include <algorithm>

#include "Base.Utf8.h"
#include "Orm.Commands.Exceptions.h"
#include "Orm.Id.Generators.h"
#include "Orm.Mapping.Values.h"

namespace Orm {

using Base::TValue;

namespace {

// One where field per identifier column: IS NULL for a Null value, else a parameter
// named after the parameters already in the list.
std::vector<TSQLWhereField> IdWhereFields(const TCommandPerformer& performer, Base::TObject& entity,
                                          const std::vector<const TColumn*>& idColumns, TDBParams& params) {
    std::vector<TSQLWhereField> fields;
    for (const TColumn* column : idColumns) {
        const TValue value = performer.Explorer().GetColumnDbValue(entity, *column);
        TSQLWhereField field;
        field.Table = performer.CreateSQLTable();
        field.Field = column->Name;
        field.WhereOperator = value.IsEmpty() ? woIsNull : woEqual;
        if (!value.IsEmpty()) {
            field.ParamName = TDBUtils::GetValidParamName(params);
            params.emplace_back(field.ParamName, value, column->FieldType);
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

std::string IdText(const TCommandPerformer& performer, Base::TObject& entity) {
    return ValueText(performer.Explorer().GetIdValue(entity)).value_or("");
}

// The column a refusal concerns: the one the database names, else, for a text too long,
// the first column written whose text is longer than the column takes. The entity still
// holds the values that were written.
const TColumn* RefusedColumn(const Base::IStoreRefusal& refusal, const TMappingExplorer& explorer,
                             Base::TObject& entity, const std::vector<const TColumn*>& columns) {
    for (const TColumn* column : columns) {
        if (!refusal.RefusedColumn().empty()) {
            if (column->Name == refusal.RefusedColumn()) return column;
        } else if (refusal.Refusal() == Base::TStoreRefusal::TooLong && column->Length > 0) {
            const TValue value = explorer.GetColumnDbValue(entity, *column);
            const auto* text = std::get_if<std::string>(&value);
            if (text != nullptr && Base::CodePointCount(*text) > static_cast<size_t>(column->Length)) return column;
        }
    }
    return nullptr;
}

// Runs `write` of the entity's columns; a value the database refuses becomes
// EOrmValueRefused naming its column where it can be told. Other failures pass unchanged.
// The values are read again only then: the writes that succeed keep no copy of them.
// `columnsOf` gives the columns written; it is asked only then.
template <class ColumnsOf, class Write>
void NamingRefusals(const TMappingExplorer& explorer, Base::TObject& entity, const ColumnsOf& columnsOf, Write write) {
    try {
        write();
    } catch (const Base::Exception& e) {
        const auto* refusal = dynamic_cast<const Base::IStoreRefusal*>(&e);
        if (refusal == nullptr || refusal->Refusal() == Base::TStoreRefusal::None ||
            refusal->Refusal() == Base::TStoreRefusal::LockTimeout) {
            throw;
        }
        throw EOrmValueRefused(refusal->Refusal(), RefusedColumn(*refusal, explorer, entity, columnsOf()), e.Message());
    }
}

}  // namespace

void TInserter::Insert(Base::TObject& entity, bool hasId, TColumnValues* written) {
    TAbstractGenerator& generator = GetIdentifierGenerator(Explorer(), Clazz());
    bool idKnown = hasId;
    if (!idKnown && !Explorer().GetId(&Clazz()).IsUserAssignedId()) {
        const TValue id = generator.GenerateId(entity, *this);
        if (!id.IsEmpty()) {
            Explorer().SetIdValue(entity, id);
            idKnown = true;
        }
    }
    // The columns written, and so the text, depend on which values are Null: the key
    // tells them apart column by column, and so tells which columns are written.
    // The parameters take their names once the text is known.
    TDBParams params;
    params.reserve(Columns().size());
    TSqlKey key = SqlKeyPrefix('I');
    const size_t flagsAt = key.View().size();
    if (written != nullptr) {
        written->assign(Columns().size(), std::nullopt);
    }
    for (size_t position = 0; position < Columns().size(); ++position) {
        const TColumn* column = Columns()[position];
        const bool isId = std::find(PKColumns().begin(), PKColumns().end(), column) != PKColumns().end();
        bool insert = false;
        if (!column->IsForeign && !column->Properties.Has(TColumnProp::NoInsert) && (!isId || idKnown)) {
            // A Null in an optional column is left out so that the column's default applies.
            TValue value = Explorer().GetColumnDbValue(entity, *column);
            insert = column->Properties.Has(TColumnProp::Required) || !value.IsEmpty();
            if (insert) {
                if (written != nullptr) {
                    (*written)[position] = value;
                }
                params.emplace_back(std::string(), std::move(value), column->FieldType);
            }
        }
        key += insert ? '1' : '0';
    }
    const auto insertedColumns = [&] {
        std::vector<const TColumn*> inserted;
        for (size_t i = 0; i < Columns().size(); ++i) {
            if (key.View()[flagsAt + i] == '1') inserted.push_back(Columns()[i]);
        }
        return inserted;
    };
    const bool outputId = !idKnown && Generator().Features().RetrieveIdOnInsert;
    key += outputId ? 'R' : '-';
    const auto cached = Explorer().SqlCache().Get(key, [&] {
        TInsertCommand command;
        command.Table = CreateSQLTable();
        TCachedSql text;
        for (const TColumn* column : insertedColumns()) {
            command.InsertFields.push_back({command.Table, column->Name});
            text.ParamNames.push_back(Generator().GetParamName(command.InsertFields.back()));
        }
        if (outputId) {
            command.OutputColumn = PKColumns().front()->Name;
        }
        text.Sql = Generator().BuildInsertSql(command);
        return text;
    });
    for (size_t i = 0; i < params.size(); ++i) {
        params[i].ParamName = cached->ParamNames[i];
    }
    const std::string& sql = cached->Sql;
    NamingRefusals(Explorer(), entity, insertedColumns, [&] {
        RunInTransaction(Connection(), [&] {
            if (outputId) {
                const auto rows = ExecuteQuery(sql, std::move(params));
                if (!rows->Next()) {
                    throw ECannotGetLastInsertId(Clazz().Name);
                }
                Explorer().SetIdValue(entity, rows->GetFieldValue(size_t{0}));
                return;
            }
            Execute(sql, std::move(params));
            if (!idKnown) {
                Explorer().SetIdValue(entity, generator.RetrieveIdAfterInsert(entity, *this));
            }
        });
    });
}

void TUpdater::Update(Base::TObject& entity, const std::vector<std::string>* changedColumns) {
    TUpdateCommand command;
    command.Table = CreateSQLTable();
    TDBParams params;
    std::vector<const TColumn*> updated;
    for (const TColumn* column : Columns()) {
        if (column->IsForeign || column->Properties.Has(TColumnProp::NoUpdate)) {
            continue;
        }
        if (changedColumns != nullptr &&
            std::find(changedColumns->begin(), changedColumns->end(), column->Name) == changedColumns->end()) {
            continue;
        }
        command.UpdateFields.push_back({command.Table, column->Name});
        updated.push_back(column);
        params.emplace_back(Generator().GetParamName(command.UpdateFields.back()),
                            Explorer().GetColumnDbValue(entity, *column), column->FieldType);
    }
    if (command.UpdateFields.empty()) {
        return;
    }
    command.WhereFields = IdWhereFields(*this, entity, PKColumns(), params);
    int64_t rows = 0;
    NamingRefusals(
        Explorer(), entity, [&] { return updated; },
        [&] { rows = Execute(Generator().BuildUpdateSql(command), std::move(params)); });
    if (rows == 0 && CheckRowsAffected) {
        throw ENoRecordsUpdated(Clazz().Name, IdText(*this, entity));
    }
}

void TDeleter::Delete(Base::TObject& entity) {
    TDeleteCommand command;
    command.Table = CreateSQLTable();
    TDBParams params;
    command.WhereFields = IdWhereFields(*this, entity, PKColumns(), params);
    if (Execute(Generator().BuildDeleteSql(command), std::move(params)) == 0 && CheckRowsAffected) {
        throw ENoRecordsDeleted(Clazz().Name, IdText(*this, entity));
    }
}

}  // namespace Orm
