/*
 * Builds the messages of the exceptions the object manager raises. Each one passes its own class
 * name as the exception's name, together with a message that Base::Format makes from the entity's
 * class name and, for two of them, the identifier text. EIdNotFoundInMerge and
 * ENoManagerConnection derive from EOrmInternalError; the rest derive from EOrmBaseException.
 */
#include "Orm.Engine.Exceptions.h"

namespace Orm {

using Base::Format;

EIdNotSetException::EIdNotSetException(const std::string& className)
    : EOrmBaseException("EIdNotSetException", Format("Id not set on entity of class %s.", {className})) {}

ECannotSaveWithId::ECannotSaveWithId(const std::string& className)
    : EOrmBaseException(
          "ECannotSaveWithId",
          Format("Cannot save object of class %s. The object already has an id, use merge instead.", {className})) {}

ECannotRemoveWithoutId::ECannotRemoveWithoutId(const std::string& className)
    : EOrmBaseException("ECannotRemoveWithoutId",
                        Format("Cannot remove object of class %s. The object doesn't have an id.", {className})) {}

EObjectAlreadyPersistent::EObjectAlreadyPersistent(const std::string& className, const std::string& id)
    : EOrmBaseException(
          "EObjectAlreadyPersistent",
          Format("Cannot turn persistent object of class %s with id %s. The object is already in persistent context.",
                 {className, id})) {}

EObjectAlreadyDetached::EObjectAlreadyDetached(const std::string& className)
    : EOrmBaseException(
          "EObjectAlreadyDetached",
          Format("Cannot remove or detach object of class %s. The object is not in persistent context.", {className})) {
}

EIdNotFoundInMerge::EIdNotFoundInMerge(const std::string& className, const std::string& id)
    : EOrmInternalError("EIdNotFoundInMerge",
                        Format("Cannot merge object of type %s. Object with Id %s does not exist.", {className, id})) {}

ECannotUpdateWithoutId::ECannotUpdateWithoutId(const std::string& className)
    : EOrmBaseException(
          "ECannotUpdateWithoutId",
          Format("Cannot update object of class %s. The object doesn't have an id, use Save instead.", {className})) {}

EObjectNotPersistent::EObjectNotPersistent(const std::string& className)
    : EOrmBaseException("EObjectNotPersistent",
                        Format("Cannot refresh object of class %s. The object is not persistent.", {className})) {}

ENoManagerConnection::ENoManagerConnection()
    : EOrmInternalError("ENoManagerConnection", "No connection available. Cannot create manager.") {}

}  // namespace Orm
