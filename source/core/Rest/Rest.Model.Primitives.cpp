/*
 * Converts between URL literal text and tagged values for each primitive REST type, and builds the
 * process-wide registry of those types. LiteralToValue parses and ValueToLiteral formats; each
 * returns false rather than throwing when the input does not fit. Date parsers that throw
 * EConvertError and value casts that throw EInvalidCast are caught and turned into false. Numbers
 * go through the strict TryTextToInt64 and TryTextToDouble, which Variant reuses by trying the
 * other parsers in a fixed order. The registry maps each lower-cased type name to the single
 * instance held by TRestPrimitiveTypes.
 */
#include "Rest.Model.Primitives.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Base.Base64.h"
#include "Base.Guid.h"
#include "Base.Json.Writer.h"
#include "Base.Text.h"

namespace Rest {

using Base::TDateTime;
using Base::TValue;

namespace {

// Drops one leading "+"; false when nothing, or a second sign, follows.
bool DropPlus(std::string_view& text) {
    // from_chars rejects a leading '+', so it is removed here; '-' is left for from_chars. For
    // example, "+7" becomes "7" (true), "+" and "+-7" give false, and "-7" passes unchanged.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        return !text.empty() && text[0] != '-' && text[0] != '+';
    }
    // Without a plus sign, only empty text fails.
    return !text.empty();
}

}  // namespace

bool TryTextToInt64(std::string_view text, int64_t& value) {
    if (!DropPlus(text)) return false;
    // The whole text must be consumed and in range. "12a" fails because characters are left over,
    // and "99999999999999999999" fails with an out-of-range error; leading spaces also fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool TryTextToDouble(std::string_view text, double& value) {
    if (!DropPlus(text)) return false;
    // Only digits, sign, "." and an exponent: no "inf", "nan" or hexadecimal forms.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
    }
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Overflow such as "1e400" fails through from_chars' error code; isfinite is a last guard, so
    // no infinity is ever stored.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string DoubleToText(double value) {
    char text[40];
    return std::string(text, Base::FormatJsonDouble(value, text));
}

