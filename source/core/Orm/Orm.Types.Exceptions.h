#pragma once

#include <string>

#include "Orm.Exceptions.h"

namespace Orm {

class ENullValueException : public EOrmBaseException {
public:
    ENullValueException() : EOrmBaseException("ENullValueException", "Nullable: Cannot operate with SNull value.") {}
};

// Raised when a null Nullable<T> is read as T; `typeName` is T's name ("Integer").
class ENullConvertException : public EOrmBaseException {
public:
    explicit ENullConvertException(const std::string& typeName)
        : EOrmBaseException("ENullConvertException", "Nullable: Cannot convert SNull into " + typeName + ".") {}
};

}  // namespace Orm
