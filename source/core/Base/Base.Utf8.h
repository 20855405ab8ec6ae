#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Base {

// UTF-8 as the rest of the system needs it: text is valid UTF-8, and every ill-formed
// sequence met at a boundary (client bytes, lone UTF-16 surrogates, broken database text)
// becomes U+FFFD, one per maximal ill-formed subpart, as decoders conventionally do.

constexpr char32_t kReplacementChar = 0xFFFD;

// The bytes of U+FFFD in UTF-8.
constexpr char kUtf8Replacement[3] = {'\xEF', '\xBF', '\xBD'};

// Looks at the sequence starting at `p` (which must be a byte of 0x80 or above) and before
// `end`. Returns its length when it is a complete well-formed sequence; 0 when the bytes up
// to `end` are a well-formed but unfinished start; otherwise minus the length of the
// ill-formed part to replace.
int Utf8SequenceCheck(const unsigned char* p, const unsigned char* end);

// The length of the longest well-formed UTF-8 prefix of the `count` bytes at `s`.
size_t WellFormedUtf8Length(const unsigned char* s, size_t count);
bool IsValidUtf8(std::string_view bytes);

// Copies the bytes from `s` to `e` to `out` with every maximal ill-formed subpart replaced
// by U+FFFD, a sequence cut short by `e` included. `out` has room for three bytes per
// input byte; returns the end of what was written.
char* RepairUtf8(const unsigned char* s, const unsigned char* e, char* out);
// `bytes` as valid UTF-8, repaired as RepairUtf8 does.
std::string ValidUtf8(std::string_view bytes);

// The first `characters` characters of UTF-8 text (all of it when it has fewer).
std::string_view Utf8Head(std::string_view text, size_t characters);

// Writes `cp` (any code point up to U+10FFFF, not a surrogate) as UTF-8 at `out` and
// returns the byte count (1 to 4).
int EncodeUtf8(char32_t cp, char* out);

// Orders two UTF-8 texts as their UTF-16 forms compare unit by unit (negative, 0 or
// positive): code points above U+FFFF, written as surrogate pairs, come before U+E000 to
// U+FFFF there, unlike in code point order.
int CompareUtf16(std::string_view a, std::string_view b);
// The number of code points in valid UTF-8 text (every byte that does not continue a
// sequence starts one).
size_t CodePointCount(std::string_view text);

}  // namespace Base
