#pragma once

#include <string>

#include "Orm.Sql.AnsiSQLGenerator.h"

namespace Orm {

class TFirebirdSQLGenerator : public TAnsiSQLGenerator {
public:
    std::string GeneratorName() const override { return "Firebird SQL Generator"; }
    std::string SqlDialect() const override { return "Firebird"; }
    std::string BuildNextSequenceValueSql(const TGetNextSequenceValueCommand& command) const override;
    TDBFeatures Features() const override { return {.Sequences = true}; }

    // Character set of wide-string columns in schema statements.
    const std::string& WideStringCharSet() const { return FWideStringCharSet; }

protected:
    int MaxAliasLength() const override { return 31; }
    std::string BuildLimits(const TSelectCommand& command) const override;
    std::string BuildInsertSuffix(const TInsertCommand& command) const override;

private:
    std::string FWideStringCharSet = "ISO8859_1";
};

}  // namespace Orm
