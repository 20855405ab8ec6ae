#pragma once

#include <string>

namespace Base {

// How a data store refused a statement, where its caller can act on it: a lock another
// transaction holds was not granted within the lock time-out, or a value was too long for
// its column, out of its type's range, or against a constraint.
enum class TStoreRefusal { None, LockTimeout, TooLong, OutOfRange, Constraint };

// Implemented by a data store's exception classes next to Exception, so that the layers
// above tell its refusals apart without knowing the store.
class IStoreRefusal {
public:
    virtual ~IStoreRefusal() = default;
    virtual TStoreRefusal Refusal() const = 0;
    // The column the store names in its refusal; empty when it names none.
    virtual const std::string& RefusedColumn() const = 0;
    // Whether the failure ended the connection to the store rather than one statement.
    virtual bool ConnectionLost() const { return false; }
};

}  // namespace Base
