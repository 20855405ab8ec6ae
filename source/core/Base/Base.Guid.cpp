/*
 * Converts a TGuid to and from its 36-character 8-4-4-4-12 text, mapping each pair of hexadecimal
 * digits to one byte in text order. Both directions walk the same 36 positions, and IsDash marks
 * the four separators.
 */
#include "Base.Guid.h"

namespace Base {

namespace {

constexpr bool IsDash(size_t position) { return position == 8 || position == 13 || position == 18 || position == 23; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string TGuid::ToString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    size_t byte = 0;
    for (size_t i = 0; i < 36; ++i) {
        if (IsDash(i)) {
            text += '-';
            continue;
        }
        // The high nibble comes first. The extra ++i below steps over the pair's second digit, so
        // the 16 bytes fill the 32 digit positions.
        text += kHex[Bytes[byte] >> 4];
        text += kHex[Bytes[byte] & 15];
        ++byte;
        ++i;
    }
    return text;
}

std::optional<TGuid> TGuid::Parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    TGuid guid;
    size_t byte = 0;
    for (size_t i = 0; i < 36; ++i) {
        if (IsDash(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int high = HexValue(text[i]);
        // Pairs never straddle a separator, so i + 1 is always a digit position within the 36
        // characters.
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        guid.Bytes[byte++] = static_cast<uint8_t>(high << 4 | low);
        ++i;
    }
    return guid;
}

std::optional<TGuid> TGuid::ParseBraced(std::string_view text) {
    // Braces are stripped only as a matching pair around 38 characters. Any other text goes to
    // Parse, which refuses everything but 36 characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        return Parse(text.substr(1, 36));
    }
    return Parse(text);
}

}  // namespace Base
