// Reads arbitrary bytes as a JSON document, token by token, choosing among the read
// operations as a caller might, until the end of input or the first exception. Every text
// the reader hands out must be valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Base.Json.Reader.h"
#include "Base.Utf8.h"

namespace {

void RequireUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = Base::Utf8SequenceCheck(p, end);
        if (length <= 0) std::abort();
        p += length;
    }
}

// The choice of operation comes from the first byte, so the corpus steers it.
class TChoices {
public:
    explicit TChoices(uint8_t seed) : FState(seed * 2654435761u + 1) {}
    unsigned Next(unsigned count) {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState % count;
    }

private:
    uint32_t FState;
};

void ReadValueOrToken(Base::TJsonReader& reader, TChoices& choices) {
    using Base::TJsonToken;
    const TJsonToken token = reader.Peek();
    if (token == TJsonToken::EndArray) return reader.ReadEndArray();
    if (token == TJsonToken::EndObject) return reader.ReadEndObject();
    switch (choices.Next(8)) {
        case 0: reader.SkipValue(); return;
        case 1: RequireUtf8(reader.ReadString()); return;
        case 2: reader.ReadDouble(); return;
        case 3: reader.ReadInteger(); return;
        default: break;
    }
    switch (token) {
        case TJsonToken::BeginObject: reader.ReadBeginObject(); break;
        case TJsonToken::BeginArray: reader.ReadBeginArray(); break;
        case TJsonToken::Name: RequireUtf8(reader.ReadName()); break;
        case TJsonToken::Boolean: reader.ReadBoolean(); break;
        case TJsonToken::Null: reader.ReadNull(); break;
        case TJsonToken::Text: RequireUtf8(reader.ReadString()); break;
        case TJsonToken::Number: reader.IsInt64() ? (void)reader.ReadInt64() : (void)reader.ReadString(); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TChoices choices(data[0]);
    const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        Base::TMemorySource source(document);
        Base::TJsonReader reader(source);
        // Every step consumes input or ends, so this loop is bounded by the input size.
        while (!reader.Eof()) ReadValueOrToken(reader, choices);
    } catch (const Base::Exception&) {
        // Rejected input is an expected outcome.
    }
    return 0;
}
