/*
 * Implements the out-of-line text helpers: ASCII case conversion, trimming of blanks and control
 * characters, and percent decoding. Bytes from 0x80 on pass through unchanged.
 */
#include "Base.Text.h"

#include <algorithm>

namespace Base {

std::string LowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerChar);
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperChar);
    return out;
}

std::string_view Trim(std::string_view text) {
    // The unsigned comparison keeps UTF-8 bytes from 0x80 on, which are negative as signed char,
    // from counting as blank.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string PercentDecodeBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    // The call moves i onto the second hex digit, and ++i steps past it. So "%41" yields one byte
    // in a single turn.
    for (size_t i = 0; i < text.size(); ++i) bytes += PercentDecodedByte(text, i);
    return bytes;
}

}  // namespace Base
