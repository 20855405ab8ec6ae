/*
 * Declares the exceptions raised while building and reading criteria. Each is a direct subclass of
 * EOrmBaseException with only a constructor. The one-argument constructors are explicit, so a bare
 * string or number never turns into an exception by implicit conversion.
 */
#pragma once

#include <string>

#include "Orm.Exceptions.h"
#include "Orm.Sql.Exceptions.h"

namespace Orm {

class ECriteriaNotProjection : public EOrmBaseException {
public:
    ECriteriaNotProjection();
};

class EAliasNotFound : public EOrmBaseException {
public:
    explicit EAliasNotFound(const std::string& alias);
};

class EResultsNotUnique : public EOrmBaseException {
public:
    explicit EResultsNotUnique(int64_t rowCount);
};

class ENotGroupProjection : public EOrmBaseException {
public:
    ENotGroupProjection();
};

class ETypesNotEqualInWhenCondition : public EOrmBaseException {
public:
    ETypesNotEqualInWhenCondition();
};

class ECriteriaResultPropertyNotFound : public EOrmBaseException {
public:
    explicit ECriteriaResultPropertyNotFound(const std::string& name);
};

// Thrown by both TSqlCriterion constructors when the value list and the type list differ in
// length.
class EIncorrectValueTypePairsInSQLCondition : public EOrmBaseException {
public:
    EIncorrectValueTypePairsInSQLCondition();
};

class ESQLFunctionNotFound : public EOrmBaseException {
public:
    ESQLFunctionNotFound(const std::string& function, const std::string& dialect);
};

class ESQLFunctionNotBoolean : public EOrmBaseException {
public:
    explicit ESQLFunctionNotBoolean(const std::string& function);
};

}  // namespace Orm
