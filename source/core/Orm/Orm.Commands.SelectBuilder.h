#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Orm.Criteria.Base.h"
#include "Orm.Sql.Interfaces.h"

namespace Orm {

// Builds the SELECT of a criteria: the root table under alias A, every loadable column of
// the class as a select field (unless the criteria is projected), the criteria's
// fragments and its paging. It is also the solver that turns property names into
// aliased columns for the criteria's nodes.
class TCriteriaSelectBuilder : public ICriteriaSolver {
public:
    static constexpr const char* RootAlias = "A";

    TCriteriaSelectBuilder(const TMappingExplorer& explorer, const ISQLGenerator& generator)
        : FExplorer(explorer), FGenerator(generator) {}

    // Fills `command`; parameters are appended to `params` in the order the text uses them.
    void BuildCommand(const TCriteria& criteria, TSelectCommand& command, TDBParams& params);
    // The parts of BuildCommand: everything but the select fields, and the select fields,
    // which follow from the criteria's class alone.
    void BuildClauses(const TCriteria& criteria, TSelectCommand& command, TDBParams& params);
    void AddSelectFields(const TCriteria& criteria, TSelectCommand& command) const;
    // The statement text for the criteria.
    std::string BuildSql(const TCriteria& criteria, TDBParams& params);

    std::string GetPropertySql(const TCriteria& criteria, std::string_view propName) override;
    std::string GetTranslatedPropSql(const Base::TRttiClass& clazz, std::string_view alias,
                                     std::string_view propName) override;
    std::string GetColumnSql(const TCriteria& criteria, std::string_view columnName) override;
    std::vector<std::string> GetIdSqls(const TCriteria& criteria) override;
    std::string GetFieldSql(const Base::TRttiClass& clazz, std::string_view alias, std::string_view field) override;

private:
    std::string AliasOf(const TCriteria& criteria) const;

    const TMappingExplorer& FExplorer;
    const ISQLGenerator& FGenerator;
};

}  // namespace Orm
