/*
 * Turns a criteria into a SELECT. BuildClauses sets the root table under alias A, writes the
 * criteria's fragments and copies its paging. AddSelectFields then adds each plain column unless
 * the criteria projects, and BuildSql has the generator write the text. As the criteria's solver,
 * it turns property names, column names and identifiers into aliased field text. AliasOf lets only
 * the root criteria through.
 */
#include "Orm.Commands.SelectBuilder.h"

#include "Orm.Mapping.Exceptions.h"

namespace Orm {

std::string TCriteriaSelectBuilder::AliasOf(const TCriteria& criteria) const {
    // Any criteria other than the root throws EPropertyNotFound with its path and the root class's
    // name.
    if (&criteria != &criteria.Root() || criteria.Clazz() == nullptr) {
        // Sub-criteria follow associations, and no mapped class has any.
        throw EPropertyNotFound(criteria.GetPath(), criteria.Root().Clazz()->Name);
    }
    return RootAlias;
}

void TCriteriaSelectBuilder::BuildCommand(const TCriteria& criteria, TSelectCommand& command, TDBParams& params) {
    BuildClauses(criteria, command, params);
    AddSelectFields(criteria, command);
}

void TCriteriaSelectBuilder::BuildClauses(const TCriteria& criteria, TSelectCommand& command, TDBParams& params) {
    const TCriteria& root = criteria.Root();
    const TMetaTable& table = FExplorer.GetTable(root.Clazz());
    command.Table = {table.Name, table.Schema, RootAlias};
    // The context carries `params`, so each fragment appends its parameters while it is written.
    TSqlContext context{*this, params, FGenerator};
    // The fragments are written in the order they appear in the statement (select, where, group
    // by, having, order by), which keeps the appended parameters in the order the text uses them.
    command.SelectStatement = root.GetSelectFromProjections(context);
    command.WhereStatement = root.GetWhereStatement(context);
    command.GroupByStatement = root.GetGroupByStatement(context);
    command.HavingStatement = root.GetHavingStatement(context);
    command.OrderByStatement = root.GetOrderByStatement(context);
    command.FirstRow = root.FirstRow();
    command.MaxRows = root.MaxRows();
}

void TCriteriaSelectBuilder::AddSelectFields(const TCriteria& criteria, TSelectCommand& command) const {
    const TCriteria& root = criteria.Root();
    if (root.HasProjection()) {
        return;
    }
    // Foreign, lazy and reference columns are left out, so only the class's own plain columns are
    // read.
    for (const TColumn* column : FExplorer.GetColumns(*root.Clazz(), true, true)) {
        if (!column->IsForeign && !column->IsLazy && column->ReferencedClass == nullptr) {
            TSQLSelectField field;
            field.Table = command.Table;
            field.Field = column->Name;
            command.SelectFields.push_back(std::move(field));
        }
    }
}

std::string TCriteriaSelectBuilder::BuildSql(const TCriteria& criteria, TDBParams& params) {
    TSelectCommand command;
    BuildCommand(criteria, command, params);
    return FGenerator.BuildSelectSql(command);
}

// Every condition on a property asks for its column's text: it depends on the class, the
// name and the generator alone, so it is built once per name as given.
std::string TCriteriaSelectBuilder::GetPropertySql(const TCriteria& criteria, std::string_view propName) {
    // ResolveProperty yields the criteria that owns the property and the name within it; AliasOf
    // then accepts only the root.
    const auto [owner, name] = criteria.ResolveProperty(propName);
    const std::string alias = AliasOf(*owner);
    const Base::TRttiClass& clazz = *owner->Clazz();
    // The key is the class and generator prefix, then the alias, a colon and the name, e.g.
    // "A:Name". The same name under another alias gets its own entry, and the lambda runs only on
    // a miss.
    TSqlKey key = SqlKeyPrefix('P', &FGenerator, &clazz);
    key += alias;
    key += ':';
    key += name;
    return FExplorer.SqlCache()
        .Get(key,
             [&, &property = name] {
                 return TCachedSql{
                     GetFieldSql(clazz, alias, FExplorer.GetColumnByPropertyName(clazz, property).Name), {}, {}};
             })
        ->Sql;
}

std::string TCriteriaSelectBuilder::GetTranslatedPropSql(const Base::TRttiClass& clazz, std::string_view alias,
                                                         std::string_view propName) {
    // Unlike GetPropertySql, this result is not cached; the alias is the one the caller gives.
    return GetFieldSql(clazz, alias, FExplorer.GetColumnByPropertyName(clazz, propName).Name);
}

std::string TCriteriaSelectBuilder::GetColumnSql(const TCriteria& criteria, std::string_view columnName) {
    const std::string alias = AliasOf(criteria);
    return GetFieldSql(*criteria.Clazz(), alias, FExplorer.GetColumnByName(*criteria.Clazz(), columnName).Name);
}

std::vector<std::string> TCriteriaSelectBuilder::GetIdSqls(const TCriteria& criteria) {
    const std::string alias = AliasOf(criteria);
    std::vector<std::string> sqls;
    for (const TColumn* column : FExplorer.GetIdColumns(*criteria.Clazz())) {
        sqls.push_back(GetFieldSql(*criteria.Clazz(), alias, column->Name));
    }
    return sqls;
}

// The class goes unused: the text is whatever the generator writes for the given field under the
// given alias.
std::string TCriteriaSelectBuilder::GetFieldSql(const Base::TRttiClass&, std::string_view alias,
                                                std::string_view field) {
    TSQLSelectField selectField;
    selectField.Table.Alias = alias;
    selectField.Field = field;
    return FGenerator.BuildFieldSql(selectField);
}

}  // namespace Orm
