/*
 * Turns a sequence of write calls into JSON text on a stream. TJsonWriter keeps a stack of scopes
 * with the document at the bottom. Every value first passes through BeforeValue, which writes the
 * comma, line break or name separator the current scope needs and refuses values the scope cannot
 * take. Bytes go out through TJsonStreamWriter, which gathers them in a fixed buffer and hands
 * them to the stream in blocks. Strings are escaped through a byte table, with a word-at-a-time
 * check that lets plain text skip escaping.
 */
#include "Base.Json.Writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "Base.Text.h"
#include "Base.Utf8.h"

namespace Base {

// ---------------------------------------------------------------------------------------
// TJsonStreamWriter

TJsonStreamWriter::TJsonStreamWriter(TStream& aStream, size_t bufferSize)
    : FStream(aStream), FBufferSize(bufferSize), FBuffer(new char[bufferSize]) {}

TJsonStreamWriter::~TJsonStreamWriter() {
    try {
        Flush();
    } catch (...) {
        // Destruction runs while unwinding too; the sink's own failure has been seen by
        // whoever drives it.
    }
}

// The length is cleared before the stream is called, so if WriteBuffer throws, the destructor's
// Flush does not send the same bytes again.
void TJsonStreamWriter::Flush() {
    if (FBuffLen == 0) return;
    const size_t count = FBuffLen;
    FBuffLen = 0;
    FStream.WriteBuffer(FBuffer.get(), count);
}

// Buffered bytes are flushed first so output order is kept; data longer than the whole buffer
// bypasses it and goes to the stream directly.
void TJsonStreamWriter::WriteLarge(const char* data, size_t count) {
    Flush();
    if (count > FBufferSize) {
        FStream.WriteBuffer(data, count);
    } else {
        std::memcpy(FBuffer.get(), data, count);
        FBuffLen = count;
    }
}

// ---------------------------------------------------------------------------------------
// Escaping

namespace {

// What a byte turns into inside a quoted string: nothing (copied as it is), its escape,
// or, from 0x80 up, a look at the UTF-8 sequence it starts.
struct TEscapeTable {
    // escapes is indexed by ASCII byte, and an empty view means the byte is copied unchanged;
    // special covers all 256 byte values.
    std::array<std::string_view, 128> escapes{};
    std::array<bool, 256> special{};
};

constexpr auto kEscapeTexts = [] {
    std::array<std::array<char, 6>, 32> texts{};
    for (int c = 0; c < 32; ++c) texts[c] = {'\\', 'u', '0', '0', HexDigits[c >> 4], HexDigits[c & 15]};
    return texts;
}();

constexpr TEscapeTable MakeEscapeTable() {
    TEscapeTable table;
    for (int c = 0; c < 32; ++c) table.escapes[c] = std::string_view(kEscapeTexts[c].data(), 6);
    table.escapes['\b'] = "\\b";
    table.escapes['\t'] = "\\t";
    table.escapes['\n'] = "\\n";
    table.escapes['\f'] = "\\f";
    table.escapes['\r'] = "\\r";
    table.escapes['"'] = "\\\"";
    table.escapes['\\'] = "\\\\";
    // A byte is special when it is 0x80 or above or has an escape: the 32 control characters, the
    // quote and the backslash.
    for (int c = 0; c < 256; ++c) table.special[c] = c >= 128 || !table.escapes[c].empty();
    return table;
}

constexpr TEscapeTable kEscapeTable = MakeEscapeTable();

// kEachByte has 0x01 in every byte and kHighBits has 0x80 in every byte.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kEachByte << 7;

// True when no byte of the word is below `limit` (at most 128) or has its high bit set.
bool NoByteBelow(uint64_t word, unsigned char limit) { return (((word - kEachByte * limit) & ~word) & kHighBits) == 0; }

// XOR turns each byte equal to c into zero, and a zero byte is the only byte below 1.
bool NoByteEquals(uint64_t word, char c) { return NoByteBelow(word ^ (kEachByte * static_cast<unsigned char>(c)), 1); }

// True when every byte is printable ASCII other than the quote and the backslash: such
// text is copied between the quotes as it is, which is what most names and values are.
bool IsPlainText(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Eight bytes are tested per step; memcpy reads the word without relying on alignment.
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // The high-bit test comes first, so the later byte tests only decide on ASCII bytes.
        if ((word & kHighBits) != 0 || !NoByteBelow(word, 0x20) || !NoByteEquals(word, '"') ||
            !NoByteEquals(word, '\\'))
            return false;
    }
    // The tail of fewer than eight bytes is checked one byte at a time against the table.
    for (; p < end; ++p)
        if (kEscapeTable.special[static_cast<unsigned char>(*p)]) return false;
    return true;
}

}  // namespace

