/*
 * Encodes bytes as standard padded Base64 and decodes it back. The reverse table is built at
 * compile time from the same alphabet, so both directions agree.
 */
#include "Base.Base64.h"

#include <array>

namespace Base {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, "=" included, maps to -1, so one sign test rejects it.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return values;
}();

}  // namespace

std::string Base64Encode(const TBytes& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        text += kAlphabet[n >> 18];
        text += kAlphabet[n >> 12 & 63];
        text += kAlphabet[n >> 6 & 63];
        text += kAlphabet[n & 63];
    }
    // One or two bytes remain. One byte gives two characters and "==", two give three characters
    // and "="; the missing low bytes count as zero.
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint32_t n = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[n >> 18];
        text += kAlphabet[n >> 12 & 63];
        text += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<TBytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    TBytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is looked for only in the last group, so an "=" anywhere earlier reaches the
        // table and fails. "AB=C" counts one pad in the wrong place and fails below.
        const size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        uint32_t n = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // A padded position counts as zero so the shifts stay aligned; any other character
            // there gives -1 and the text is refused.
            const int value = j >= 4 - padding ? (c == '=' ? 0 : -1) : kValues[static_cast<unsigned char>(c)];
            if (value < 0) {
                return std::nullopt;
            }
            n = n << 6 | static_cast<uint32_t>(value);
        }
        // A group yields three bytes, two with one pad and one with two; empty text yields no
        // bytes.
        bytes.push_back(static_cast<uint8_t>(n >> 16));
        if (padding < 2) bytes.push_back(static_cast<uint8_t>(n >> 8));
        if (padding < 1) bytes.push_back(static_cast<uint8_t>(n));
    }
    return bytes;
}

}  // namespace Base
