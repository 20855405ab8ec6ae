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
    // Firebird cannot tell the type of a parameter inside most functions, or of two
    // parameters compared: a constant's parameter is cast to the type of its value. A text
    // is cast to the smallest of a few fixed lengths that holds it, so that statements
    // differing only in such a text still share their prepared form; one longer than a
    // VARCHAR parameter can hold stays as it is.
    std::string GetConstantParamSql(std::string_view paramName, Orm::TFieldType fieldType,
                                    const Base::TValue& value) const override;
    // The longest text, in characters, a cast constant can hold (a UTF8 VARCHAR's limit).
    static constexpr size_t MaxConstantTextLength = 8191;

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
