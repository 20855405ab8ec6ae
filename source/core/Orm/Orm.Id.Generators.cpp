/*
 * Chooses and runs the identifier generator for an insert. GetIdentifierGenerator returns one of
 * two shared generators. The sequence generator asks the database for the next value before the
 * insert. When the class has no sequence, or the dialect lacks sequences, it returns empty, and
 * RetrieveIdAfterInsert reads the identity value back after the insert.
 */
#include "Orm.Id.Generators.h"

#include "Orm.Commands.Exceptions.h"

namespace Orm {

Base::TValue TIdentityOrSequenceGenerator::GenerateId(Base::TObject&, TCommandPerformer& performer) {
    const TSequence* sequence = performer.Explorer().GetSequence(performer.Clazz(), true);
    // An empty value here tells the caller to take the identifier after the insert instead.
    if (sequence == nullptr || !performer.Generator().Features().Sequences) {
        return {};
    }
    // The sequence is the class's, so its text is built once per class and generator.
    const auto cached = performer.Explorer().SqlCache().Get(performer.SqlKeyPrefix('G'), [&] {
        TCachedSql text;
        text.Sql = performer.Generator().BuildNextSequenceValueSql({sequence->SequenceName, sequence->Increment});
        return text;
    });
    const auto rows = performer.ExecuteQuery(cached->Sql, {});
    // A query that returns no row gives no identifier, so the insert cannot go on.
    if (!rows->Next()) {
        throw ECannotGetLastInsertId(performer.Clazz().Name);
    }
    return rows->GetFieldValue(size_t{0});
}

Base::TValue TIdentityOrSequenceGenerator::RetrieveIdAfterInsert(Base::TObject&, TCommandPerformer& performer) {
    // Only the first identifier column is read back.
    const TColumn& idColumn = *performer.Explorer().GetIdColumns(performer.Clazz()).front();
    const TSQLTable table = performer.CreateSQLTable();
    const auto rows = performer.ExecuteQuery(performer.Generator().BuildLastInsertIdSql({table, idColumn.Name}), {});
    if (!rows->Next()) {
        throw ECannotGetLastInsertId(table.Schema + "." + table.Name, idColumn.Name);
    }
    return rows->GetFieldValue(size_t{0});
}

TAbstractGenerator& GetIdentifierGenerator(const TMappingExplorer& explorer, const Base::TRttiClass& clazz) {
    static TNoneGenerator none;
    static TIdentityOrSequenceGenerator identityOrSequence;
    const TMetaId& id = explorer.GetId(&clazz);
    if (id.IsUserAssignedId() || id.Generator != TIdGenerator::IdentityOrSequence) {
        // The GUID generators are not part of this system; such identifiers count as assigned.
        return none;
    }
    return identityOrSequence;
}

}  // namespace Orm
