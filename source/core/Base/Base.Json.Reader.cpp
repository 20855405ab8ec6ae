/*
 * Turns a byte stream into JSON tokens in two layers. TJsonStreamReader detects UTF-8 or UTF-16
 * from the first two bytes and refills a buffer with UTF-8 blocks, each followed by a '"' sentinel
 * at FLimit so scanning loops need no bounds checks. TJsonReader is a pull parser: DoPeek
 * classifies the next token into FPeeked, and a stack of document, array and object scopes decides
 * which separators are legal. Read methods consume the peeked token, and a mismatched one raises
 * EInvalidStateException. Numbers are kept as text and, when they are plain in-range integers, as
 * int64_t.
 */
#include "Base.Json.Reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Base.Text.h"
#include "Base.Utf8.h"

namespace Base {

// ---------------------------------------------------------------------------------------
// TJsonStreamReader

TJsonStreamReader::TJsonStreamReader(TStream& aStream) : FStream(aStream), FBuffer(new char[kBufferSize]()) {
    // The buffer starts empty with its sentinel in place; the first Refill fills it.
    FPos = FLimit = FBuffer.get();
    FBuffer[0] = '"';
    // The two probe bytes stay in FStreamBuff, and ReadBlock puts them back in front of the first
    // block.
    FStreamBuffLen = FStream.Read(reinterpret_cast<char*>(FStreamBuff), 2);
    if (FStreamBuffLen == 0) {
        FEofReached = true;
        return;
    }
    // A lone byte cannot be told apart from the start of a UTF-16 unit.
    if (FStreamBuffLen == 1) throw EInvalidJsonInput("Invalid JSON Input");
    // JSON text starts with ASCII, whose UTF-16 form has a zero high byte: "{" is 00 7B big-endian
    // and 7B 00 little-endian. When neither byte is zero, the input is read as UTF-8.
    if (FStreamBuff[0] == 0) {
        FUsingUTF16 = true;
        FBigEndian = true;
    } else if (FStreamBuff[1] == 0) {
        FUsingUTF16 = true;
    }
}

char TJsonStreamReader::PeekChar() {
    // Throws at end of input instead of returning the sentinel.
    if (CharsInBuffer() == 0) throw EEndOfInputReached("End of JSON input reached.");
    return *FPos;
}

// Refilling repeats while a block yields no text but input remains, for example when a UTF-16
// block holds only a high surrogate that is held back.
void TJsonStreamReader::Refill() {
    char* const out = FBuffer.get();
    char* end = out;
    while (end == out && !(FEofReached && FStreamBuffLen == 0)) end = FUsingUTF16 ? RefillUtf16(out) : RefillUtf8(out);
    *end = '"';
    FPos = out;
    FLimit = end;
}

// For UTF-16 the block is FStreamBuff itself, which is why memmove is used. A short read marks the
// end of the stream.
size_t TJsonStreamReader::ReadBlock(unsigned char* block) {
    // Bytes held back from the previous block come first.
    std::memmove(block, FStreamBuff, FStreamBuffLen);
    size_t count = FStreamBuffLen;
    if (!FEofReached) {
        const size_t want = kStreamBuffSize - count;
        const size_t got = FStream.Read(reinterpret_cast<char*>(block) + count, want);
        count += got;
        FEofReached = got < want;
    }
    return count;
}

char* TJsonStreamReader::RefillUtf8(char* out) {
    // Well-formed text is used where it was read; only from the first ill-formed byte on is
    // the block rewritten, with U+FFFD in place of what is broken.
    auto* const block = reinterpret_cast<unsigned char*>(out);
    const size_t count = ReadBlock(block);
    // A character split by the block boundary waits for the rest of its bytes.
    const size_t held = FEofReached ? 0 : HeldBackUtf8(block, count);
    const size_t usable = count - held;
    unsigned char carried[4];
    // The held tail is saved before the repair, because RepairUtf8 writes from out + valid and its
    // replacement characters can grow the text over block + usable.
    std::memcpy(carried, block + usable, held);
    const size_t valid = WellFormedUtf8Length(block, usable);
    char* end = out + usable;
    if (valid < usable) {
        // The ill-formed part is moved out of the block, so the repair can read it while writing
        // its output in place.
        std::memcpy(FStreamBuff, block + valid, usable - valid);
        end = RepairUtf8(FStreamBuff, FStreamBuff + (usable - valid), out + valid);
    }
    // The held bytes are stored only after the repair, overwriting the scratch copy, ready for the
    // next ReadBlock.
    std::memcpy(FStreamBuff, carried, held);
    FStreamBuffLen = held;
    return end;
}

// UTF-16 is decoded from the stream buffer into the output, and the bytes held back are moved to
// the front for the next block.
char* TJsonStreamReader::RefillUtf16(char* out) {
    const size_t count = ReadBlock(FStreamBuff);
    const size_t held = FEofReached ? 0 : HeldBackUtf16(FStreamBuff, count);
    char* const end = DecodeUtf16(FStreamBuff, FStreamBuff + count - held, out);
    std::memmove(FStreamBuff, FStreamBuff + count - held, held);
    FStreamBuffLen = held;
    return end;
}

// Looks back at most three bytes for a lead byte. Example: for a block ending in E2 82, the loop
// passes the continuation byte 82 at k = 1 and stops on E2 at k = 2, holding both bytes when
// Utf8SequenceCheck returns 0 for them. An ASCII byte holds nothing, and so does a lead byte for
// which the check does not return 0.
size_t TJsonStreamReader::HeldBackUtf8(const unsigned char* block, size_t count) {
    for (size_t k = 1; k <= 3 && k <= count; ++k) {
        const unsigned char b = block[count - k];
        if (b < 0x80) return 0;
        if (b >= 0xC0) return Utf8SequenceCheck(block + count - k, block + count) == 0 ? k : 0;
    }
    return 0;
}

// An odd trailing byte is always held. The last whole unit is held too when its high byte is D8 to
// DB. Example: little-endian D83D at the end is the bytes 3D D8; last[1] is D8, so two more bytes
// are held.
size_t TJsonStreamReader::HeldBackUtf16(const unsigned char* block, size_t count) const {
    size_t held = count % 2;
    const size_t units = count / 2;
    if (units > 0) {
        // A high surrogate waits for its low half.
        const unsigned char* last = block + 2 * (units - 1);
        const unsigned hi = FBigEndian ? last[0] : last[1];
        if (hi >= 0xD8 && hi <= 0xDB) held += 2;
    }
    return held;
}

// A high surrogate is paired with the low one that follows it, and any surrogate left unpaired
// becomes U+FFFD. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
char* TJsonStreamReader::DecodeUtf16(const unsigned char* s, const unsigned char* e, char* out) const {
    const auto unitAt = [this](const unsigned char* p) {
        return static_cast<char16_t>(FBigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
    };
    while (e - s >= 2) {
        const char16_t u = unitAt(s);
        s += 2;
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && e - s >= 2 && unitAt(s) >= 0xDC00 && unitAt(s) <= 0xDFFF) {
            cp = 0x10000 + ((u - 0xD800) << 10) + (unitAt(s) - 0xDC00);
            s += 2;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = kReplacementChar;
        }
        out += EncodeUtf8(cp, out);
    }
    if (s < e) out += EncodeUtf8(kReplacementChar, out);  // an odd last byte
    return out;
}

// ---------------------------------------------------------------------------------------
// TJsonReader: classification tables

namespace {

using TState = TJsonReader::TJsonState;

// Builds a 256-entry membership table at compile time, indexed by the character as an unsigned
// byte.
constexpr std::array<bool, 256> MakeTable(std::string_view members) {
    std::array<bool, 256> table{};
    for (const char c : members) table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr auto kWhiteSpace = MakeTable("\t\n\f\r ");
// What may follow a keyword or a number; everything else would be part of the literal.
constexpr auto kDelimiter = MakeTable("\t\n\f\r #,/:;[\\]{}");

bool IsWhiteSpace(char c) { return kWhiteSpace[static_cast<unsigned char>(c)]; }

// The scanning loops below read eight characters at a time. They may look up to seven
// bytes past the stop byte, which the block's spare room allows, but they never act on
// them: a word holding the stop byte always fails their test.
constexpr uint64_t kEachByte = 0x0101010101010101ull;

// memcpy reads eight bytes from any alignment without breaking aliasing rules.
uint64_t LoadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The zero-byte test: x has a zero byte exactly where word holds c, and (x - kEachByte) & ~x &
// (kEachByte << 7) is non-zero if and only if some byte of x is zero.
bool HasByte(uint64_t word, char c) {
    const uint64_t x = word ^ (kEachByte * static_cast<unsigned char>(c));
    return ((x - kEachByte) & ~x & (kEachByte << 7)) != 0;
}

// Indentation makes long runs of spaces, so they are passed a word at a time.
const char* SkipWhiteSpaceIn(const char* p) {
    for (;;) {
        // The jump is taken only when all eight bytes are spaces; a tab, a newline or the sentinel
        // makes the loop step one character at a time.
        if (*p == ' ' && LoadWord(p) == kEachByte * ' ') {
            p += 8;
            continue;
        }
        if (!IsWhiteSpace(*p)) return p;
        ++p;
    }
}

// The next double quote or backslash at or after `p`.
const char* FindQuoteOrEscape(const char* p) {
    // The word test only tells that the eight bytes hold a quote or a backslash; the byte loop
    // after it finds the first of them.
    for (;;) {
        const uint64_t word = LoadWord(p);
        if (HasByte(word, '"') || HasByte(word, '\\')) break;
        p += 8;
    }
    while (*p != '"' && *p != '\\') ++p;
    return p;
}

bool IsDelimiter(char c) { return kDelimiter[static_cast<unsigned char>(c)]; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Indexed by TJsonState's ordinal, so its order must follow that enumeration: Buffered maps to
// Text, DoubleQuotedName to Name and Int64 to Number.
constexpr TJsonToken kTokenOf[] = {
    TJsonToken::Eof,  // None is never reported
    TJsonToken::BeginObject, TJsonToken::EndObject, TJsonToken::BeginArray, TJsonToken::EndArray, TJsonToken::Boolean,
    TJsonToken::Boolean,     TJsonToken::Null,      TJsonToken::Text,       TJsonToken::Text,     TJsonToken::Name,
    TJsonToken::Number,      TJsonToken::Number,    TJsonToken::Eof,
};

}  // namespace

// Also in TJsonState order, and used only for error messages.
std::string_view TJsonReader::StateName(TJsonState state) {
    static constexpr std::string_view kNames[] = {
        "None", "BeginObject",  "EndObject", "BeginArray",       "EndArray", "True",   "False",
        "Null", "DoubleQuoted", "Buffered",  "DoubleQuotedName", "Int64",    "Number", "EOF",
    };
    return kNames[static_cast<size_t>(state)];
}

// ---------------------------------------------------------------------------------------
// TJsonReader: tokens

TJsonReader::TJsonReader(TStream& AStream) : FReader(AStream) {
    // The bottom of the scope stack is the document itself.
    FStack[0] = TJsonScope::EmptyDocument;
    // An empty stream peeks as Eof from the start.
    if (FReader.Eof()) FPeeked = TState::Eof;
}

TJsonToken TJsonReader::Peek() { return kTokenOf[static_cast<size_t>(PeekedState())]; }

// Returns false only on an end bracket, which is how loops over array elements or object members
// stop.
bool TJsonReader::HasNext() {
    const TJsonToken token = Peek();
    return token != TJsonToken::EndObject && token != TJsonToken::EndArray;
}

// Reports the state currently peeked, not a fresh one.
void TJsonReader::RaiseInvalidState(TJsonState expected) const {
    throw EInvalidStateException(
        Format("Invalid Json parser state. Expected: %s. Actual: %s", {StateName(expected), StateName(FPeeked)}));
}

// Clearing FPeeked marks the token consumed, so the next PeekedState scans on from the reader's
// position.
void TJsonReader::Expect(TJsonState expected) {
    if (PeekedState() != expected) RaiseInvalidState(expected);
    FPeeked = TState::None;
}

void TJsonReader::Push(TJsonScope scope) {
    // Nesting deeper than kJsonMaxStackSize scopes is refused.
    if (FStackSize >= kJsonMaxStackSize) throw ETooManyDepthLevels("Maximum level of nested structured reached.");
    FStack[FStackSize++] = scope;
}

void TJsonReader::ReadBeginObject() {
    Expect(TState::BeginObject);
    Push(TJsonScope::EmptyObject);
}

void TJsonReader::ReadEndObject() {
    Expect(TState::EndObject);
    --FStackSize;
}

void TJsonReader::ReadBeginArray() {
    Expect(TState::BeginArray);
    Push(TJsonScope::EmptyArray);
}

void TJsonReader::ReadEndArray() {
    Expect(TState::EndArray);
    --FStackSize;
}

// The peek already consumed the opening quote, so ReadQuoted reads from the name's first
// character.
std::string TJsonReader::ReadName() {
    Expect(TState::DoubleQuotedName);
    return ReadQuoted();
}

// Numbers are also accepted as text. An Int64 token is rendered by to_chars, so -42 gives "-42",
// while any other number returns its literal as scanned, so 1.50e3 stays "1.50e3". A Buffered
// string is moved out.
std::string TJsonReader::ReadString() {
    switch (PeekedState()) {
        case TState::DoubleQuoted: FPeeked = TState::None; return ReadQuoted();
        case TState::Buffered: FPeeked = TState::None; return std::move(FPeekedString);
        case TState::Int64: {
            FPeeked = TState::None;
            // 24 characters hold any int64_t; the longest form, that of the minimum, takes 20.
            char digits[24];
            const auto result = std::to_chars(digits, digits + sizeof digits, FPeekedInt64);
            return std::string(digits, result.ptr);
        }
        case TState::Number:
            FPeeked = TState::None;
            return std::string(FPeekedNumber, static_cast<size_t>(FPeekedNumberLen));
        default: RaiseInvalidState(TState::DoubleQuoted);
    }
}

bool TJsonReader::ReadBoolean() {
    const TJsonState state = PeekedState();
    // The error names True as the expected state for either Boolean.
    if (state != TState::True && state != TState::False) RaiseInvalidState(TState::True);
    FPeeked = TState::None;
    return state == TState::True;
}

void TJsonReader::ReadNull() { Expect(TState::Null); }

// Consumes one value, counting brackets so that nested arrays and objects are skipped whole. Their
// peek already consumed keywords and numbers, so clearing FPeeked is enough for them. Called on a
// peeked name, it skips the name only.
void TJsonReader::SkipValue() {
    int depth = 0;
    do {
        switch (PeekedState()) {
            case TState::BeginArray:
                ReadBeginArray();
                ++depth;
                break;
            case TState::BeginObject:
                ReadBeginObject();
                ++depth;
                break;
            case TState::EndArray:
            case TState::EndObject:
                // An end bracket closes the caller's level, not a value: nothing to skip.
                if (depth == 0) return;
                FPeeked = TState::None;
                // The scope is popped directly because either bracket kind may close it.
                --FStackSize;
                --depth;
                break;
            case TState::DoubleQuoted:
            case TState::DoubleQuotedName: {
                FPeeked = TState::None;
                std::string unused;
                // Reads up to the closing quote without keeping the text.
                ReadQuotedRest<false>(unused);
                break;
            }
            case TState::Eof: return;
            default: FPeeked = TState::None; break;
        }
    } while (depth != 0);
}

// ---------------------------------------------------------------------------------------
// TJsonReader: looking ahead

char TJsonReader::SkipWhiteSpace() {
    // Tokens often follow each other directly ("a":1 or ",{"); that case stays inline.
    const char* const at = FReader.Pos();
    if (at != FReader.Limit() && !IsWhiteSpace(*at)) return *at;
    return SkipWhiteSpaceRun();
}

// SkipWhiteSpaceIn also stops at the sentinel. When it stops there, CharsInBuffer decides between
// end of input and another scan.
char TJsonReader::SkipWhiteSpaceRun() {
    for (;;) {
        const char* p = FReader.Pos();
        p = SkipWhiteSpaceIn(p);
        FReader.SetPos(p);
        if (p != FReader.Limit()) return *p;
        if (FReader.CharsInBuffer() == 0) throw TJsonStreamReader::EEndOfInputReached("End of JSON input reached.");
    }
}

// Returns true at end of input; otherwise it stops on the first non-blank character and returns
// false.
bool TJsonReader::OnlyWhiteSpaceRemains() {
    while (FReader.CharsInBuffer() != 0) {
        const char* p = FReader.Pos();
        p = SkipWhiteSpaceIn(p);
        FReader.SetPos(p);
        if (p != FReader.Limit()) return false;
    }
    return true;
}

// The scope on top decides what may come next, and it is switched to its non-empty form before the
// value is read, so the next peek expects a separator. Example for [1,2]: EmptyArray reads 1, and
// NonEmptyArray then needs ',' before 2 and ']' after it.
TJsonReader::TJsonState TJsonReader::DoPeek() {
    TJsonScope& top = Top();
    switch (top) {
        case TJsonScope::EmptyDocument: top = TJsonScope::NonEmptyDocument; return ReadValue(false);
        case TJsonScope::EmptyArray: top = TJsonScope::NonEmptyArray; return ReadValue(true);
        case TJsonScope::NonEmptyDocument:
            // Only blanks may follow the root value; a second value is refused.
            if (OnlyWhiteSpaceRemains()) return TState::Eof;
            throw EMultipleRootNotAllowed("Multiple root values not allowed");
        case TJsonScope::NonEmptyArray: {
            const char c = SkipWhiteSpace();
            // The separator is consumed before it is checked; an unexpected character throws
            // anyway.
            FReader.SetPos(FReader.Pos() + 1);
            if (c == ',') return ReadValue(false);
            // ReadEndArray pops the scope, not this peek.
            if (c == ']') return TState::EndArray;
            throw EUnterminatedArray("Unterminated array");
        }
        // A name has been read, so a colon must come before its value.
        case TJsonScope::DanglingName:
            top = TJsonScope::NonEmptyObject;
            if (SkipWhiteSpace() != ':') throw EColonExpected("Colon expected");
            FReader.SetPos(FReader.Pos() + 1);
            return ReadValue(false);
        case TJsonScope::EmptyObject: return PeekInObject(false);
        case TJsonScope::NonEmptyObject: return PeekInObject(true);
    }
    return TState::None;
}

// The scope becomes DanglingName before the name is read, so the next peek expects a colon; for an
// end bracket, ReadEndObject pops the scope anyway. A trailing comma, as in {"a":1,}, reaches the
// second check with '}' and nonEmpty set, and raises ENameExpected.
TJsonReader::TJsonState TJsonReader::PeekInObject(bool nonEmpty) {
    Top() = TJsonScope::DanglingName;
    if (nonEmpty) {
        const char c = SkipWhiteSpace();
        FReader.SetPos(FReader.Pos() + 1);
        if (c == '}') return TState::EndObject;
        if (c != ',') throw EUnterminatedObject("Unterminated object");
    }
    const char c = SkipWhiteSpace();
    if (c == '"' || (c == '}' && !nonEmpty)) {
        FReader.SetPos(FReader.Pos() + 1);
        return c == '"' ? TState::DoubleQuotedName : TState::EndObject;
    }
    throw ENameExpected("Name expected");
}

// endArrayAllowed is true only for the first element, so [] is accepted but [1,] raises
// EExpectedValue.
TJsonReader::TJsonState TJsonReader::ReadValue(bool endArrayAllowed) {
    const char c = SkipWhiteSpace();
    switch (c) {
        case '"': FReader.SetPos(FReader.Pos() + 1); return TState::DoubleQuoted;
        case '[': FReader.SetPos(FReader.Pos() + 1); return TState::BeginArray;
        case '{': FReader.SetPos(FReader.Pos() + 1); return TState::BeginObject;
        case ']':
            if (!endArrayAllowed) break;
            FReader.SetPos(FReader.Pos() + 1);
            return TState::EndArray;
        case 't':
        case 'T':
        case 'f':
        case 'F':
        case 'n':
        case 'N': return ReadKeyword(c);
        default:
            if (c == '-' || IsDigit(c)) return ReadNumber();
            break;
    }
    throw EExpectedValue("Value expected but invalid character found");
}

// Keywords match case-insensitively, so TRUE, Null and fAlSe all read. The letters after the first
// are compared through NextChar.
TJsonReader::TJsonState TJsonReader::ReadKeyword(char first) {
    const char lower = static_cast<char>(first | 0x20);
    const std::string_view word = lower == 't' ? "true" : lower == 'f' ? "false" : "null";
    FReader.SetPos(FReader.Pos() + 1);
    for (size_t i = 1; i < word.size(); ++i) {
        // ASCII letters only differ from their lower-case form in bit 0x20.
        if ((FReader.NextChar() | 0x20) != word[i]) throw EExpectedValue("Value expected but invalid character found");
    }
    // The character after the keyword must be a delimiter or the end of input, so "nullx" is
    // refused.
    if (!FReader.Eof() && !IsDelimiter(*FReader.Pos()))
        throw EExpectedValue("Value expected but invalid character found");
    return lower == 't' ? TState::True : lower == 'f' ? TState::False : TState::Null;
}

// Scans the literal with a small state machine, copying it into FPeekedNumber while accumulating
// its integer part. A leading zero may not be followed by a digit, so "01" fails while "0.5"
// reads. A sign may only open the number or the exponent. The text must end on a digit, so "1.",
// "1e" and "-" fail.
TJsonReader::TJsonState TJsonReader::ReadNumber() {
    enum class N { None, Sign, Digit, Point, Fraction, ExpMark, ExpSign, ExpDigit };
    N state = N::None;
    bool negative = false;
    bool leadingZero = false;
    bool fits = true;
    int64_t value = 0;  // accumulated negated: the negative range is the larger one
    int len = 0;
    while (FReader.CharsInBuffer() != 0) {
        const char c = *FReader.Pos();
        N next = N::None;
        if (IsDigit(c)) {
            switch (state) {
                case N::None:
                case N::Sign:
                    next = N::Digit;
                    leadingZero = c == '0';
                    break;
                case N::Digit:
                    if (leadingZero) throw EExpectedValue("Value expected but invalid character found");
                    next = N::Digit;
                    break;
                case N::Point:
                case N::Fraction: next = N::Fraction; break;
                default: next = N::ExpDigit; break;
            }
        } else if (c == '-' && (state == N::None || state == N::ExpMark)) {
            next = state == N::None ? N::Sign : N::ExpSign;
            // Only a leading minus makes the number negative; one in the exponent does not.
            negative = negative || state == N::None;
        } else if (c == '+' && state == N::ExpMark) {
            next = N::ExpSign;
        } else if (c == '.' && state == N::Digit) {
            next = N::Point;
        } else if ((c == 'e' || c == 'E') && (state == N::Digit || state == N::Fraction)) {
            next = N::ExpMark;
        } else {
            break;
        }
        // Literals longer than 254 characters are refused, which leaves room for the terminating
        // zero.
        if (len == 254) throw EExpectedValue("Value expected but invalid character found");
        FPeekedNumber[len++] = c;
        FReader.SetPos(FReader.Pos() + 1);
        if (next == N::Digit && fits) {
            const int digit = c - '0';
            // value * 10 - digit stays at or above the minimum exactly when value >= (min + digit)
            // / 10. Example with digit 8: (min + 8) / 10 is -922337203685477580, and that value
            // times ten minus eight is the minimum itself. Once fits is false, the digits are
            // still kept as text.
            fits = value >= (std::numeric_limits<int64_t>::min() + digit) / 10;
            if (fits) value = value * 10 - digit;
        }
        state = next;
    }
    // As with keywords, a number must be followed by a delimiter or the end of input.
    if (FReader.CharsInBuffer() != 0 && !IsDelimiter(*FReader.Pos()))
        throw EExpectedValue("Value expected but invalid character found");
    FPeekedNumber[len] = 0;
    FPeekedNumberLen = len;
    // An integer without fraction or exponent becomes Int64 when it fits. "-12" accumulates 0, -1
    // and -12 and is kept as it is; "12" accumulates -12 and is negated to 12. The minimum has no
    // positive counterpart, so 9223372036854775808 reads as Number while -9223372036854775808
    // reads as Int64.
    if (state == N::Digit && fits && (negative || value != std::numeric_limits<int64_t>::min())) {
        FPeekedInt64 = negative ? value : -value;
        return TState::Int64;
    }
    if (state == N::Digit || state == N::Fraction || state == N::ExpDigit) return TState::Number;
    throw EExpectedValue("Value expected but invalid character found");
}

// ---------------------------------------------------------------------------------------
// TJsonReader: strings

std::string TJsonReader::ReadQuoted() {
    // Most strings end in the current block without an escape: one copy straight out.
    const char* const start = FReader.Pos();
    const char* const p = FindQuoteOrEscape(start);
    std::string text(start, p);
    // A quote at FLimit is the sentinel, not the closing quote, and the string continues in the
    // next block.
    if (*p == '"' && p != FReader.Limit()) {
        FReader.SetPos(p + 1);
        return text;
    }
    // The text read so far is kept, and the slow path continues from the quote or backslash found.
    FReader.SetPos(p);
    ReadQuotedRest<true>(text);
    return text;
}

// Keep is false when skipping: the same scanning runs, but nothing is stored.
template <bool Keep>
void TJsonReader::ReadQuotedRest(std::string& text) {
    // A \u escape gives one UTF-16 code unit; a high surrogate waits here for the low one
    // that must come in the very next escape, and one left alone becomes U+FFFD.
    char16_t pendingHigh = 0;
    char encoded[4];
    // A high surrogate followed by anything other than a low-surrogate escape is written as U+FFFD
    // through this lambda, before the next text.
    const auto flushPending = [&] {
        if (Keep && pendingHigh != 0) text.append(kUtf8Replacement, 3);
        pendingHigh = 0;
    };
    for (;;) {
        const char* const start = FReader.Pos();
        const char* const p = FindQuoteOrEscape(start);
        if (p != start) {
            flushPending();
            if (Keep) text.append(start, p);
        }
        FReader.SetPos(p);
        // Stopping at FLimit means the sentinel was hit: either input has ended, or the next block
        // is scanned.
        if (p == FReader.Limit()) {
            if (FReader.CharsInBuffer() == 0) throw TJsonStreamReader::EEndOfInputReached("End of JSON input reached.");
            continue;
        }
        FReader.SetPos(p + 1);
        if (*p == '"') {
            flushPending();
            return;
        }
        const char escaped = FReader.NextChar();
        if (escaped != 'u') {
            flushPending();
            char c = escaped;
            switch (escaped) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                default: break;  // the character itself, the first byte of it when it is wider
            }
            if (Keep) text.push_back(c);
            continue;
        }
        const char16_t unit = ReadEscapedCodeUnit();
        if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh != 0) {
            const char32_t cp = 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
            pendingHigh = 0;
            if (Keep) text.append(encoded, EncodeUtf8(cp, encoded));
            continue;
        }
        flushPending();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh = unit;
        } else if (Keep) {
            // A low surrogate without a pending high one becomes U+FFFD.
            const char32_t cp = unit >= 0xDC00 && unit <= 0xDFFF ? kReplacementChar : unit;
            text.append(encoded, EncodeUtf8(cp, encoded));
        }
    }
}

