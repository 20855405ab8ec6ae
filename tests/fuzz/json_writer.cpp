// Writes a random sequence of tokens. Either the writer refuses the sequence with one of
// its exceptions, or Close succeeds and the text is a document the reader accepts: reading
// it back and writing the tokens again gives the very same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Base.Json.Reader.h"
#include "Base.Json.Writer.h"

namespace {

class TInput {
public:
    TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool Empty() const { return FPos >= FSize; }
    uint8_t Byte() { return Empty() ? 0 : FData[FPos++]; }
    std::string Text() {
        const size_t length = Byte() % 24;
        std::string text;
        while (text.size() < length && !Empty()) text += static_cast<char>(Byte());
        return text;
    }
    uint64_t Word() {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i) word = (word << 8) | Byte();
        return word;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// A raw string is the caller's promise that nothing in it needs escaping.
std::string WithoutEscapes(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return text;
}

void WriteTokens(TInput& input, Base::TJsonWriter& writer) {
    while (!input.Empty()) {
        switch (input.Byte() % 11) {
            case 0: writer.WriteBeginObject(); break;
            case 1: writer.WriteBeginArray(); break;
            case 2: writer.WriteEndObject(); break;
            case 3: writer.WriteEndArray(); break;
            case 4: writer.WriteName(input.Text()); break;
            case 5: writer.WriteString(input.Text()); break;
            case 6: writer.WriteRawString(WithoutEscapes(input.Text())); break;
            case 7: writer.WriteInteger(static_cast<int64_t>(input.Word())); break;
            case 8: {
                const uint64_t bits = input.Word();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                writer.WriteDouble(value);
                break;
            }
            case 9: writer.WriteBoolean(input.Byte() & 1); break;
            default: writer.WriteNull(); break;
        }
    }
}

void CopyValue(Base::TJsonReader& reader, Base::TJsonWriter& writer) {
    using Base::TJsonToken;
    switch (reader.Peek()) {
        case TJsonToken::BeginObject:
            reader.ReadBeginObject();
            writer.WriteBeginObject();
            while (reader.HasNext()) {
                writer.WriteName(reader.ReadName());
                CopyValue(reader, writer);
            }
            reader.ReadEndObject();
            writer.WriteEndObject();
            break;
        case TJsonToken::BeginArray:
            reader.ReadBeginArray();
            writer.WriteBeginArray();
            while (reader.HasNext()) CopyValue(reader, writer);
            reader.ReadEndArray();
            writer.WriteEndArray();
            break;
        case TJsonToken::Text: writer.WriteString(reader.ReadString()); break;
        case TJsonToken::Boolean: writer.WriteBoolean(reader.ReadBoolean()); break;
        case TJsonToken::Null:
            reader.ReadNull();
            writer.WriteNull();
            break;
        case TJsonToken::Number:
            if (reader.IsInt64())
                writer.WriteInteger(reader.ReadInt64());
            else
                writer.WriteDouble(reader.ReadDouble());
            break;
        default: std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInput input(data, size);
    const int indent = input.Byte() % 5;
    std::string text;
    try {
        Base::TStringSink sink(text);
        Base::TJsonWriter writer(sink);
        writer.SetIndentLength(indent);
        WriteTokens(input, writer);
        writer.Close();
    } catch (const Base::Exception&) {
        return 0;  // refused: the sequence was no single well-formed document
    }
    // A one-byte body (a lone digit) is refused by the reader's encoding detection on
    // purpose; every other text the writer made must be taken, and any failure is a fault.
    if (text.size() < 2) return 0;
    std::string again;
    {
        Base::TMemorySource source(text);
        Base::TJsonReader reader(source);
        Base::TStringSink sink(again);
        Base::TJsonWriter writer(sink);
        writer.SetIndentLength(indent);
        CopyValue(reader, writer);
        if (!reader.Eof()) std::abort();
        writer.Close();
    }
    if (again != text) std::abort();
    return 0;
}
