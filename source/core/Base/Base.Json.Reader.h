#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Base.Exceptions.h"
#include "Base.Json.Scope.h"
#include "Base.Stream.h"

namespace Base {

// Decodes the input into UTF-8 text block by block. The encoding is guessed from the first
// two bytes (UTF-8, or UTF-16 in either byte order; byte-order marks are not special), and
// every ill-formed sequence becomes U+FFFD, so the characters handed out are valid UTF-8.
class TJsonStreamReader {
public:
    QM_DECLARE_EXCEPTION(EInvalidJsonInput, Exception);
    QM_DECLARE_EXCEPTION(EInternalError, Exception);
    QM_DECLARE_EXCEPTION(EEndOfInputReached, Exception);

    explicit TJsonStreamReader(TStream& aStream);
    TJsonStreamReader(const TJsonStreamReader&) = delete;
    TJsonStreamReader& operator=(const TJsonStreamReader&) = delete;

    bool UsingUTF16() const { return FUsingUTF16; }
    bool BigEndian() const { return FBigEndian; }

    // The unread characters of the current block are [Pos(), Limit()); *Limit() is always a
    // double quote, which ends every scanning loop of the reader without a bounds check.
    const char* Pos() const { return FPos; }
    const char* Limit() const { return FLimit; }
    void SetPos(const char* p) { FPos = p; }

    // Characters left in the block, refilling it when it is used up; 0 means end of input.
    size_t CharsInBuffer() {
        if (FPos == FLimit) Refill();
        return static_cast<size_t>(FLimit - FPos);
    }
    bool Eof() { return CharsInBuffer() == 0; }
    char PeekChar();
    char NextChar() {
        const char c = PeekChar();
        ++FPos;
        return c;
    }

private:
    void Refill();
    size_t ReadBlock(unsigned char* block);
    char* RefillUtf8(char* out);
    char* RefillUtf16(char* out);
    static size_t HeldBackUtf8(const unsigned char* block, size_t count);
    size_t HeldBackUtf16(const unsigned char* block, size_t count) const;
    char* DecodeUtf16(const unsigned char* s, const unsigned char* e, char* out) const;

    static constexpr size_t kStreamBuffSize = 4192;
    // A block of raw bytes grows at most three-fold once decoded (an invalid byte becomes
    // U+FFFD); then come the stop byte and room for reading a word past it.
    static constexpr size_t kBufferSize = 3 * kStreamBuffSize + 16;

    TStream& FStream;
    bool FUsingUTF16 = false;
    bool FBigEndian = false;
    bool FEofReached = false;
    // Decoded text of the current block.
    std::unique_ptr<char[]> FBuffer;
    const char* FPos;
    const char* FLimit;
    unsigned char FStreamBuff[kStreamBuffSize];
    size_t FStreamBuffLen = 0;
};

enum class TJsonToken { BeginObject, EndObject, BeginArray, EndArray, Name, Boolean, Null, Text, Number, Eof };

// Pull reader: Peek tells what comes next, the Read... operations consume one token each.
// No document tree is built; strings are copied out of the decoded block only once.
class TJsonReader {
public:
    enum class TJsonState : uint8_t {
        None,
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
        True,
        False,
        Null,
        DoubleQuoted,
        Buffered,
        DoubleQuotedName,
        Int64,
        Number,
        Eof,
    };

    QM_DECLARE_EXCEPTION(EInvalidStateException, Exception);
    QM_DECLARE_EXCEPTION(EUnterminatedArray, Exception);
    QM_DECLARE_EXCEPTION(EUnterminatedObject, Exception);
    QM_DECLARE_EXCEPTION(ENameExpected, Exception);
    QM_DECLARE_EXCEPTION(EColonExpected, Exception);
    QM_DECLARE_EXCEPTION(EMultipleRootNotAllowed, Exception);
    QM_DECLARE_EXCEPTION(EExpectedValue, Exception);
    QM_DECLARE_EXCEPTION(ETooManyDepthLevels, Exception);
    QM_DECLARE_EXCEPTION(EInvalidEscaped, Exception);

    explicit TJsonReader(TStream& AStream);
    TJsonReader(const TJsonReader&) = delete;
    TJsonReader& operator=(const TJsonReader&) = delete;

    TJsonToken Peek();
    bool HasNext();
    bool IsNull() { return Peek() == TJsonToken::Null; }
    bool Eof() { return Peek() == TJsonToken::Eof; }
    bool IsFloat() { return PeekedState() == TJsonState::Number; }
    bool IsInt64() { return PeekedState() == TJsonState::Int64; }

    void ReadBeginObject();
    void ReadEndObject();
    void ReadBeginArray();
    void ReadEndArray();
    std::string ReadName();
    std::string ReadString();
    bool ReadBoolean();
    void ReadNull();
    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadDouble();
    void SkipValue();

    // The name of a state as error messages show it.
    static std::string_view StateName(TJsonState state);

private:
    TJsonState PeekedState() {
        if (FPeeked == TJsonState::None) FPeeked = DoPeek();
        return FPeeked;
    }
    void Expect(TJsonState expected);
    [[noreturn]] void RaiseInvalidState(TJsonState expected) const;
    void Push(TJsonScope scope);
    TJsonScope& Top() { return FStack[FStackSize - 1]; }

    TJsonState DoPeek();
    TJsonState PeekInObject(bool nonEmpty);
    TJsonState ReadValue(bool endArrayAllowed);
    TJsonState ReadKeyword(char first);
    TJsonState ReadNumber();
    char SkipWhiteSpace();
    char SkipWhiteSpaceRun();
    bool OnlyWhiteSpaceRemains();

    std::string ReadQuoted();
    template <bool Keep>
    void ReadQuotedRest(std::string& text);
    char16_t ReadEscapedCodeUnit();
    void BufferPeekedText();
    int64_t ConvertBufferedToInt64() const;

    TJsonStreamReader FReader;
    TJsonScope FStack[kJsonStackCapacity];
    int FStackSize = 1;
    TJsonState FPeeked = TJsonState::None;
    int64_t FPeekedInt64 = 0;
    char FPeekedNumber[256];
    int FPeekedNumberLen = 0;
    std::string FPeekedString;
};

}  // namespace Base