// Reads four hex digits, most significant first, so "00e9" gives 0xE9. A non-hex character raises
// EInvalidEscaped.
char16_t TJsonReader::ReadEscapedCodeUnit() {
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigitValue(FReader.NextChar());
        if (digit < 0) throw EInvalidEscaped("Invalid escaped sequence");
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<char16_t>(unit);
}

// ---------------------------------------------------------------------------------------
// TJsonReader: numbers from number or string tokens

namespace {

[[noreturn]] void RaiseConvertError(std::string_view text) {
    throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
}

// A leading '+' is dropped before parsing, and the whole text must be consumed: "+7" gives 7,
// while "7x" and "" fail.
bool TryTextToInt64(std::string_view text, int64_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Drops a leading '+' as TryTextToInt64 does. "inf", "nan" and values outside double's range are
// refused through isfinite or the from_chars error. The message quotes the text as it was given.
double TextToDouble(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const char* const end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        RaiseConvertError(text);
    return value;
}

}  // namespace

// Moves the peeked token's text into FPeekedString and marks the token Buffered, so a conversion
// that fails leaves it readable as text. A quoted string is read through to its closing quote
// here, and a token already Buffered keeps its string.
void TJsonReader::BufferPeekedText() {
    if (FPeeked == TState::Number) {
        FPeekedString.assign(FPeekedNumber, static_cast<size_t>(FPeekedNumberLen));
    } else if (FPeeked == TState::DoubleQuoted) {
        FPeekedString = ReadQuoted();
    }
    FPeeked = TState::Buffered;
}

// Exact integer text is tried first. Otherwise the text must be a double with no fractional part
// inside the int64_t range, so "1e3" gives 1000 and "1.5" raises.
int64_t TJsonReader::ConvertBufferedToInt64() const {
    int64_t value = 0;
    if (TryTextToInt64(FPeekedString, value)) return value;
    const double real = TextToDouble(FPeekedString);
    // 2^63 is the first double past the range; the most negative value is exact.
    if (real != std::trunc(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
        RaiseInvalidState(TState::Int64);
    return static_cast<int64_t>(real);
}

// Quoted numbers are accepted, so the string "42" reads as 42. If the conversion throws, the token
// stays Buffered and can still be read with ReadString or ReadDouble.
int64_t TJsonReader::ReadInt64() {
    switch (PeekedState()) {
        case TState::Int64: FPeeked = TState::None; return FPeekedInt64;
        case TState::Number:
        case TState::DoubleQuoted:
        case TState::Buffered: {
            BufferPeekedText();
            const int64_t value = ConvertBufferedToInt64();
            FPeeked = TState::None;
            return value;
        }
        default: RaiseInvalidState(TState::Int64);
    }
}

// A value outside int32_t puts the token back, as Int64 or Buffered, before the exception is
// raised, so 3000000000 can then be read with ReadInt64.
int32_t TJsonReader::ReadInteger() {
    const TJsonState state = PeekedState();
    const int64_t value = ReadInt64();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        FPeeked = state == TState::Int64 ? TState::Int64 : TState::Buffered;
        RaiseInvalidState(TState::Int64);
    }
    return static_cast<int32_t>(value);
}

// Int64 tokens are converted directly, losing precision above 2^53. Number tokens are parsed from
// the scanned text without buffering.
double TJsonReader::ReadDouble() {
    switch (PeekedState()) {
        case TState::Int64: FPeeked = TState::None; return static_cast<double>(FPeekedInt64);
        case TState::Number:
            FPeeked = TState::None;
            return TextToDouble(std::string_view(FPeekedNumber, static_cast<size_t>(FPeekedNumberLen)));
        case TState::DoubleQuoted:
        case TState::Buffered: {
            BufferPeekedText();
            const double value = TextToDouble(FPeekedString);
            FPeeked = TState::None;
            return value;
        }
        default: RaiseInvalidState(TState::Number);
    }
}

}  // namespace Base
