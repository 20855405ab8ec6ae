/*
 * Validates, repairs, measures and compares UTF-8 text. Utf8SequenceCheck is the one rule for a
 * multi-byte sequence. WellFormedUtf8Length, RepairUtf8 and the UTF-16 reader each skip ASCII runs
 * with AsciiRunEnd and call it at every other byte. ValidUtf8 keeps the well-formed prefix as it
 * is and replaces each ill-formed piece of the rest with the three bytes of kUtf8Replacement.
 */
#include "Base.Utf8.h"

#include <cstring>
#include <utility>

namespace Base {

namespace {

// The end of the run of ASCII bytes starting at `s`, eight at a time where it can.
const unsigned char* AsciiRunEnd(const unsigned char* s, const unsigned char* e) {
    while (e - s >= 8) {
        uint64_t word;
        std::memcpy(&word, s, 8);
        // The mask holds the high bit of each of the eight bytes. Any set bit means a non-ASCII
        // byte in the word, and the byte loop below finds which one.
        if (word & 0x8080808080808080ull) break;
        s += 8;
    }
    while (s < e && *s < 0x80) ++s;
    return s;
}

}  // namespace

// Returns the length (2 to 4) of a well-formed sequence, 0 when the end cuts off a sequence that
// fits so far, and -i when byte i does not fit. A failing lead, ASCII included, gives -1. -i is
// the number of bytes forming one ill-formed piece, so E0 80 skips only the lead.
int Utf8SequenceCheck(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = p[0];
    int length = 0;
    // The second byte has a narrower range after some leads: that is what excludes
    // overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end) return 0;
        const unsigned char c = p[i];
        const bool fits = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!fits) return -i;
    }
    return length;
}

size_t WellFormedUtf8Length(const unsigned char* s, size_t count) {
    const unsigned char* p = s;
    const unsigned char* const e = s + count;
    for (;;) {
        p = AsciiRunEnd(p, e);
        if (p == e) return count;
        const int k = Utf8SequenceCheck(p, e);
        // A failing or cut-off sequence ends the prefix at its lead byte.
        if (k <= 0) return static_cast<size_t>(p - s);
        p += k;
    }
}

bool IsValidUtf8(std::string_view bytes) {
    return WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == bytes.size();
}

// out needs room for three bytes per input byte, the case where every byte is a piece of its own.
char* RepairUtf8(const unsigned char* s, const unsigned char* e, char* out) {
    while (s < e) {
        const unsigned char* const r = AsciiRunEnd(s, e);
        std::memcpy(out, s, static_cast<size_t>(r - s));
        out += r - s;
        s = r;
        if (s == e) break;
        const int k = Utf8SequenceCheck(s, e);
        if (k > 0) {
            std::memcpy(out, s, static_cast<size_t>(k));
            out += k;
            s += k;
        } else {
            // A start cut short by the end is one ill-formed piece of its own.
            std::memcpy(out, kUtf8Replacement, 3);
            out += 3;
            // A negative k skips that many bytes. Zero means the rest is a cut-off sequence, so a
            // trailing E2 82 becomes one replacement.
            s = k < 0 ? s - k : e;
        }
    }
    return out;
}

std::string ValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t valid = WellFormedUtf8Length(s, bytes.size());
    if (valid == bytes.size()) return std::string(bytes);
    // The buffer is sized for the worst case: with 10 bytes of which 4 are valid, that is 4 + 3 ×
    // 6 = 22 bytes, shrunk once the repair is done.
    std::string out(valid + 3 * (bytes.size() - valid), '\0');
    char* const end = RepairUtf8(s + valid, s + bytes.size(), out.data() + valid);
    std::memcpy(out.data(), bytes.data(), valid);
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

// "héllo" with 2 characters: lead bytes are seen at 0, 1 and 3, and the third start returns bytes
// 0 to 2, "hé". A stray continuation byte stays with the character before it.
std::string_view Utf8Head(std::string_view text, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Every byte that is not a continuation byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters) return text.substr(0, i);
    }
    return text;
}

// Every value from 0x10000 on takes the four-byte form, so out must have room for four bytes.
int EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

namespace {

// Reads the UTF-16 code units of a UTF-8 text one at a time.
class TUtf16Units {
public:
    explicit TUtf16Units(std::string_view text)
        : FP(reinterpret_cast<const unsigned char*>(text.data())), FEnd(FP + text.size()) {}

    // A pending low surrogate keeps the reader from ending after its last byte.
    bool AtEnd() const { return FLow == 0 && FP == FEnd; }
    char16_t Next() {
        if (FLow != 0) return std::exchange(FLow, 0);
        const char32_t cp = Decode();
        if (cp < 0x10000) return static_cast<char16_t>(cp);
        // U+1F600 is 0xF600 above 0x10000. It yields D800 + 0x3D = D83D now and DC00 + 0x200 =
        // DE00 on the next call.
        FLow = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    }

private:
    char32_t Decode() {
        const unsigned char lead = *FP;
        if (lead < 0x80) return *FP++;
        const int length = Utf8SequenceCheck(FP, FEnd);
        if (length <= 0) {
            // An ill-formed piece is skipped as RepairUtf8 skips it and reads as one
            // kReplacementChar.
            FP += length < 0 ? -length : FEnd - FP;
            return kReplacementChar;
        }
        // The lead keeps 5, 4 or 3 payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 or 4.
        char32_t cp = lead & (0xFF >> (length + 1));
        for (int i = 1; i < length; ++i) cp = (cp << 6) | (FP[i] & 0x3F);
        FP += length;
        return cp;
    }

    const unsigned char* FP;
    const unsigned char* FEnd;
    char16_t FLow = 0;
};

}  // namespace

// Orders by UTF-16 code units, so a character above U+FFFF, with its surrogate starting at D800,
// sorts before U+E000 to U+FFFF. A text that is a prefix of the other comes first. Returns -1, 0
// or 1.
int CompareUtf16(std::string_view a, std::string_view b) {
    TUtf16Units left(a);
    TUtf16Units right(b);
    while (!left.AtEnd() && !right.AtEnd()) {
        const char16_t l = left.Next();
        const char16_t r = right.Next();
        if (l != r) return l < r ? -1 : 1;
    }
    return left.AtEnd() ? (right.AtEnd() ? 0 : -1) : 1;
}

size_t CodePointCount(std::string_view text) {
    size_t count = 0;
    // Only bytes outside 80 to BF count, one for each character start.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace Base
