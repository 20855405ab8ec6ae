#pragma once

#include <string>

#include "Base.Exceptions.h"

namespace Orm {

// Every mapping and persistence error derives from EOrmBaseException.
QM_DECLARE_EXCEPTION(EOrmBaseException, Base::Exception);

// A broken internal assumption of the mapping layer rather than a caller's mistake.
class EOrmInternalError : public EOrmBaseException {
public:
    explicit EOrmInternalError(const std::string& message)
        : EOrmBaseException("EOrmInternalError", "ORM Internal error: " + message) {}

protected:
    EOrmInternalError(std::string className, const std::string& message)
        : EOrmBaseException(std::move(className), "ORM Internal error: " + message) {}
};

}  // namespace Orm
