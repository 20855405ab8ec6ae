#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Base.Exceptions.h"
#include "Base.Json.Scope.h"
#include "Base.Stream.h"

namespace Base {

// Collects the writer's UTF-8 text in a block and hands it to the sink a block at a time,
// so tokens are not written to the stream one by one.
class TJsonStreamWriter {
public:
    TJsonStreamWriter(TStream& aStream, size_t bufferSize);
    // Pushes out what is still buffered; a sink that fails here cannot be reported.
    ~TJsonStreamWriter();
    TJsonStreamWriter(const TJsonStreamWriter&) = delete;
    TJsonStreamWriter& operator=(const TJsonStreamWriter&) = delete;

    void Write(const char* data, size_t count) {
        if (count <= FBufferSize - FBuffLen) {
            CopySmall(FBuffer.get() + FBuffLen, data, count);
            FBuffLen += count;
        } else {
            WriteLarge(data, count);
        }
    }
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Room for `count` more bytes (at most the buffer size) written in place, then Commit.
    char* Reserve(size_t count) {
        if (count > FBufferSize - FBuffLen) Flush();
        return FBuffer.get() + FBuffLen;
    }
    void Commit(size_t count) { FBuffLen += count; }
    size_t BufferSize() const { return FBufferSize; }
    void Write(char c) {
        if (FBuffLen == FBufferSize) Flush();
        FBuffer[FBuffLen++] = c;
    }
    void Flush();

private:
    void WriteLarge(const char* data, size_t count);

    // Most pieces are a few bytes (punctuation, a line break and its indentation, a short
    // number); copying them with fixed-size moves saves a library call per token.
    static void CopySmall(char* out, const char* data, size_t count) {
        if (count >= 8 && count <= 16) {
            std::memcpy(out, data, 8);
            std::memcpy(out + count - 8, data + count - 8, 8);
        } else if (count >= 4 && count < 8) {
            std::memcpy(out, data, 4);
            std::memcpy(out + count - 4, data + count - 4, 4);
        } else if (count < 4) {
            for (size_t i = 0; i < count; ++i) out[i] = data[i];
        } else {
            std::memcpy(out, data, count);
        }
    }

    TStream& FStream;
    const size_t FBufferSize;
    std::unique_ptr<char[]> FBuffer;
    size_t FBuffLen = 0;
};

// Push writer: the caller emits structure and values in order; commas, separators, line
// breaks and indentation are placed here, strings are escaped and the nesting is guarded.
class TJsonWriter {
public:
    QM_DECLARE_EXCEPTION(ECannotWriteName, Exception);
    QM_DECLARE_EXCEPTION(EMultipleRootNotAllowed, Exception);
    QM_DECLARE_EXCEPTION(EInvalidNesting, Exception);
    QM_DECLARE_EXCEPTION(EMissingValue, Exception);
    QM_DECLARE_EXCEPTION(ETooManyDepthLevels, Exception);
    QM_DECLARE_EXCEPTION(EEmptyJson, Exception);
    QM_DECLARE_EXCEPTION(EEmptyName, Exception);

    explicit TJsonWriter(TStream& AStream);
    TJsonWriter(const TJsonWriter&) = delete;
    TJsonWriter& operator=(const TJsonWriter&) = delete;

    int IndentLength() const { return static_cast<int>(FIndent.size()); }
    void SetIndentLength(int value);

    TJsonWriter& WriteBeginObject();
    TJsonWriter& WriteBeginArray();
    TJsonWriter& WriteEndObject();
    TJsonWriter& WriteEndArray();
    TJsonWriter& WriteName(std::string_view Name);
    TJsonWriter& WriteString(std::string_view Value);
    TJsonWriter& WriteRawString(std::string_view Value);
    TJsonWriter& WriteInteger(int64_t Value);
    TJsonWriter& WriteDouble(double Value);
    TJsonWriter& WriteBoolean(bool Value);
    TJsonWriter& WriteNull();
    void Flush() { FWriter.Flush(); }
    void Close();

private:
    TJsonScope& Top() { return FStack[FStackSize - 1]; }
    void BeforeValue();
    void NewLine();
    void WriteBegin(TJsonScope scope, char bracket);
    void WriteEnd(TJsonScope empty, TJsonScope nonEmpty, char bracket);
    void WriteQuoted(std::string_view text, bool escape);

    TJsonStreamWriter FWriter;
    TJsonScope FStack[kJsonStackCapacity];
    int FStackSize = 1;
    std::string FIndent;
    std::string FSeparator = ":";
    // A name given outside an object: kept to be refused with the next value. Names inside
    // an object are written at once and leave the scope a dangling name.
    std::string FDeferredName;
    // "\r\n" and the indentation of the deepest level seen so far; a new line is a prefix.
    std::string FNewLine;
};

// Writes `value` in the general format with 15 significant digits ("1E15", "0.0001",
// "1.23456789012346E17") into `out`, which holds at least 32 bytes; returns the length.
size_t FormatJsonDouble(double value, char* out);

}  // namespace Base