namespace {

bool TryInteger(std::string_view literal, int64_t minimum, int64_t maximum, TValue& value) {
    int64_t number = 0;
    if (!TryTextToInt64(literal, number) || number < minimum || number > maximum) return false;
    // Callers pass Int16 or Int32 bounds, so the narrowing cast is exact, and both types store an
    // int32 value.
    value = static_cast<int32_t>(number);
    return true;
}

// A number held in a tagged value, as the integer type asked for.
template <class T>
bool TryValueAs(const TValue& value, T& number) {
    // Only EInvalidCast becomes false; any other exception from ValueTo reaches the caller.
    try {
        number = Base::ValueTo<T>(value);
        return true;
    } catch (const Base::EInvalidCast&) {
        return false;
    }
}

template <class T>
bool IntegerLiteral(const TValue& value, std::string& literal) {
    T number{};
    if (!TryValueAs(value, number)) return false;
    // For int16_t, to_string receives the value promoted to int, so digits are written.
    literal = std::to_string(number);
    return true;
}

// Keeps the low 8 bits, as the literal of a byte is read.
bool ByteLiteral(std::string_view literal, TValue& value, bool isSigned) {
    int64_t number = 0;
    // Any int32 is accepted before truncation: "300" gives 44 (300 & 0xFF), "-1" gives 255
    // unsigned, and "200" gives -56 signed.
    if (!TryTextToInt64(literal, number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return false;
    const auto low = static_cast<uint8_t>(static_cast<uint64_t>(number) & 0xFF);
    // The signed case reinterprets the low byte through int8_t before widening, so bit 7 becomes
    // the sign.
    value = isSigned ? static_cast<int32_t>(static_cast<int8_t>(low)) : static_cast<int32_t>(low);
    return true;
}

// A TDateTime is taken as it is, and a double goes through the TDateTime constructor. Any other
// kind, strings included, makes the caller return false.
bool DateTimeOf(const TValue& value, TDateTime& dateTime) {
    if (value.Is<TDateTime>()) {
        dateTime = value.As<TDateTime>();
        return true;
    }
    if (value.Is<double>()) {
        dateTime = TDateTime(value.As<double>());
        return true;
    }
    return false;
}

}  // namespace

bool TRestBinaryType::LiteralToValue(std::string_view literal, TValue& value) {
    auto bytes = Base::Base64Decode(literal);
    if (!bytes) return false;
    value = std::move(*bytes);
    return true;
}

bool TRestBinaryType::ValueToLiteral(const TValue& value, std::string& literal) {
    if (!value.Is<Base::TBytes>()) return false;
    literal = Base::Base64Encode(value.As<Base::TBytes>());
    return true;
}

bool TRestBooleanType::LiteralToValue(std::string_view literal, TValue& value) {
    if (Base::SameText(literal, "true")) {
        value = true;
    } else if (Base::SameText(literal, "false")) {
        value = false;
    } else {
        return false;
    }
    return true;
}

bool TRestBooleanType::ValueToLiteral(const TValue& value, std::string& literal) {
    if (!value.Is<bool>()) return false;
    literal = value.As<bool>() ? "true" : "false";
    return true;
}

bool TRestByteType::LiteralToValue(std::string_view literal, TValue& value) {
    return ByteLiteral(literal, value, false);
}

bool TRestByteType::ValueToLiteral(const TValue& value, std::string& literal) {
    int64_t number = 0;
    if (!TryValueAs(value, number)) return false;
    // Truncates like the literal side: 256 writes "0" and -1 writes "255".
    literal = std::to_string(static_cast<uint8_t>(static_cast<uint64_t>(number) & 0xFF));
    return true;
}

bool TRestSByteType::LiteralToValue(std::string_view literal, TValue& value) {
    return ByteLiteral(literal, value, true);
}

bool TRestSByteType::ValueToLiteral(const TValue& value, std::string& literal) {
    int64_t number = 0;
    if (!TryValueAs(value, number)) return false;
    // The signed counterpart, where 255 writes "-1". The int8_t is promoted to int by to_string,
    // so a number is written rather than a character.
    literal = std::to_string(static_cast<int8_t>(static_cast<uint64_t>(number) & 0xFF));
    return true;
}

bool TRestDateTimeType::LiteralToValue(std::string_view literal, TValue& value) {
    TDateTime dateTime;
    // The parser may return false or throw EConvertError; either way the result is false and value
    // is left untouched. Date and Time below follow the same pattern.
    try {
        if (!Base::TryTextToDateTime(literal, dateTime)) return false;
    } catch (const Base::EConvertError&) {
        return false;
    }
    value = dateTime;
    return true;
}

bool TRestDateTimeType::ValueToLiteral(const TValue& value, std::string& literal) {
    TDateTime dateTime;
    if (!DateTimeOf(value, dateTime)) return false;
    literal = Base::DateTimeToText(dateTime);
    return true;
}

bool TRestDateType::LiteralToValue(std::string_view literal, TValue& value) {
    TDateTime date;
    try {
        if (!Base::TryTextToDate(literal, date)) return false;
    } catch (const Base::EConvertError&) {
        return false;
    }
    value = date;
    return true;
}

bool TRestDateType::ValueToLiteral(const TValue& value, std::string& literal) {
    TDateTime dateTime;
    if (!DateTimeOf(value, dateTime)) return false;
    literal = Base::DateToText(dateTime);
    return true;
}

bool TRestTimeType::LiteralToValue(std::string_view literal, TValue& value) {
    TDateTime time;
    try {
        if (!Base::TryTextToTime(literal, time)) return false;
    } catch (const Base::EConvertError&) {
        return false;
    }
    value = time;
    return true;
}

bool TRestTimeType::ValueToLiteral(const TValue& value, std::string& literal) {
    TDateTime dateTime;
    if (!DateTimeOf(value, dateTime)) return false;
    literal = Base::TimeToText(dateTime);
    return true;
}

bool TRestDoubleType::LiteralToValue(std::string_view literal, TValue& value) {
    double number = 0;
    if (!TryTextToDouble(literal, number)) return false;
    value = number;
    return true;
}

bool TRestDoubleType::ValueToLiteral(const TValue& value, std::string& literal) {
    double number = 0;
    if (!TryValueAs(value, number)) return false;
    literal = DoubleToText(number);
    return true;
}

bool TRestCurrencyType::LiteralToValue(std::string_view literal, TValue& value) {
    // Plain decimals only: no exponent, no thousands separator.
    for (const char c : literal) {
        if (c == 'e' || c == 'E') return false;
    }
    // "1.5" goes on to the Double parser, while "1e3", which Double would accept, is refused
    // above.
    return TRestDoubleType::LiteralToValue(literal, value);
}

bool TRestCurrencyType::ValueToLiteral(const TValue& value, std::string& literal) {
    double number = 0;
    // A non-numeric value fails here. A number is rounded below: 1.23456 × 10000 = 12345.6, which
    // rounds to 12346 and divides back to 1.2346.
    if (!TryValueAs(value, number)) return false;
    // Currency keeps four decimals.
    literal = DoubleToText(std::round(number * 10000) / 10000);
    return true;
}

bool TRestGuidType::LiteralToValue(std::string_view literal, TValue& value) {
    const auto guid = Base::TGuid::Parse(literal);
    if (!guid) return false;
    // The parsed GUID is stored as its string form, not as a GUID value.
    value = guid->ToString();
    return true;
}

bool TRestGuidType::ValueToLiteral(const TValue& value, std::string& literal) {
    // Only a string value is accepted, and it must parse with ParseBraced; any other kind gives
    // false without an exception.
    const auto guid = value.Is<std::string>() ? Base::TGuid::ParseBraced(value.As<std::string>()) : std::nullopt;
    if (!guid) return false;
    literal = guid->ToString();
    return true;
}

bool TRestInt16Type::LiteralToValue(std::string_view literal, TValue& value) {
    return TryInteger(literal, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), value);
}

bool TRestInt16Type::ValueToLiteral(const TValue& value, std::string& literal) {
    return IntegerLiteral<int16_t>(value, literal);
}

bool TRestInt32Type::LiteralToValue(std::string_view literal, TValue& value) {
    return TryInteger(literal, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value);
}

bool TRestInt32Type::ValueToLiteral(const TValue& value, std::string& literal) {
    return IntegerLiteral<int32_t>(value, literal);
}

bool TRestInt64Type::LiteralToValue(std::string_view literal, TValue& value) {
    int64_t number = 0;
    if (!TryTextToInt64(literal, number)) return false;
    value = number;
    return true;
}

bool TRestInt64Type::ValueToLiteral(const TValue& value, std::string& literal) {
    return IntegerLiteral<int64_t>(value, literal);
}

bool TRestStringType::LiteralToValue(std::string_view literal, TValue& value) {
    // Always succeeds; an empty literal becomes an empty string.
    value = std::string(literal);
    return true;
}

bool TRestStringType::ValueToLiteral(const TValue& value, std::string& literal) {
    if (!value.Is<std::string>()) return false;
    literal = value.As<std::string>();
    return true;
}

bool TRestVariantType::LiteralToValue(std::string_view literal, TValue& value) {
    // Tries, in order: null, a boolean in any case, the Int32 range, a wider int64, a double, a
    // braced GUID, quoted text, and finally the raw text. So "5" becomes an int32, "3000000000" an
    // int64 and "'abc'" the string abc, and every literal yields some value. Failing attempts
    // return before assigning, so nothing is left over in value.
    if (literal == "null") {
        value = TValue();
        return true;
    }
    int64_t number = 0;
    if (TRestBooleanType::LiteralToValue(literal, value) || TRestInt32Type::LiteralToValue(literal, value)) {
        return true;
    }
    if (TryTextToInt64(literal, number)) {
        value = number;
        return true;
    }
    if (TRestDoubleType::LiteralToValue(literal, value)) return true;
    if (const auto guid = Base::TGuid::ParseBraced(literal)) {
        value = "{" + guid->ToString() + "}";
        return true;
    }
    // Strips one pair of single quotes; a lone "'" is shorter than two characters and is kept as
    // it is.
    if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
        literal = literal.substr(1, literal.size() - 2);
    }
    value = std::string(literal);
    return true;
}

