#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Base {

// ASCII case folding: identifiers, names and keywords compared or normalised here are
// ASCII, and user text is never case-folded through these. Other bytes stay as they are,
// whatever the locale.
constexpr char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool IsAsciiLetter(char c) { return UpperChar(c) >= 'A' && UpperChar(c) <= 'Z'; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
// Inline: header and segment look-ups compare names many times per request.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    // Names compared are mostly spelt alike: eight bytes at a time for as long as they are.
    for (std::uint64_t x, y; i + sizeof x <= a.size(); i += sizeof x) {
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) break;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i] && LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}
// The position of the first character of `text` that is one of `set` (a handful of
// characters), or the size of `text`: string_view's own find_first_of looks each character
// up in the set with a call, which costs more than the scan itself on request paths.
inline std::size_t FindFirstOf(std::string_view text, std::string_view set, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i)
        for (const char c : set)
            if (text[i] == c) return i;
    return text.size();
}
// `text` without the white space around it; every control character counts as white
// space, as around header values.
std::string_view Trim(std::string_view text);

// Hexadecimal digits, written upper-case and read in either case (-1 for any other char).
inline constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr int HexDigitValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    const char upper = UpperChar(c);
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// The byte at `i` of `text`, "%" and two hexadecimal digits read as the byte of that value;
// `i` is left on the last character read. Any other character, a "%" without two digits
// included, is itself.
inline char PercentDecodedByte(std::string_view text, std::size_t& i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
    if (low < 0) return text[i];
    i += 2;
    return static_cast<char>(high * 16 + low);
}

// Turns each "%" followed by two hexadecimal digits into the byte of that value; every
// other character, a "%" without two digits included, stays. The result is bytes: whoever
// needs text makes it valid UTF-8 afterwards.
std::string PercentDecodeBytes(std::string_view text);

}  // namespace Base
