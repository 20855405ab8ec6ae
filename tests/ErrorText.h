#pragma once

#include <string>

#include "Base.Exceptions.h"

// "<exception class>: <message>" of what the action raises, so a test states both at once.
template <class F>
std::string ErrorOf(F action) {
    try {
        action();
    } catch (const Base::Exception& e) {
        return e.ClassName() + ": " + e.Message();
    }
    return "no exception";
}
