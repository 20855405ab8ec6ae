#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Base.Text.h"
#include "Rest.Model.Primitives.h"

namespace Rest {

class TRestSimpleProperty;

// Converts the values of one model type to and from their form in URLs (key predicates,
// query and path parameters).
class TRestTypeConverter : public Base::TObject {
public:
    // The model type it converts.
    virtual TRestType* GetRestType() const = 0;

    // "null" for an empty value; EConvertToUrlError when the value has no URL form.
    std::string ValueToUrl(const Base::TValue& Value, const TRestSimpleProperty* Prop = nullptr) const;
    // EConvertFromUrlError when the text does not read as a value of the type.
    Base::TValue UrlToValue(std::string_view Literal, const TRestSimpleProperty* Prop = nullptr) const;
    // EConvertFromUrlError for a literal whose value cannot be taken.
    [[noreturn]] static void FailFromUrl(std::string_view Literal);

protected:
    virtual bool TryValueToUrl(const Base::TValue& Value, std::string& Literal) const = 0;
    virtual bool TryUrlToValue(std::string_view Literal, Base::TValue& Value) const = 0;
};

// A primitive type's own literal form.
template <class TType>
class TRestPrimitiveConverter : public TRestTypeConverter {
public:
    TRestType* GetRestType() const override;

protected:
    bool TryValueToUrl(const Base::TValue& Value, std::string& Literal) const override {
        return TType::ValueToLiteral(Value, Literal);
    }
    bool TryUrlToValue(std::string_view Literal, Base::TValue& Value) const override {
        return TType::LiteralToValue(Literal, Value);
    }
};

using TRestInt32Converter = TRestPrimitiveConverter<TRestInt32Type>;
using TRestInt16Converter = TRestPrimitiveConverter<TRestInt16Type>;
using TRestInt64Converter = TRestPrimitiveConverter<TRestInt64Type>;
using TRestBooleanConverter = TRestPrimitiveConverter<TRestBooleanType>;
using TRestDoubleConverter = TRestPrimitiveConverter<TRestDoubleType>;
using TRestCurrencyConverter = TRestPrimitiveConverter<TRestCurrencyType>;
using TRestDateTimeConverter = TRestPrimitiveConverter<TRestDateTimeType>;
using TRestDateConverter = TRestPrimitiveConverter<TRestDateType>;
using TRestTimeConverter = TRestPrimitiveConverter<TRestTimeType>;
using TRestGuidConverter = TRestPrimitiveConverter<TRestGuidType>;
using TRestVariantConverter = TRestPrimitiveConverter<TRestVariantType>;

// Text in single quotes. On input the quotes are removed when the text is at least two
// characters long and both starts and ends with one; doubled quotes inside stay as they are.
class TRestStringConverter : public TRestTypeConverter {
public:
    TRestType* GetRestType() const override;

protected:
    bool TryValueToUrl(const Base::TValue& Value, std::string& Literal) const override;
    bool TryUrlToValue(std::string_view Literal, Base::TValue& Value) const override;
};

class TRestCharConverter final : public TRestStringConverter {};

// Base64 in single quotes.
class TRestBinaryConverter final : public TRestTypeConverter {
public:
    TRestType* GetRestType() const override;

protected:
    bool TryValueToUrl(const Base::TValue& Value, std::string& Literal) const override;
    bool TryUrlToValue(std::string_view Literal, Base::TValue& Value) const override;
};

// An enumeration member by its exact name, in single quotes on output; values are ordinals.
class TRestEnumConverter final : public TRestTypeConverter {
public:
    explicit TRestEnumConverter(TRestEnumType& type) : FType(type) {}
    TRestType* GetRestType() const override { return &FType; }

protected:
    bool TryValueToUrl(const Base::TValue& Value, std::string& Literal) const override;
    bool TryUrlToValue(std::string_view Literal, Base::TValue& Value) const override;

private:
    TRestEnumType& FType;
};

// The URL converters of one model by type name (any letter case).
class TRestUrlConverters {
public:
    TRestUrlConverters();
    TRestTypeConverter* Find(std::string_view typeName) const;
    TRestTypeConverter& Register(std::string typeName, std::unique_ptr<TRestTypeConverter> converter);

private:
    struct TLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, std::unique_ptr<TRestTypeConverter>, TLess> FConverterMap;
};

// The text inside a pair of surrounding single quotes, or the text itself.
std::string_view Unquoted(std::string_view literal);

}  // namespace Rest
