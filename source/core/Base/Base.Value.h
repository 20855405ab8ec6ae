#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Base.DateTime.h"
#include "Base.Object.h"

namespace Base {

using TBytes = std::vector<uint8_t>;

// A tagged value: what a member, a parameter or a column holds, or nothing at all. An
// object (an entity, a stream, a criteria, a boxed list) travels as a reference that does
// not own it: whoever hands one over says who frees it.
using TValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, TDateTime, TBytes, TObject*>;

class TValue : public TValueVariant {
public:
    using TValueVariant::TValueVariant;
    TValue(const char* text) : TValueVariant(std::string(text)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(*this); }

    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(*this);
    }

    // The held value; throws std::bad_variant_access when it holds another kind.
    template <class T>
    const T& As() const {
        return std::get<T>(*this);
    }
};

}  // namespace Base
