#pragma once

#include <string>

#include "Orm.Exceptions.h"

namespace Orm {

class ESelectAlreadyOpen : public EOrmBaseException {
public:
    ESelectAlreadyOpen();
};

class ESelectNotOpen : public EOrmBaseException {
public:
    ESelectNotOpen();
};

class ECursorNotFetching : public EOrmBaseException {
public:
    ECursorNotFetching();
};

class ENilObjectReturned : public EOrmBaseException {
public:
    ENilObjectReturned();
};

class ENoRecordsUpdated : public EOrmBaseException {
public:
    ENoRecordsUpdated(const std::string& className, const std::string& id);
};

class ENoRecordsDeleted : public EOrmBaseException {
public:
    ENoRecordsDeleted(const std::string& className, const std::string& id);
};

// The identifier of a new row could not be read (unit of the identifier generators).
class ECannotGetLastInsertId : public EOrmBaseException {
public:
    explicit ECannotGetLastInsertId(const std::string& className);
    ECannotGetLastInsertId(const std::string& table, const std::string& field);
};

}  // namespace Orm
