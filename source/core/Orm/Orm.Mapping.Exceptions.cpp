/*
 * Builds the messages of the mapping exceptions. Each constructor passes its exception name and a
 * Format pattern, filled with its arguments in placeholder order, to EOrmBaseException. The value
 * conversion failures share one constructor in EValueConvertFail. It writes the class, column,
 * member and value into a multi-line message and keeps all but the member for later inspection.
 */
#include "Orm.Mapping.Exceptions.h"

#include "Orm.Mapping.Values.h"

namespace Orm {

using Base::Format;

// For example, ("Table", "TCustomer") gives "Cannot find mapping [Table] on class TCustomer."
EMappingNotFound::EMappingNotFound(const std::string& mappingName, const std::string& className)
    : EOrmBaseException("EMappingNotFound", Format("Cannot find mapping [%s] on class %s.", {mappingName, className})) {
}

EInvalidEntity::EInvalidEntity(const std::string& className)
    : EOrmBaseException("EInvalidEntity",
                        Format("Class %s is not a valid Entity. [Entity] attribute missing.", {className})) {}

// For example, ("Name", "TCustomer") gives: Property "Name" not found on class "TCustomer".
EPropertyNotFound::EPropertyNotFound(const std::string& propertyName, const std::string& className)
    : EOrmBaseException("EPropertyNotFound",
                        Format("Property \"%s\" not found on class \"%s\".", {propertyName, className})) {}

EColumnNotFound::EColumnNotFound(const std::string& columnName, const std::string& className)
    : EOrmBaseException("EColumnNotFound",
                        Format("Column \"%s\" not found on class \"%s\".", {columnName, className})) {}

EInvalidIdMemberName::EInvalidIdMemberName(const std::string& memberName, const std::string& className)
    : EOrmBaseException(
          "EInvalidIdMemberName",
          Format("Invalid member name \"%s\" defined in Id attribute on class %s.", {memberName, className})) {}

// Raised for a repeated Column attribute on one member, and also for any mix of Column and join
// attributes there.
EMultipleColumnsFoundForAttribute::EMultipleColumnsFoundForAttribute(const std::string& memberName,
                                                                     const std::string& className)
    : EOrmBaseException(
          "EMultipleColumnsFoundForAttribute",
          Format("Mixed Column, JoinColumn and/or ForeignJoinColumn used in member \"%s\" of class \"%s\".",
                 {memberName, className})) {}

EInvalidAssociation::EInvalidAssociation(const std::string& className, const std::string& memberName)
    : EOrmBaseException("EInvalidAssociation",
                        Format("Invalid association attribute on %s.%s.", {className, memberName})) {}

EUnsupportedMemberType::EUnsupportedMemberType(const std::string& typeName, const std::string& className,
                                               const std::string& memberName)
    : EOrmBaseException("EUnsupportedMemberType", Format("Mapping error: Unsupported type %s declared in member %s.%s",
                                                         {typeName, className, memberName})) {}

// The already qualified type name is the message's only argument.
EUnexpectedFieldType::EUnexpectedFieldType(const std::string& qualifiedTypeName)
    : EOrmBaseException("EUnexpectedFieldType", Format("Unexpected field type: %s.", {qualifiedTypeName})) {}

EInvalidIdType::EInvalidIdType(const std::string& className)
    : EOrmBaseException("EInvalidIdType", Format("Invalid Id type for class %s", {className})) {}

EInvalidReferencedColumnName::EInvalidReferencedColumnName(const std::string& columnName, const std::string& className)
    : EOrmBaseException("EInvalidReferencedColumnName",
                        Format("Invalid referenced column name \"%s\" defined in join column on class %s.",
                               {columnName, className})) {}

// The base is built first, so className, columnName and value are read for the message before the
// fields below take them by move.
EValueConvertFail::EValueConvertFail(std::string exceptionName, const std::string& text, std::string className,
                                     std::string columnName, const std::string& memberName, Base::TValue value)
    : EOrmBaseException(std::move(exceptionName),
                        Format(text, {className, columnName, memberName, ValueText(value).value_or("(unavailable)")})),
      FEntityClassName(std::move(className)),
      FColumnName(std::move(columnName)),
      FValue(std::move(value)) {}

// Fixes the exception name and a four-placeholder text whose lines are split with CR LF.
EIdValueConvertFail::EIdValueConvertFail(std::string className, std::string columnName, const std::string& memberName,
                                         Base::TValue value)
    : EValueConvertFail("EIdValueConvertFail",
                        "Could not check/convert Id for null values. \r\nClass name: %s\r\nColumn name: %s\r\n"
                        "Attribute name: %s\r\nDatabase value: %s",
                        std::move(className), std::move(columnName), memberName, std::move(value)) {}

// Same layout as the identifier failure, for a general database-to-member conversion.
EDBToObjectConvertFail::EDBToObjectConvertFail(std::string className, std::string columnName,
                                               const std::string& memberName, Base::TValue value)
    : EValueConvertFail("EDBToObjectConvertFail",
                        "Could not convert database value to object member. \r\nClass name: %s\r\nColumn name: %s\r\n"
                        "Attribute name: %s\r\nDatabase value: %s",
                        std::move(className), std::move(columnName), memberName, std::move(value)) {}

}  // namespace Orm
