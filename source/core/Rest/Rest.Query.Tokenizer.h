#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base.DateTime.h"
#include "Base.Guid.h"

namespace Rest {

// Eof stands for the end of the text (EOF itself is a macro of the C library).
enum class TQueryTokenType {
    Identifier,
    OpenParen,
    CloseParen,
    Slash,
    Comma,
    Dot,
    Negate,
    Eof,
    TextLiteral,
    IntegerLiteral,
    Int64Literal,
    DoubleLiteral,
    BooleanLiteral,
    NullLiteral,
    DateTimeLiteral,
    GuidLiteral,
};

// Cuts the text of one query option into tokens, one at a time. The text is UTF-8;
// positions are reported as the client counts characters (UTF-16 code units, from 1).
class TQueryTokenizer {
public:
    // The most characters a text literal may hold: more is no value a filter means, and
    // more than a text parameter of the database takes.
    static constexpr size_t kMaxTextLength = 8000;

    explicit TQueryTokenizer(std::string_view expression);

    // Reads the next token and makes it the current one. Raises the tokenizer's syntax
    // errors (unterminated string, invalid character, invalid number).
    TQueryTokenType NextToken();
    TQueryTokenType TokenType() const { return FIntTokenType; }
    // Where the current token starts; one past the end of the text for Eof. Counting
    // characters costs a pass over the text: it is asked for where an error is raised.
    int LastPos() const { return Position(FLastPos); }
    // The byte where the current token starts, and the position of such a byte. Positions
    // asked for in the text's order cost one pass over it in all.
    size_t LastByte() const { return FLastPos; }
    int Position(size_t byteIndex) const;
    // The current token's value; only the one of its type is meaningful.
    const std::string& IdValue() const { return FIdValue; }
    const std::string& StringValue() const { return FStringValue; }
    int32_t IntegerValue() const { return FIntegerValue; }
    int64_t Int64Value() const { return FInt64Value; }
    double DoubleValue() const { return FDoubleValue; }
    bool BooleanValue() const { return FBooleanValue; }
    Base::TDateTime DateTimeValue() const { return FDateTimeValue; }
    const Base::TGuid& GuidValue() const { return FGuidValue; }

    // Raises EQuerySyntaxError saying what the current token is.
    [[noreturn]] void SyntaxError() const;

private:
    bool AtEnd() const { return FPos >= FLen; }
    void SkipWhiteSpace();
    // The text from `start` up to the next blank, ")" or "," or the end: where a date or a
    // GUID written without quotes ends.
    std::string_view WordFrom(size_t start) const;
    TQueryTokenType ReadTextLiteral();
    TQueryTokenType ReadIdentifier();
    TQueryTokenType ReadNumber();
    bool ReadDateOrGuid(size_t start, bool dateAllowed);
    TQueryTokenType ConvertNumber(std::string_view text, bool isDouble, bool isInt64);
    void SkipDigits();
    size_t CodePointAt(size_t index, char32_t& codePoint) const;
    TQueryTokenType Set(TQueryTokenType type, size_t next);

    std::string FExpr;
    size_t FPos = 0;
    size_t FLen = 0;
    size_t FLastPos = 0;
    // The last position counted: a later one counts on from there.
    mutable size_t FCountedByte = 0;
    mutable int FCountedPosition = 1;
    TQueryTokenType FIntTokenType = TQueryTokenType::Eof;
    std::string FIdValue;
    std::string FStringValue;
    int32_t FIntegerValue = 0;
    int64_t FInt64Value = 0;
    double FDoubleValue = 0;
    bool FBooleanValue = false;
    Base::TDateTime FDateTimeValue;
    Base::TGuid FGuidValue;
};

}  // namespace Rest
