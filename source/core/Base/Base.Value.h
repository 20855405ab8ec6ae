#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Base.DateTime.h"

namespace Base {

using TBytes = std::vector<uint8_t>;

// A tagged value: what a member, a parameter or a column holds, or nothing at all.
using TValueVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, TDateTime, TBytes>;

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
