#pragma once

#include <string>

namespace Orm {

// The field types of the data-access platform's list (with its ordinals): how a column or a
// parameter is typed between the mapping layer and a database driver.
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

// The enumeration name, e.g. "ftInteger", as messages and parameter dumps print it.
std::string FieldTypeName(TFieldType type);

// The date and time types: a number held for one of them counts days since 1899-12-30.
inline bool IsDateTimeType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

}  // namespace Orm
