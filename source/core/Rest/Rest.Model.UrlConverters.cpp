/*
 * Turns typed values into the literal text used in URLs and back, with one converter per scalar
 * type. The base converter's ValueToUrl and UrlToValue call each subclass's Try methods and raise
 * conversion exceptions when they fail. String, binary and enumeration literals are wrapped in
 * single quotes on output and stripped of them on input. A registry owns one converter per type
 * name and finds names in any letter case.
 */
#include "Rest.Model.UrlConverters.h"

#include <algorithm>
#include <cctype>

#include "Base.Base64.h"
#include "Rest.Model.Exceptions.h"

namespace Rest {

using Base::TValue;

namespace {

// A readable text of a value for messages.
std::string Display(const TValue& value) {
    // Used only in messages: kinds not listed give an empty text, and binary values are not
    // printed.
    if (value.Is<std::string>()) return value.As<std::string>();
    if (value.Is<bool>()) return value.As<bool>() ? "True" : "False";
    if (value.Is<int32_t>()) return std::to_string(value.As<int32_t>());
    if (value.Is<int64_t>()) return std::to_string(value.As<int64_t>());
    if (value.Is<double>()) return DoubleToText(value.As<double>());
    if (value.Is<Base::TDateTime>()) return Base::DateTimeToText(value.As<Base::TDateTime>());
    if (value.Is<Base::TBytes>()) return "(binary)";
    return "";
}

// Wraps the text as it is, so abc becomes 'abc'.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted += text;
    quoted += '\'';
    return quoted;
}

}  // namespace

std::string_view Unquoted(std::string_view literal) {
    // Both ends must be quotes, with at least two characters: 'abc' gives abc and '' gives an
    // empty text, while 'abc or a lone quote comes back unchanged.
    if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
        return literal.substr(1, literal.size() - 2);
    }
    return literal;
}

std::string TRestTypeConverter::ValueToUrl(const TValue& Value, const TRestSimpleProperty*) const {
    // An empty value becomes the bare literal null before any subclass is asked; the property
    // argument is not used.
    if (Value.IsEmpty()) return "null";
    std::string literal;
    if (!TryValueToUrl(Value, literal)) {
        throw EConvertToUrlError(Base::Format("Cannot serialize value \"%s\" to Url format", {Display(Value)}));
    }
    return literal;
}

TValue TRestTypeConverter::UrlToValue(std::string_view Literal, const TRestSimpleProperty*) const {
    TValue value;
    // The literal null gets no special case here and goes to the subclass like any other text; the
    // string converter, for one, returns it as the text null.
    if (!TryUrlToValue(Literal, value)) FailFromUrl(Literal);
    return value;
}

void TRestTypeConverter::FailFromUrl(std::string_view Literal) {
    throw EConvertFromUrlError(Base::Format("Cannot deserialize value \"%s\" from Url format", {Literal}));
}

// Defined in this file, so only the instantiations listed below exist, and a converter for another
// type would fail to link.
template <class TType>
TRestType* TRestPrimitiveConverter<TType>::GetRestType() const {
    return &TRestPrimitiveTypes::Instance().Of<TType>();
}

template class TRestPrimitiveConverter<TRestInt32Type>;
template class TRestPrimitiveConverter<TRestInt16Type>;
template class TRestPrimitiveConverter<TRestInt64Type>;
template class TRestPrimitiveConverter<TRestBooleanType>;
template class TRestPrimitiveConverter<TRestDoubleType>;
template class TRestPrimitiveConverter<TRestCurrencyType>;
template class TRestPrimitiveConverter<TRestDateTimeType>;
template class TRestPrimitiveConverter<TRestDateType>;
template class TRestPrimitiveConverter<TRestTimeType>;
template class TRestPrimitiveConverter<TRestGuidType>;
template class TRestPrimitiveConverter<TRestVariantType>;

TRestType* TRestStringConverter::GetRestType() const { return &TRestPrimitiveTypes::Instance().FStringType; }

bool TRestStringConverter::TryValueToUrl(const TValue& Value, std::string& Literal) const {
    // Only string values qualify; an integer 5 makes ValueToUrl throw.
    if (!Value.Is<std::string>()) return false;
    Literal = Quoted(Value.As<std::string>());
    return true;
}

