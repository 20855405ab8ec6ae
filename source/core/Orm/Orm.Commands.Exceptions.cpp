/*
 * Builds the command-time exceptions of the ORM. Each one hands EOrmBaseException a fixed class
 * name and a message. The messages for failed updates, deletes and identifier reads are filled in
 * by Format from the class, identifier, table or field given.
 */
#include "Orm.Commands.Exceptions.h"

namespace Orm {

using Base::Format;

// The database's own text becomes the message unchanged; the refusal kind and the column, which
// may be null, are kept apart for callers that tell refusals apart.
EOrmValueRefused::EOrmValueRefused(Base::TStoreRefusal refusal, const TColumn* column, std::string storeMessage)
    : EOrmBaseException("EOrmValueRefused", std::move(storeMessage)), FRefusal(refusal), FColumn(column) {}

ESelectAlreadyOpen::ESelectAlreadyOpen()
    : EOrmBaseException("ESelectAlreadyOpen",
                        "Cannot start selecting objects. A select operation has been already started.") {}

ESelectNotOpen::ESelectNotOpen()
    : EOrmBaseException("ESelectNotOpen", "Cannot fetch object. A select operation has not been started.") {}

ECursorNotFetching::ECursorNotFetching()
    : EOrmBaseException("ECursorNotFetching", "Cannot fetch object, cursor fetching has not started.") {}

ENilObjectReturned::ENilObjectReturned()
    : EOrmBaseException("ENilObjectReturned",
                        "No object returned from database. Check if id column in database has a valid value.") {}

// Both values are quoted in the message, e.g. class "TCustomer" with Id "42".
ENoRecordsUpdated::ENoRecordsUpdated(const std::string& className, const std::string& id)
    : EOrmBaseException(
          "ENoRecordsUpdated",
          Format("No records affected by update operation. Entity class: \"%s\", Id: \"%s\"", {className, id})) {}

ENoRecordsDeleted::ENoRecordsDeleted(const std::string& className, const std::string& id)
    : EOrmBaseException(
          "ENoRecordsDeleted",
          Format("No records affected by delete operation. Entity class: \"%s\", Id: \"%s\"", {className, id})) {}

ECannotGetLastInsertId::ECannotGetLastInsertId(const std::string& className)
    : EOrmBaseException("ECannotGetLastInsertId",
                        Format("Cannot get Last Insert Id for entity of type %s.", {className})) {}

// For a failure where the table and field are known instead of the entity class.
ECannotGetLastInsertId::ECannotGetLastInsertId(const std::string& table, const std::string& field)
    : EOrmBaseException("ECannotGetLastInsertId",
                        Format("Cannot get Last Insert Id from table %s, field %s.", {table, field})) {}

}  // namespace Orm