bool TRestVariantType::ValueToLiteral(const TValue& value, std::string& literal) {
    // Strings come back quoted, so LiteralToValue reads "'abc'" back as abc. Dates, bytes and any
    // other kind return false.
    if (value.IsEmpty()) {
        literal = "null";
    } else if (value.Is<bool>()) {
        literal = value.As<bool>() ? "true" : "false";
    } else if (value.Is<int32_t>()) {
        literal = std::to_string(value.As<int32_t>());
    } else if (value.Is<int64_t>()) {
        literal = std::to_string(value.As<int64_t>());
    } else if (value.Is<double>()) {
        literal = DoubleToText(value.As<double>());
    } else if (value.Is<std::string>()) {
        literal = "'" + value.As<std::string>() + "'";
    } else {
        return false;
    }
    return true;
}

bool TRestStreamType::LiteralToValue(std::string_view, TValue&) { return false; }
bool TRestStreamType::ValueToLiteral(const TValue&, std::string&) { return false; }
bool TRestRawType::LiteralToValue(std::string_view, TValue&) { return false; }
bool TRestRawType::ValueToLiteral(const TValue&, std::string&) { return false; }

TRestPrimitiveTypes& TRestPrimitiveTypes::Instance() {
    // Built on the first call; C++ runs the initialization of a local static once, even across
    // threads.
    static TRestPrimitiveTypes types;
    return types;
}

TRestPrimitiveTypes::TRestPrimitiveTypes() {
    // Each member instance returned by All is registered under its lower-cased Name(); the members
    // are already constructed when this body runs.
    std::apply([&](auto*... types) { (FTypes.emplace(Base::LowerCase(types->Name()), types), ...); }, All());
}

TRestPrimitiveType* TRestPrimitiveTypes::Find(std::string_view name) const {
    // The query is lower-cased too, so "INT32" and "int32" find the same type; an unknown name
    // gives nullptr.
    const auto found = FTypes.find(Base::LowerCase(name));
    return found != FTypes.end() ? found->second : nullptr;
}

}  // namespace Rest