void TJsonWriter::WriteQuoted(std::string_view text, bool escape) {
    // Fast path: when the quoted text fits the writer's buffer and needs no escaping, it is
    // written with one Reserve and Commit.
    if (text.size() + 2 <= FWriter.BufferSize() && IsPlainText(text)) {
        char* const out = FWriter.Reserve(text.size() + 2);
        out[0] = '"';
        std::memcpy(out + 1, text.data(), text.size());
        out[text.size() + 1] = '"';
        FWriter.Commit(text.size() + 2);
        return;
    }
    FWriter.Write('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // run marks the start of bytes not yet written; copyable bytes accumulate and are written in a
    // single call when an escape, a replacement or the end is reached.
    const auto* run = p;
    const auto flushRun = [&] { FWriter.Write(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run)); };
    while (p < end) {
        while (p < end && !kEscapeTable.special[*p]) ++p;
        if (p == end) break;
        if (*p < 0x80) {
            // In raw mode, ASCII specials such as quotes, backslashes and control characters stay
            // in the run and are copied as they are.
            if (!escape) {
                ++p;
                continue;
            }
            flushRun();
            FWriter.Write(kEscapeTable.escapes[*p]);
            run = ++p;
            continue;
        }
        const int length = Utf8SequenceCheck(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        // Text that is not UTF-8 goes out as U+FFFD, so the body stays valid UTF-8.
        flushRun();
        FWriter.Write(kUtf8Replacement, 3);
        // A negative check result is the number of bytes to drop; zero drops the rest of the text.
        p = length < 0 ? p - length : end;
        run = p;
    }
    flushRun();
    FWriter.Write('"');
}

// ---------------------------------------------------------------------------------------
// Numbers

size_t FormatJsonDouble(double value, char* out) {
    // NaN and the infinities are written as null.
    if (!std::isfinite(value)) {
        // JSON has no form for these; null keeps the document readable.
        std::memcpy(out, "null", 4);
        return 4;
    }
    // Integral values below 10^15 print as their digits; this is the common case of amounts
    // and it also writes negative zero as 0.
    if (std::abs(value) < 1e15 && value == std::trunc(value))
        return static_cast<size_t>(std::to_chars(out, out + 32, static_cast<int64_t>(value)).ptr - out);
    // Other values use general format with 15 significant digits: for example, 1e20 gives "1e+20",
    // which becomes "1E20", and 1.5e-7 gives "1.5e-07", which becomes "1.5E-7".
    char text[40];
    const char* const begin = text;
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    const char* const mark = std::find(begin, end, 'e');
    char* o = std::copy(begin, mark, out);
    if (mark != end) {
        // "e+15" becomes "E15", "e-05" becomes "E-5".
        *o++ = 'E';
        const char* digits = mark + 1;
        if (*digits == '-') *o++ = '-';
        if (*digits == '-' || *digits == '+') ++digits;
        while (digits + 1 < end && *digits == '0') ++digits;
        o = std::copy(digits, end, o);
    }
    return static_cast<size_t>(o - out);
}

// ---------------------------------------------------------------------------------------
// TJsonWriter

TJsonWriter::TJsonWriter(TStream& AStream) : FWriter(AStream, 4096), FNewLine("\r\n") {
    // The document is the bottom scope, and Close expects it to be the only level left, marked
    // non-empty.
    FStack[0] = TJsonScope::EmptyDocument;
}

void TJsonWriter::SetIndentLength(int value) {
    // A zero or negative length gives compact output: no line breaks and ":" without a space.
    // FNewLine is reset because its cached spaces were sized for the old indent.
    FIndent.assign(value > 0 ? static_cast<size_t>(value) : 0, ' ');
    FSeparator = value > 0 ? ": " : ":";
    FNewLine = "\r\n";
}

void TJsonWriter::NewLine() {
    if (FIndent.empty()) return;
    // FNewLine holds CRLF followed by spaces, grown on demand, and a prefix of it is written. For
    // example, with indent 4 and FStackSize 3, the 10 bytes are CRLF and 8 spaces.
    const size_t length = 2 + FIndent.size() * static_cast<size_t>(FStackSize - 1);
    if (FNewLine.size() < length) FNewLine.resize(length, ' ');
    FWriter.Write(FNewLine.data(), length);
}

void TJsonWriter::BeforeValue() {
    // A name kept from outside an object can never receive a value.
    if (!FDeferredName.empty()) throw ECannotWriteName("Cannot write name in current Json scope");
    TJsonScope& top = Top();
    switch (top) {
        case TJsonScope::EmptyDocument: top = TJsonScope::NonEmptyDocument; break;
        // The first element of an array gets a line break but no comma.
        case TJsonScope::EmptyArray:
            top = TJsonScope::NonEmptyArray;
            NewLine();
            break;
        case TJsonScope::NonEmptyArray:
            FWriter.Write(',');
            NewLine();
            break;
        // After a name, the separator is written and the object becomes non-empty.
        case TJsonScope::DanglingName:
            FWriter.Write(FSeparator);
            top = TJsonScope::NonEmptyObject;
            break;
        case TJsonScope::NonEmptyDocument: throw EMultipleRootNotAllowed("Multiple root values not allowed");
        case TJsonScope::EmptyObject:
        case TJsonScope::NonEmptyObject:
            throw EInvalidNesting("Invalid nesting. Not all arrays/objects were properly closed.");
    }
}

void TJsonWriter::WriteBegin(TJsonScope scope, char bracket) {
    BeforeValue();
    // The check runs after BeforeValue has already updated the parent scope; at most 254 levels
    // can be open below the document.
    if (FStackSize >= kJsonMaxStackSize) throw ETooManyDepthLevels("Maximum level of nested structured reached.");
    FStack[FStackSize++] = scope;
    FWriter.Write(bracket);
}

void TJsonWriter::WriteEnd(TJsonScope empty, TJsonScope nonEmpty, char bracket) {
    const TJsonScope top = Top();
    // A dangling name belongs to an object whose member still lacks its value.
    const bool danglingInObject = top == TJsonScope::DanglingName && empty == TJsonScope::EmptyObject;
    // Closing an object whose last name has no value yet is reported as a missing value, not as
    // bad nesting.
    if (top != empty && top != nonEmpty && !danglingInObject)
        throw EInvalidNesting("Invalid nesting. Not all arrays/objects were properly closed.");
    if (danglingInObject || !FDeferredName.empty()) throw EMissingValue("Json value missing");
    // The level is popped before NewLine, so the closing bracket lines up with its opening line;
    // an empty level gives "{}" or "[]" with no line break.
    --FStackSize;
    if (top == nonEmpty) NewLine();
    FWriter.Write(bracket);
}

TJsonWriter& TJsonWriter::WriteBeginObject() {
    WriteBegin(TJsonScope::EmptyObject, '{');
    return *this;
}

TJsonWriter& TJsonWriter::WriteBeginArray() {
    WriteBegin(TJsonScope::EmptyArray, '[');
    return *this;
}

TJsonWriter& TJsonWriter::WriteEndObject() {
    WriteEnd(TJsonScope::EmptyObject, TJsonScope::NonEmptyObject, '}');
    return *this;
}

TJsonWriter& TJsonWriter::WriteEndArray() {
    WriteEnd(TJsonScope::EmptyArray, TJsonScope::NonEmptyArray, ']');
    return *this;
}

TJsonWriter& TJsonWriter::WriteName(std::string_view Name) {
    if (Name.empty()) throw EEmptyName("Cannot write empty name");
    TJsonScope& top = Top();
    if (top == TJsonScope::DanglingName || !FDeferredName.empty()) throw EMissingValue("Json value missing");
    // A name outside an object is only kept in FDeferredName. Any later value, begin or end then
    // throws, and a second name throws EMissingValue.
    if (top != TJsonScope::EmptyObject && top != TJsonScope::NonEmptyObject) {
        FDeferredName.assign(Name);
        return *this;
    }
    if (top == TJsonScope::NonEmptyObject) FWriter.Write(',');
    NewLine();
    WriteQuoted(Name, true);
    // DanglingName makes the next value write the separator and not a comma.
    top = TJsonScope::DanglingName;
    return *this;
}

TJsonWriter& TJsonWriter::WriteString(std::string_view Value) {
    BeforeValue();
    WriteQuoted(Value, true);
    return *this;
}

TJsonWriter& TJsonWriter::WriteRawString(std::string_view Value) {
    BeforeValue();
    WriteQuoted(Value, false);
    return *this;
}

TJsonWriter& TJsonWriter::WriteInteger(int64_t Value) {
    BeforeValue();
    // 24 characters hold any int64, whose longest form is 20 characters.
    char digits[24];
    FWriter.Write(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, Value).ptr - digits));
    return *this;
}

TJsonWriter& TJsonWriter::WriteDouble(double Value) {
    BeforeValue();
    char text[40];
    FWriter.Write(text, FormatJsonDouble(Value, text));
    return *this;
}

TJsonWriter& TJsonWriter::WriteBoolean(bool Value) {
    BeforeValue();
    FWriter.Write(Value ? std::string_view("true") : std::string_view("false"));
    return *this;
}

TJsonWriter& TJsonWriter::WriteNull() {
    BeforeValue();
    FWriter.Write(std::string_view("null"));
    return *this;
}

void TJsonWriter::Close() {
    // Flushing comes before the check, so text already written reaches the stream even when the
    // check throws; exactly one closed root value is required.
    FWriter.Flush();
    if (FStackSize != 1 || FStack[0] != TJsonScope::NonEmptyDocument)
        throw EInvalidNesting("Invalid nesting. Not all arrays/objects were properly closed.");
}

}  // namespace Base
