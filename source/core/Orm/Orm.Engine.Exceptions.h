/*
 * Declares the exceptions TObjectManager raises when an entity's identifier or managed state does
 * not allow the requested operation, and the one raised when a manager is built without a
 * connection.
 */
#pragma once

#include <string>

#include "Orm.Exceptions.h"

namespace Orm {

// Raised when an entity with a null identifier would enter the identity map.
class EIdNotSetException : public EOrmBaseException {
public:
    explicit EIdNotSetException(const std::string& className);
};

class ECannotSaveWithId : public EOrmBaseException {
public:
    explicit ECannotSaveWithId(const std::string& className);
};

class ECannotRemoveWithoutId : public EOrmBaseException {
public:
    explicit ECannotRemoveWithoutId(const std::string& className);
};

class EObjectAlreadyPersistent : public EOrmBaseException {
public:
    EObjectAlreadyPersistent(const std::string& className, const std::string& id);
};

class EObjectAlreadyDetached : public EOrmBaseException {
public:
    explicit EObjectAlreadyDetached(const std::string& className);
};

// Raised by Merge for an identifier that neither the map nor the database holds.
class EIdNotFoundInMerge : public EOrmInternalError {
public:
    EIdNotFoundInMerge(const std::string& className, const std::string& id);
};

class ECannotUpdateWithoutId : public EOrmBaseException {
public:
    explicit ECannotUpdateWithoutId(const std::string& className);
};

class EObjectNotPersistent : public EOrmBaseException {
public:
    explicit EObjectNotPersistent(const std::string& className);
};

// Raised by TObjectManager's constructor for a null connection.
class ENoManagerConnection : public EOrmInternalError {
public:
    ENoManagerConnection();
};

}  // namespace Orm
