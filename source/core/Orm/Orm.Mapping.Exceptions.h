/*
 * Declares the mapping exceptions, all derived from EOrmBaseException. Most carry only a message.
 * The two value conversion failures share EValueConvertFail, which also exposes the failing class,
 * column and value.
 */
#pragma once

#include <string>

#include "Base.Value.h"
#include "Orm.Exceptions.h"

namespace Orm {

// Mapping errors. Each constructor takes the arguments of its message in placeholder order.
class EMappingNotFound : public EOrmBaseException {
public:
    EMappingNotFound(const std::string& mappingName, const std::string& className);
};

class EInvalidEntity : public EOrmBaseException {
public:
    explicit EInvalidEntity(const std::string& className);
};

class EPropertyNotFound : public EOrmBaseException {
public:
    EPropertyNotFound(const std::string& propertyName, const std::string& className);
};

class EColumnNotFound : public EOrmBaseException {
public:
    EColumnNotFound(const std::string& columnName, const std::string& className);
};

class EInvalidIdMemberName : public EOrmBaseException {
public:
    EInvalidIdMemberName(const std::string& memberName, const std::string& className);
};

class EMultipleColumnsFoundForAttribute : public EOrmBaseException {
public:
    // Covers both a repeated Column attribute and a mix of Column and join attributes on one
    // member.
    EMultipleColumnsFoundForAttribute(const std::string& memberName, const std::string& className);
};

class EUnsupportedMemberType : public EOrmBaseException {
public:
    // Raised by the attribute strategy when a member's type resolves to no field type.
    EUnsupportedMemberType(const std::string& typeName, const std::string& className, const std::string& memberName);
};

class EUnexpectedFieldType : public EOrmBaseException {
public:
    explicit EUnexpectedFieldType(const std::string& qualifiedTypeName);
};

class EInvalidIdType : public EOrmBaseException {
public:
    explicit EInvalidIdType(const std::string& className);
};

class EInvalidAssociation : public EOrmBaseException {
public:
    EInvalidAssociation(const std::string& className, const std::string& memberName);
};

class EInvalidReferencedColumnName : public EOrmBaseException {
public:
    EInvalidReferencedColumnName(const std::string& columnName, const std::string& className);
};

// A value that could not be converted between its database and its member form; keeps
// the class, column and value for whoever handles it.
class EValueConvertFail : public EOrmBaseException {
public:
    const std::string& EntityClassName() const { return FEntityClassName; }
    const std::string& ColumnName() const { return FColumnName; }
    // The value that failed to convert, kept whole whether or not it has a text form.
    const Base::TValue& Value() const { return FValue; }

protected:
    // Protected, so only subclasses construct it, each supplying its exception name and message
    // pattern.
    EValueConvertFail(std::string exceptionName, const std::string& text, std::string className, std::string columnName,
                      const std::string& memberName, Base::TValue value);

private:
    std::string FEntityClassName;
    std::string FColumnName;
    Base::TValue FValue;
};

class EIdValueConvertFail : public EValueConvertFail {
public:
    // Raised when an identifier value cannot be checked or converted.
    EIdValueConvertFail(std::string className, std::string columnName, const std::string& memberName,
                        Base::TValue value);
};

class EDBToObjectConvertFail : public EValueConvertFail {
public:
    // Raised when a database value cannot be converted to its member.
    EDBToObjectConvertFail(std::string className, std::string columnName, const std::string& memberName,
                           Base::TValue value);
};

}  // namespace Orm
