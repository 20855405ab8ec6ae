#pragma once

#include <string>

#include "Base.Exceptions.h"
#include "Base.StoreRefusal.h"
#include "Orm.Exceptions.h"

namespace Orm {

struct TColumn;

// The database refused a value written for an entity: too long for its column, out of its
// type's range, or against a constraint. The column is the one the database named, or the
// one whose value is too long for it; null when neither tells. The message is the
// database's own.
class EOrmValueRefused : public EOrmBaseException {
public:
    EOrmValueRefused(Base::TStoreRefusal refusal, const TColumn* column, std::string storeMessage);
    Base::TStoreRefusal Refusal() const { return FRefusal; }
    const TColumn* Column() const { return FColumn; }

private:
    Base::TStoreRefusal FRefusal;
    const TColumn* FColumn;
};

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
