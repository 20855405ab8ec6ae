#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Base {

// A 128-bit identifier, kept in the byte order of its text form.
struct TGuid {
    std::array<uint8_t, 16> Bytes{};

    bool operator==(const TGuid&) const = default;
    bool IsEmpty() const { return *this == TGuid{}; }

    // The 36-character form: 8-4-4-4-12 upper-case hexadecimal digits, no braces.
    std::string ToString() const;
    // The 36-character form only (hexadecimal digits of either case).
    static std::optional<TGuid> Parse(std::string_view text);
    // The 36-character form, or the same in braces (38 characters).
    static std::optional<TGuid> ParseBraced(std::string_view text);
};

}  // namespace Base
