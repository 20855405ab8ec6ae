/*
 * Runs the SELECT of a criteria and reads its rows into entities. The constructor fixes the
 * selected columns: plain, non-discriminator columns in the class's order. It also fixes their
 * cached aliases and notes where the identifier sits. SelectBegin finds or builds the text, runs
 * it and opens the single cursor. SelectNext advances the cursor, and only after it may
 * SelectFetch (entity rows) or SelectFetchValues (projected rows) read; SelectEnd drops the
 * cursor. Statement text is shared through the explorer's SQL cache under keys made of the class
 * prefix and a command letter.
 */
#include "Orm.Commands.Selecter.h"

#include <algorithm>

#include "Orm.Commands.Exceptions.h"
#include "Orm.Commands.SelectBuilder.h"

namespace Orm {

using Base::TValue;

TSelecter::TSelecter(const TPerformerContext& context, const Base::TRttiClass& clazz, IEntityCache& cache)
    : TCommandPerformer(context, clazz), FCache(cache) {
    // Stricter than the builder's select fields: discriminator columns are excluded here as well.
    const auto selected = [](const TColumn& column) {
        return !column.IsForeign && !column.IsLazy && column.ReferencedClass == nullptr && !column.IsDiscriminator;
    };
    // A selecter is made for every query: the aliases, text built from the mapping alone,
    // are built once per class and generator.
    FAliases = Explorer().SqlCache().Get(SqlKeyPrefix('A'), [&] {
        const TSQLTable table = CreateSQLTable();
        TCachedSql aliases;
        for (const TColumn* column : Columns()) {
            if (!selected(*column)) continue;
            TSQLSelectField field;
            field.Table = table;
            field.Field = column->Name;
            aliases.FieldAliases.push_back(Generator().GetFieldAlias(field));
        }
        return aliases;
    });
    FSelectColumns.reserve(FAliases->FieldAliases.size());
    // This walk filters in the same order as the alias lambda, so the n-th selected column takes
    // the n-th alias. If either filter changes alone, columns and aliases no longer line up.
    for (size_t position = 0; position < Columns().size(); ++position) {
        const TColumn* column = Columns()[position];
        if (!selected(*column)) {
            continue;
        }
        // Each identifier column found overwrites FIdColumn; the count lets SelectFetch refuse
        // composite identifiers.
        if (std::find(PKColumns().begin(), PKColumns().end(), column) != PKColumns().end()) {
            FIdColumn = FSelectColumns.size();
            ++FIdColumnCount;
        }
        // The alias pointer stays valid as long as FAliases holds the cached entry, whose vector
        // is never changed.
        FSelectColumns.push_back({column, position, &FAliases->FieldAliases[FSelectColumns.size()], std::nullopt});
    }
}

void TSelecter::BuildCommand(const TCriteria& criteria, TSelectCommand& command, TDBParams& params) {
    TCriteriaSelectBuilder(Explorer(), Generator()).BuildCommand(criteria, command, params);
}

// The select list and the table follow from the criteria's class (and whether it projects);
// the rest of the text from the criteria's statements, which hold parameter names, never
// values. The select fields are added to `command` only when the text is built.
std::shared_ptr<const TCachedSql> TSelecter::SelectSql(const TCriteria& criteria, TSelectCommand& command) const {
    const auto build = [&] {
        TCriteriaSelectBuilder(Explorer(), Generator()).AddSelectFields(criteria, command);
        return TCachedSql{Generator().BuildSelectSql(command), {}, {}};
    };
    // A criteria rooted at another class is built each time, because the key prefix describes this
    // class.
    if (criteria.Root().Clazz() != &Clazz()) {
        return std::make_shared<const TCachedSql>(build());
    }
    TSqlKey key = SqlKeyPrefix('S');
    // P or C tells a projected select list from the column list, which the fragments alone do not
    // show.
    key += criteria.Root().HasProjection() ? 'P' : 'C';
    for (const std::string* part : {&command.SelectStatement, &command.WhereStatement, &command.GroupByStatement,
                                    &command.HavingStatement, &command.OrderByStatement}) {
        AppendKeyPart(key, *part);
    }
    // The raw bytes of the paging values join the key, so MaxRows 10 and MaxRows 20 get separate
    // texts.
    key += std::string_view(reinterpret_cast<const char*>(&command.FirstRow), sizeof command.FirstRow);
    key += std::string_view(reinterpret_cast<const char*>(&command.MaxRows), sizeof command.MaxRows);
    return Explorer().SqlCache().Get(key, build);
}

// A criteria whose text follows from its shape is looked up by the shape, and only its
// parameters are made: most queries have a few shapes and run them over and over. Any other
// has its clauses written and its text looked up by them.
std::shared_ptr<const TCachedSql> TSelecter::SelectText(const TCriteria& criteria, TDBParams& params) const {
    TCriteriaSelectBuilder builder(Explorer(), Generator());
    const auto byClauses = [&](TDBParams& clauseParams) {
        TSelectCommand command;
        builder.BuildClauses(criteria, command, clauseParams);
        return SelectSql(criteria, command);
    };
    const TCriteria& root = criteria.Root();
    TSqlKey key = SqlKeyPrefix('Q');
    // Falls back to writing the clauses when the root is another class or AppendShape declines to
    // describe the shape.
    if (root.Clazz() != &Clazz() || !root.AppendShape(key)) {
        return byClauses(params);
    }
    // On a miss the text is written with a throwaway parameter list, because the real parameters
    // are added below on every call, hit or miss.
    const auto sql = Explorer().SqlCache().Get(key, [&] {
        TDBParams written;
        return *byClauses(written);
    });
    TSqlContext context{builder, params, Generator()};
    root.AddParams(context);
    return sql;
}

void TSelecter::SelectBegin(const TCriteria& criteria) {
    // Only one cursor may be open; SelectEnd must come before the next SelectBegin.
    if (FCursor) {
        throw ESelectAlreadyOpen();
    }
    TSelectCursor cursor;
    cursor.Criteria = &criteria;
    TDBParams params;
    const std::shared_ptr<const TCachedSql> sql = SelectText(criteria, params);
    cursor.ResultSet = ExecuteQuery(sql->Sql, std::move(params));
    cursor.Indexed = cursor.ResultSet->Indexed();
    // Field indexes cached for an earlier result set may not hold for the new one, so each is
    // looked up again.
    for (TSelectColumn& column : FSelectColumns) {
        column.FieldIndex.reset();
    }
    FCursor.emplace(std::move(cursor));
}

bool TSelecter::SelectNext() {
    if (!FCursor) {
        throw ESelectNotOpen();
    }
    // The fetching flag is what lets SelectFetch and SelectFetchValues read.
    FCursor->Fetching = true;
    return FCursor->ResultSet->Next();
}

TSelecter::TSelectCursor& TSelecter::FetchingCursor() {
    if (!FCursor) {
        throw ESelectNotOpen();
    }
    if (!FCursor->Fetching) {
        throw ECursorNotFetching();
    }
    return *FCursor;
}

TValue TSelecter::ReadColumn(TSelectColumn& column) {
    IDBResultSet& rows = *FCursor->ResultSet;
    if (!column.FieldIndex) {
        // Without lookup by name, every read goes by alias and nothing is cached.
        if (FCursor->Indexed == nullptr) {
            return ConvertFromEquivalent(rows.GetFieldValue(*column.FieldAlias), column.Column->FieldType);
        }
        // The first row of a result set looks up the index; later rows reuse it.
        column.FieldIndex = FCursor->Indexed->GetFieldIndex(*column.FieldAlias);
    }
    return ReadFieldValue(rows, *column.FieldIndex, column.Column->FieldType);
}

TFetchedObject TSelecter::SelectFetch(bool keepValues) {
    const TSelectCursor& cursor = FetchingCursor();
    if (FIdColumnCount != 1) {
        throw EOrmInternalError("composite identifiers are not supported");
    }
    TValue id = ReadColumn(FSelectColumns[FIdColumn]);
    if (id.IsEmpty()) {
        throw ENilObjectReturned();
    }
    // Unless the query refreshes, the state already in memory wins over the row.
    if (!cursor.Criteria->DoRefresh()) {
        // A held object is returned as is; the rest of the row is not read and no object is made.
        if (Base::TObject* cached = FCache.FindCached(Clazz(), id)) {
            return {cached, nullptr, {}};
        }
    }
    TFetchedObject fetched{nullptr, Explorer().CreateObject(Clazz()), {}};
    if (keepValues) {
        // Sized to all of the class's columns, not only the selected ones; unselected positions
        // stay empty.
        fetched.Values.resize(Columns().size());
    }
    for (size_t i = 0; i < FSelectColumns.size(); ++i) {
        TSelectColumn& column = FSelectColumns[i];
        // The identifier read above is moved in rather than read a second time.
        TValue value = i == FIdColumn ? std::move(id) : ReadColumn(column);
        Explorer().SetColumnDbValue(*fetched.Created, *column.Column, value);
        // Only values the member holds unchanged are kept, at the column's position in Columns().
        if (keepValues && TMappingExplorer::HoldsAsIs(*column.Column->Optimization, value)) {
            fetched.Values[column.Position] = std::move(value);
        }
    }
    return fetched;
}

std::unique_ptr<TCriteriaResult> TSelecter::SelectFetchValues() {
    const TSelectCursor& cursor = FetchingCursor();
    // Meant for projected criteria only, since Projection() is dereferenced without a check.
    const TProjection& projection = *cursor.Criteria->Projection();
    std::vector<std::string> userAliases, sqlAliases;
    std::vector<const Base::TRttiType*> types;
    int index = 0;
    projection.GetUserAliases(userAliases);
    projection.GetSqlAliases(sqlAliases, index);
    projection.GetResultTypes(*cursor.Criteria, Generator(), types);
    auto result = std::make_unique<TCriteriaResult>();
    // Fields are read by position; an empty user alias falls back to the SQL alias as the name.
    for (size_t i = 0; i < sqlAliases.size(); ++i) {
        result->Add(
            {userAliases[i].empty() ? sqlAliases[i] : userAliases[i], types[i], cursor.ResultSet->GetFieldValue(i)});
    }
    return result;
}

}  // namespace Orm
