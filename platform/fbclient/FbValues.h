#pragma once

#include <string>
#include <vector>

#include "Base.Value.h"
#include "FbError.h"
#include "FieldType.h"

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
// NULL. `type` says how an untyped number is meant (days for the date and time types).
void WriteFbValue(const TFbField& field, unsigned char* message, const Base::TValue& value,
                  TFieldType type);

// The column's value in the current row; SQL NULL is the empty value.
Base::TValue ReadFbValue(const TFbField& field, const unsigned char* message);

}  // namespace Platform
