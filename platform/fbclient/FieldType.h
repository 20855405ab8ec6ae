#pragma once

#include <string>

namespace Platform {

// The data-access platform's field types: how a column or a parameter is typed when it
// travels between the mapping layer and the database client.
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

}  // namespace Platform
