/*
 * Builds the messages for the criteria layer's exceptions. Each constructor passes its class name
 * and a message to EOrmBaseException. Where the error concerns an alias, property, function or row
 * count, Base::Format fills that value into the message; the other classes carry a fixed message.
 */
#include "Orm.Criteria.Exceptions.h"

namespace Orm {

using Base::Format;

ECriteriaNotProjection::ECriteriaNotProjection()
    : EOrmBaseException("ECriteriaNotProjection", "Cannot return values for Criteria with no projections.") {}

EAliasNotFound::EAliasNotFound(const std::string& alias)
    : EOrmBaseException("EAliasNotFound", Format("Alias \"%s\" not found in criteria", {alias})) {}

// The count is turned into text with std::to_string before it reaches Format, so like every other
// argument in this file it is passed as a string.
EResultsNotUnique::EResultsNotUnique(int64_t rowCount)
    : EOrmBaseException("EResultsNotUnique", Format("Criteria did not return an unique object. Rows returned: %d",
                                                    {std::to_string(rowCount)})) {}

ENotGroupProjection::ENotGroupProjection()
    : EOrmBaseException("ENotGroupProjection", "Cannot retrieve group SQL - projection is not a group") {}

ETypesNotEqualInWhenCondition::ETypesNotEqualInWhenCondition()
    : EOrmBaseException("ETypesNotEqualInWhenCondition",
                        "Result types are not equal in conditional projection. Types returned when condition is true "
                        "or false must be the same.") {}

ECriteriaResultPropertyNotFound::ECriteriaResultPropertyNotFound(const std::string& name)
    : EOrmBaseException("ECriteriaResultPropertyNotFound",
                        Format("Property/Projection \"%s\" not found in criteria result object", {name})) {}

EIncorrectValueTypePairsInSQLCondition::EIncorrectValueTypePairsInSQLCondition()
    : EOrmBaseException("EIncorrectValueTypePairsInSQLCondition",
                        "Values and types do not match in sql projection. You must provide the same number of param "
                        "values and param types.") {}

// The function name and the dialect name go into the message in that order.
ESQLFunctionNotFound::ESQLFunctionNotFound(const std::string& function, const std::string& dialect)
    : EOrmBaseException("ESQLFunctionNotFound",
                        Format("Function \"%s\" not available for SQL dialect \"%s\"", {function, dialect})) {}

// Raised by a function criterion whose function's result type is not bool, so it cannot stand as a
// condition.
ESQLFunctionNotBoolean::ESQLFunctionNotBoolean(const std::string& function)
    : EOrmBaseException(
          "ESQLFunctionNotBoolean",
          Format("Function \"%s\" does not return a boolean, cannot use it as logical expression.", {function})) {}

}  // namespace Orm
