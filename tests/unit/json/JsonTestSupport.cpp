/*
 * Implements the trace helpers: Trace walks a document with TJsonReader one value at a time,
 * recursing into containers, and catches the first Base::Exception into the text. Utf16Bytes
 * splits each code unit into two bytes in the chosen order.
 */
#include "JsonTestSupport.h"

using Base::TJsonReader;
using Base::TJsonToken;

namespace {

// Reads exactly one value from the current position. Containers recurse until HasNext is false and
// then consume their closing token.
void TraceValue(TJsonReader& reader, std::string& out) {
    switch (reader.Peek()) {
        case TJsonToken::BeginArray:
            reader.ReadBeginArray();
            out += "[ ";
            while (reader.HasNext()) TraceValue(reader, out);
            reader.ReadEndArray();
            out += "] ";
            break;
        case TJsonToken::BeginObject:
            reader.ReadBeginObject();
            out += "{ ";
            while (reader.HasNext()) {
                out += reader.ReadName() + ": ";
                TraceValue(reader, out);
            }
            reader.ReadEndObject();
            out += "} ";
            break;
        case TJsonToken::Text: out += "\"" + reader.ReadString() + "\" "; break;
        case TJsonToken::Number:
            // IsInt64 is asked before ReadString consumes the number. ReadString gives the
            // number's source text, so -0.5e-3 stays as written.
            out += reader.IsInt64() ? "i:" : "n:";
            out += reader.ReadString() + " ";
            break;
        case TJsonToken::Boolean: out += reader.ReadBoolean() ? "true " : "false "; break;
        case TJsonToken::Null:
            reader.ReadNull();
            out += "null ";
            break;
        default:
            // A name or an end where a value belongs would be a reader fault.
            throw Base::Exception("unexpected token");
    }
}

}  // namespace

std::string Trace(std::string_view bytes) {
    std::string out;
    try {
        Base::TMemorySource source(bytes);
        TJsonReader reader(source);
        // Empty input skips straight to the Eof check. After a single root, asking Eof is where a
        // second root or trailing bytes raise.
        if (!reader.Eof()) TraceValue(reader, out);
        if (reader.Eof()) out += "EOF";
    } catch (const Base::Exception& e) {
        out += "!" + e.ClassName() + ": " + e.Message();
    }
    return out;
}

std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        // For U+00E9, hi is 0x00 and lo is 0xE9, giving 00 E9 big-endian and E9 00 little-endian.
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}
