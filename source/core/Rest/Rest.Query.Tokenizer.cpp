/*
 * Cuts UTF-8 query text into tokens on demand: NextToken skips blanks, records where the token
 * begins and chooses a reader by its first byte, for a one-character token, a quoted text, a
 * number or an identifier. Each reader leaves its value in the field of its type and moves the
 * read position past the token. Unquoted dates and GUIDs are recognised inside the number and
 * identifier readers, which look ahead to a '-' or a letter. Error positions are computed only
 * when asked for, by Position, which counts UTF-16 units on from the last byte it counted.
 */
#include "Rest.Query.Tokenizer.h"

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cwctype>

#include "Base.Exceptions.h"
#include "Base.Text.h"
#include "Base.Utf8.h"
#include "Rest.Query.Exceptions.h"

namespace Rest {

namespace {

// Only these ASCII bytes separate tokens; any other blank reaches the invalid-character error in
// NextToken.
bool IsWhiteSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters of every script may start and continue an identifier. The C library knows them
// in its UTF-8 locale; without that locale only ASCII letters count.
bool IsLetter(char32_t codePoint) {
    if (codePoint < 0x80) return IsAsciiLetter(static_cast<char>(codePoint));
    // Made once, on the first non-ASCII code point; if it cannot be made, every non-ASCII code
    // point counts as a non-letter.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Malformed bytes arrive from CodePointAt as the replacement character and are excluded, so
    // they never start or continue an identifier.
    return utf8 != static_cast<locale_t>(0) && codePoint != Base::kReplacementChar &&
           iswalpha_l(static_cast<wint_t>(codePoint), utf8) != 0;
}

std::string_view SyntaxErrorText(TQueryTokenType type) {
    switch (type) {
        case TQueryTokenType::OpenParen: return "Invalid char \"(\"";
        case TQueryTokenType::CloseParen: return "Invalid char \")\"";
        case TQueryTokenType::Slash: return "Invalid char \"/\"";
        case TQueryTokenType::Comma: return "Invalid char \",\"";
        case TQueryTokenType::Negate: return "Invalid char \"-\"";
        case TQueryTokenType::Eof: return "Unterminated expression";
        case TQueryTokenType::TextLiteral: return "Invalid string literal";
        case TQueryTokenType::IntegerLiteral: return "Invalid integer literal";
        case TQueryTokenType::Int64Literal: return "Invalid int64 literal";
        case TQueryTokenType::DoubleLiteral: return "Invalid double literal";
        case TQueryTokenType::BooleanLiteral: return "Invalid boolean literal";
        case TQueryTokenType::NullLiteral: return "Invalid null literal";
        case TQueryTokenType::DateTimeLiteral: return "Invalid datetime literal";
        case TQueryTokenType::GuidLiteral: return "Invalid guid literal";
        default: return "Syntax error";
    }
}

// True only when the whole text converts: "3000000000" fails for int32_t as out of range, and
// "12x" fails because a byte is left over.
template <class T>
bool Convert(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

TQueryTokenizer::TQueryTokenizer(std::string_view expression) : FExpr(expression), FLen(FExpr.size()) {}

// Restarts from the first character when asked about a byte before the cached one. Each code point
// counts one, and each byte from 0xF0 up, in valid UTF-8 the lead of a four-byte sequence, counts
// one more. Example: for "aé😀" (1, 2 and 4 bytes) Position(7) is 1 + 3 + 1 = 5, one past its four
// UTF-16 units.
int TQueryTokenizer::Position(size_t byteIndex) const {
    byteIndex = std::min(byteIndex, FExpr.size());
    if (byteIndex < FCountedByte) {
        FCountedByte = 0;
        FCountedPosition = 1;
    }
    const std::string_view between = std::string_view(FExpr).substr(FCountedByte, byteIndex - FCountedByte);
    // A four-byte sequence is a surrogate pair in UTF-16: two units.
    const auto pairs =
        std::count_if(between.begin(), between.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
    FCountedPosition += static_cast<int>(Base::CodePointCount(between) + static_cast<size_t>(pairs));
    FCountedByte = byteIndex;
    return FCountedPosition;
}

void TQueryTokenizer::SyntaxError() const {
    if (FIntTokenType == TQueryTokenType::Identifier) {
        throw EQuerySyntaxError(Base::Format("Invalid identifier \"%s\"", {FIdValue}), LastPos());
    }
    throw EQuerySyntaxError(SyntaxErrorText(FIntTokenType), LastPos());
}

TQueryTokenType TQueryTokenizer::Set(TQueryTokenType type, size_t next) {
    FIntTokenType = type;
    FPos = next;
    return type;
}

void TQueryTokenizer::SkipWhiteSpace() {
    while (!AtEnd() && IsWhiteSpace(FExpr[FPos])) ++FPos;
}

void TQueryTokenizer::SkipDigits() {
    while (!AtEnd() && IsDigit(FExpr[FPos])) ++FPos;
}

// Returns the number of bytes the code point takes. A negative check result skips that many bytes
// and a zero result the rest of the text, both reported as the replacement character. Otherwise
// the lead byte is masked by sequence length and each continuation byte adds six bits: 0xC3 0xA9
// gives (0x03 << 6) | 0x29 = U+00E9.
size_t TQueryTokenizer::CodePointAt(size_t index, char32_t& codePoint) const {
    const auto* p = reinterpret_cast<const unsigned char*>(FExpr.data()) + index;
    if (*p < 0x80) {
        codePoint = *p;
        return 1;
    }
    const int length = Base::Utf8SequenceCheck(p, reinterpret_cast<const unsigned char*>(FExpr.data()) + FLen);
    if (length <= 0) {
        codePoint = Base::kReplacementChar;
        return length < 0 ? static_cast<size_t>(-length) : FLen - index;
    }
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    codePoint = *p & kLeadMask[length];
    for (int i = 1; i < length; ++i) codePoint = (codePoint << 6) | (p[i] & 0x3F);
    return static_cast<size_t>(length);
}

// Only a space ends the word, not a tab: from "ab-cd) x" the word is "ab-cd".
std::string_view TQueryTokenizer::WordFrom(size_t start) const {
    const size_t end = FExpr.find_first_of(" ),", start);
    return std::string_view(FExpr).substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TQueryTokenType TQueryTokenizer::NextToken() {
    SkipWhiteSpace();
    // Taken after the blanks so errors point at the token itself; at the end of the text it is the
    // end position.
    FLastPos = FPos;
    if (AtEnd()) return Set(TQueryTokenType::Eof, FPos);
    const char c = FExpr[FPos];
    switch (c) {
        case '\'': return ReadTextLiteral();
        case '(': return Set(TQueryTokenType::OpenParen, FPos + 1);
        case ')': return Set(TQueryTokenType::CloseParen, FPos + 1);
        case '/': return Set(TQueryTokenType::Slash, FPos + 1);
        case ',': return Set(TQueryTokenType::Comma, FPos + 1);
        case '.': return Set(TQueryTokenType::Dot, FPos + 1);
        // A minus right before a digit belongs to a negative number, so "-5" is one literal; any
        // other minus is Negate.
        case '-':
            if (FPos + 1 < FLen && IsDigit(FExpr[FPos + 1])) return ReadNumber();
            return Set(TQueryTokenType::Negate, FPos + 1);
        default: break;
    }
    if (IsDigit(c)) return ReadNumber();
    char32_t codePoint = 0;
    const size_t length = CodePointAt(FPos, codePoint);
    // '$' may start an identifier, but ReadIdentifier does not let it continue one.
    if (c == '_' || c == '$' || IsLetter(codePoint)) return ReadIdentifier();
    // Malformed bytes are shown as the replacement character rather than echoed.
    const std::string shown = codePoint == Base::kReplacementChar
                                  ? std::string(Base::kUtf8Replacement, sizeof Base::kUtf8Replacement)
                                  : FExpr.substr(FPos, length);
    throw EQueryInvalidCharError(shown, LastPos());
}

// A doubled quote stands for one quote: for 'it''s' the first quote found gives "it", the next one
// adds a quote and reading resumes two bytes on, and the last lone quote ends the value as it's.
TQueryTokenType TQueryTokenizer::ReadTextLiteral() {
    FStringValue.clear();
    size_t at = FPos + 1;
    while (true) {
        const size_t quote = FExpr.find('\'', at);
        if (quote == std::string::npos) throw EQueryUnterminatedStringError(LastPos());
        FStringValue.append(FExpr, at, quote - at);
        if (quote + 1 < FLen && FExpr[quote + 1] == '\'') {
            FStringValue += '\'';
            at = quote + 2;
            continue;
        }
        // Counts code points of the decoded value, so a doubled quote counts once.
        if (Base::CodePointCount(FStringValue) > kMaxTextLength) {
            throw EBaseQuerySyntaxError(
                Base::Format("Text literal longer than %d characters", {std::to_string(kMaxTextLength)}), LastPos());
        }
        return Set(TQueryTokenType::TextLiteral, quote + 1);
    }
}

TQueryTokenType TQueryTokenizer::ReadIdentifier() {
    const size_t start = FPos;
    char32_t codePoint = 0;
    size_t at = start + CodePointAt(start, codePoint);
    while (at < FLen) {
        const size_t length = CodePointAt(at, codePoint);
        if (FExpr[at] != '_' && !IsDigit(FExpr[at]) && !IsLetter(codePoint)) break;
        at += length;
    }
    FIdValue.assign(FExpr, start, at - start);
    // Only a GUID is tried here; if it fails, the token stays an identifier and the '-' is read
    // next as a token of its own.
    if (at < FLen && FExpr[at] == '-' && ReadDateOrGuid(start, false)) return FIntTokenType;
    // Refused only when an uppercase X, or binary in any letter case, runs straight into a quote.
    if (at < FLen && FExpr[at] == '\'' && (FIdValue == "X" || Base::SameText(FIdValue, "binary"))) {
        throw EBaseQuerySyntaxError("Binary literal not supported", LastPos());
    }
    // Only these spellings are literals; TRUE or NULL, for example, stay identifiers.
    if (FIdValue == "true" || FIdValue == "True" || FIdValue == "false" || FIdValue == "False") {
        FBooleanValue = FIdValue[0] == 't' || FIdValue[0] == 'T';
        return Set(TQueryTokenType::BooleanLiteral, at);
    }
    if (FIdValue == "null" || FIdValue == "Null") return Set(TQueryTokenType::NullLiteral, at);
    return Set(TQueryTokenType::Identifier, at);
}

// Tries the word as a date when allowed, then as a GUID; only success moves the read position,
// past the whole word.
bool TQueryTokenizer::ReadDateOrGuid(size_t start, bool dateAllowed) {
    const std::string_view word = WordFrom(start);
    if (dateAllowed) {
        try {
            Base::TDateTime value;
            if (Base::TryTextToDateTime(word, value)) {
                FDateTimeValue = value;
                Set(TQueryTokenType::DateTimeLiteral, start + word.size());
                return true;
            }
        } catch (const Base::EConvertError&) {
            // A date with a field out of range is no date; the text may still be a GUID.
        }
    }
    if (const auto guid = Base::TGuid::Parse(word)) {
        FGuidValue = *guid;
        Set(TQueryTokenType::GuidLiteral, start + word.size());
        return true;
    }
    return false;
}

TQueryTokenType TQueryTokenizer::ReadNumber() {
    const size_t start = FPos;
    const bool negative = FExpr[start] == '-';
    const size_t digits = start + (negative ? 1 : 0);
    FPos = digits;
    SkipDigits();
    // After the digits a '-' may begin a date or a GUID, a letter only a GUID; in "12L" the word
    // is no GUID, so L is read below as the int64 suffix. After a leading minus only the minus is
    // taken, as Negate, and the date or GUID is read again as the next token.
    if (!AtEnd() && (FExpr[FPos] == '-' || IsAsciiLetter(FExpr[FPos])) && ReadDateOrGuid(digits, FExpr[FPos] == '-')) {
        // A minus sign before a date or a GUID is an operator of its own.
        return negative ? Set(TQueryTokenType::Negate, start + 1) : FIntTokenType;
    }
    bool isDouble = false;
    // A digit must follow a '.' or an exponent marker, so "1.", "1.e5" and "1e" are refused.
    const auto requireDigit = [this] {
        if (AtEnd() || !IsDigit(FExpr[FPos])) throw EQueryInvalidNumberError(LastPos());
    };
    if (!AtEnd() && FExpr[FPos] == '.') {
        ++FPos;
        requireDigit();
        SkipDigits();
        isDouble = true;
    }
    if (!AtEnd() && (FExpr[FPos] == 'e' || FExpr[FPos] == 'E')) {
        ++FPos;
        if (!AtEnd() && (FExpr[FPos] == '+' || FExpr[FPos] == '-')) ++FPos;
        requireDigit();
        SkipDigits();
        isDouble = true;
    }
    // Taken before the suffix is consumed, so "5L" converts "5".
    const std::string_view number = std::string_view(FExpr).substr(start, FPos - start);
    bool isInt64 = false;
    if (!AtEnd()) {
        // D, F or M makes a double ("3m" is 3.0); L makes an int64 and is refused after a fraction
        // or exponent, as in "1.5L".
        switch (FExpr[FPos]) {
            case 'D':
            case 'd':
            case 'F':
            case 'f':
            case 'M':
            case 'm':
                isDouble = true;
                ++FPos;
                break;
            case 'L':
            case 'l':
                if (isDouble) throw EQueryInvalidNumberError(LastPos());
                isInt64 = true;
                ++FPos;
                break;
            default: break;
        }
    }
    return ConvertNumber(number, isDouble, isInt64);
}

// The read position is already past the number, so only the type is stored. An integer is tried as
// int32 first: "2147483647" is an IntegerLiteral, "2147483648" an Int64Literal, and a value beyond
// int64 is refused.
TQueryTokenType TQueryTokenizer::ConvertNumber(std::string_view text, bool isDouble, bool isInt64) {
    if (isDouble) {
        if (!Convert(text, FDoubleValue)) throw EQueryInvalidNumberError(LastPos());
        return FIntTokenType = TQueryTokenType::DoubleLiteral;
    }
    if (!isInt64 && Convert(text, FIntegerValue)) return FIntTokenType = TQueryTokenType::IntegerLiteral;
    if (!Convert(text, FInt64Value)) throw EQueryInvalidNumberError(LastPos());
    return FIntTokenType = TQueryTokenType::Int64Literal;
}

}  // namespace Rest
