#include "Orm.Sql.Firebird.h"

namespace Orm {

std::string TFirebirdSQLGenerator::BuildNextSequenceValueSql(const TGetNextSequenceValueCommand& command) const {
    return "SELECT GEN_ID(" + QuoteName(command.SequenceName) + ", " + std::to_string(command.Increment) +
           ") FROM RDB$DATABASE";
}

std::string TFirebirdSQLGenerator::BuildLimits(const TSelectCommand& command) const {
    if (!command.HasLimits()) {
        return {};
    }
    if (command.HasFirstRow()) {
        return std::string(CRLF) + "ROWS " + std::to_string(static_cast<int64_t>(command.FirstRow) + 1) + " To " +
               std::to_string(static_cast<int64_t>(command.LastRow()) + 1);
    }
    return std::string(CRLF) + "ROWS " + std::to_string(command.MaxRows);
}

std::string TFirebirdSQLGenerator::BuildInsertSuffix(const TInsertCommand& command) const {
    return command.OutputColumn.empty() ? std::string() : " RETURNING " + QuoteName(command.OutputColumn);
}

}  // namespace Orm