bool TRestStringConverter::TryUrlToValue(std::string_view Literal, TValue& Value) const {
    // Never fails, because text is accepted with or without quotes: both 'x' and x give x.
    Value = std::string(Unquoted(Literal));
    return true;
}

TRestType* TRestBinaryConverter::GetRestType() const { return &TRestPrimitiveTypes::Instance().FBinaryType; }

bool TRestBinaryConverter::TryValueToUrl(const TValue& Value, std::string& Literal) const {
    // The encoding comes from TRestBinaryType, and the result is then quoted.
    if (!TRestBinaryType::ValueToLiteral(Value, Literal)) return false;
    Literal = Quoted(Literal);
    return true;
}

bool TRestBinaryConverter::TryUrlToValue(std::string_view Literal, TValue& Value) const {
    return TRestBinaryType::LiteralToValue(Unquoted(Literal), Value);
}

bool TRestEnumConverter::TryValueToUrl(const TValue& Value, std::string& Literal) const {
    int32_t ordinal = 0;
    // Only an invalid cast counts as failure; other exceptions from the conversion pass through.
    try {
        ordinal = Base::ValueTo<int32_t>(Value);
    } catch (const Base::EInvalidCast&) {
        return false;
    }
    // With members Red = 1 and Blue = 2, the value 2 gives 'Blue', and a value no member has, such
    // as 3, fails.
    const TRestEnumMember* member = FType.FindMember(ordinal);
    if (member == nullptr) return false;
    Literal = Quoted(member->Name());
    return true;
}

bool TRestEnumConverter::TryUrlToValue(std::string_view Literal, TValue& Value) const {
    // Member names match case-sensitively, unlike the registry's type names, so 'Blue' gives 2
    // while 'blue' fails.
    const TRestEnumMember* member = FType.FindMember(Unquoted(Literal));
    if (member == nullptr) return false;
    Value = member->Value();
    return true;
}

bool TRestUrlConverters::TLess::operator()(std::string_view a, std::string_view b) const {
    // Compares letter by letter after tolower, so Int32 and int32 are one key; the cast to
    // unsigned char keeps tolower defined for bytes above 127.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

TRestUrlConverters::TRestUrlConverters() {
    Register("Int32", std::make_unique<TRestInt32Converter>());
    Register("Int16", std::make_unique<TRestInt16Converter>());
    Register("Int64", std::make_unique<TRestInt64Converter>());
    Register("Boolean", std::make_unique<TRestBooleanConverter>());
    Register("Double", std::make_unique<TRestDoubleConverter>());
    Register("Currency", std::make_unique<TRestCurrencyConverter>());
    Register("DateTime", std::make_unique<TRestDateTimeConverter>());
    Register("Date", std::make_unique<TRestDateConverter>());
    Register("Time", std::make_unique<TRestTimeConverter>());
    Register("Binary", std::make_unique<TRestBinaryConverter>());
    // Binary and Stream each get their own instance of the same converter.
    Register("Stream", std::make_unique<TRestBinaryConverter>());
    Register("String", std::make_unique<TRestStringConverter>());
    Register("Char", std::make_unique<TRestCharConverter>());
    Register("Guid", std::make_unique<TRestGuidConverter>());
    Register("Variant", std::make_unique<TRestVariantConverter>());
}

TRestTypeConverter* TRestUrlConverters::Find(std::string_view typeName) const {
    // Null for a name that was never registered.
    const auto found = FConverterMap.find(typeName);
    return found != FConverterMap.end() ? found->second.get() : nullptr;
}

TRestTypeConverter& TRestUrlConverters::Register(std::string typeName, std::unique_ptr<TRestTypeConverter> converter) {
    // operator[] makes an empty slot for a new name. For a name already present in any letter
    // case, the old converter is destroyed and replaced, and pointers to it from Find no longer
    // hold.
    auto& slot = FConverterMap[std::move(typeName)];
    slot = std::move(converter);
    return *slot;
}

}  // namespace Rest
