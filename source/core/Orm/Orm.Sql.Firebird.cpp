/*
 * Supplies the Firebird forms of the pieces the ANSI generator leaves to each dialect: sequence
 * steps through GEN_ID, typed casts around constant parameters, ROWS clauses for paging and
 * RETURNING for an inserted column. CastType picks a cast type from the field type, asking
 * TextCastType for text, and GetConstantParamSql wraps the parameter in it.
 */
#include "Orm.Sql.Firebird.h"

#include "Base.Utf8.h"

namespace Orm {

using Base::TValue;

std::string TFirebirdSQLGenerator::BuildNextSequenceValueSql(const TGetNextSequenceValueCommand& command) const {
    // RDB$DATABASE holds one row, so the select yields one value. Increment 1 on sequence S reads
    // GEN_ID(S, 1), with S written by QuoteName.
    return "SELECT GEN_ID(" + QuoteName(command.SequenceName) + ", " + std::to_string(command.Increment) +
           ") FROM RDB$DATABASE";
}

namespace {

std::string TextCastType(const TValue& value) {
    // Length counts code points, not bytes. A value that is not a string counts as 0 and gets
    // VARCHAR(32); a 300-character text gets VARCHAR(2048).
    const size_t length = value.Is<std::string>() ? Base::CodePointCount(value.As<std::string>()) : 0;
    for (const size_t bucket : {size_t{32}, size_t{256}, size_t{2048}, TFirebirdSQLGenerator::MaxConstantTextLength}) {
        if (length <= bucket) return "VARCHAR(" + std::to_string(bucket) + ")";
    }
    // Longer than MaxConstantTextLength: no type, so the parameter is left uncast.
    return {};
}

std::string CastType(TFieldType fieldType, const TValue& value) {
    switch (fieldType) {
        case ftSmallint:
        case ftInteger:
        case ftWord: return "INTEGER";
        case ftLargeint: return "BIGINT";
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: return "DOUBLE PRECISION";
        case ftString:
        case ftWideString:
        case ftFixedChar:
        case ftFixedWideChar: return TextCastType(value);
        case ftDate: return "DATE";
        case ftTime: return "TIME";
        case ftDateTime:
        case ftTimeStamp: return "TIMESTAMP";
        case ftBoolean: return "BOOLEAN";
        default: return {};
    }
}

}  // namespace

std::string TFirebirdSQLGenerator::GetConstantParamSql(std::string_view paramName, TFieldType fieldType,
                                                       const TValue& value) const {
    const std::string type = CastType(fieldType, value);
    const std::string param = ":" + std::string(paramName);
    // Parameter P1 of an ftInteger value gives CAST(:P1 AS INTEGER); an ftBlob gives :P1.
    return type.empty() ? param : "CAST(" + param + " AS " + type + ")";
}

std::string TFirebirdSQLGenerator::BuildLimits(const TSelectCommand& command) const {
    if (!command.HasLimits()) {
        return {};
    }
    // ROWS counts from 1, so both ends move up one: FirstRow 10 with MaxRows 5 gives ROWS 11 To
    // 15, and FirstRow alone runs to 2147483647. The sums are made in 64 bits since FirstRow may
    // be the largest int32.
    if (command.HasFirstRow()) {
        return std::string(CRLF) + "ROWS " + std::to_string(static_cast<int64_t>(command.FirstRow) + 1) + " To " +
               std::to_string(static_cast<int64_t>(command.LastRow()) + 1);
    }
    // Only a count: MaxRows 20 gives ROWS 20, the first 20 rows.
    return std::string(CRLF) + "ROWS " + std::to_string(command.MaxRows);
}

std::string TFirebirdSQLGenerator::BuildInsertSuffix(const TInsertCommand& command) const {
    return command.OutputColumn.empty() ? std::string() : " RETURNING " + QuoteName(command.OutputColumn);
}

}  // namespace Orm
