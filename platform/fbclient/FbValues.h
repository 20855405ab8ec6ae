#pragma once

#include <string>
#include <vector>

#include "Base.Value.h"
#include "FbError.h"

namespace Platform {

// Where one parameter or column lives in a Firebird message buffer, read once from the
// statement's metadata so that executing it again makes no metadata calls.
struct TFbField {
    std::string Name;
    unsigned Type = 0;  // SQL_* without the nullable bit
    int SubType = 0;
    int Scale = 0;
    unsigned Length = 0;
    unsigned CharSet = 0;
    unsigned Offset = 0;
    unsigned NullOffset = 0;
};

std::vector<TFbField> DescribeFields(TFbStatus& status, Firebird::IMessageMetadata* meta);

// Writes `value` into the buffer as the parameter's Firebird type; an empty value is SQL
// NULL. `numbersAreDays` says that a plain number given for a date or time parameter is a
// count of days since 1899-12-30 (the caller typed the parameter as a date or time).
void WriteFbValue(const TFbField& field, unsigned char* message, const Base::TValue& value, bool numbersAreDays);

// The column's value in the current row; SQL NULL is the empty value.
Base::TValue ReadFbValue(const TFbField& field, const unsigned char* message);

}  // namespace Platform
