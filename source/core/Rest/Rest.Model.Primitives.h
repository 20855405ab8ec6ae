#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "Rest.Model.Types.h"

namespace Rest {

// A scalar type with a URL literal form. Each subclass reads and writes the literals of
// its own values (LiteralToValue, ValueToLiteral), both answering false for what they
// cannot convert.
class TRestPrimitiveType : public TRestScalarType {
public:
    TRestPrimitiveType(std::string name, TXTypeKind kind) : TRestScalarType(std::move(name)), FKind(kind) {}
    TXTypeKind GetTypeKind() const override { return FKind; }

private:
    TXTypeKind FKind;
};

#define QM_REST_PRIMITIVE(Class, Name, Kind)                                         \
    class Class final : public TRestPrimitiveType {                                  \
    public:                                                                          \
        Class() : TRestPrimitiveType(Name, TXTypeKind::Kind) {}                      \
        static bool LiteralToValue(std::string_view literal, Base::TValue& value);   \
        static bool ValueToLiteral(const Base::TValue& value, std::string& literal); \
    }

QM_REST_PRIMITIVE(TRestBinaryType, "Binary", xtBinary);        // Base64 with padding
QM_REST_PRIMITIVE(TRestBooleanType, "Boolean", xtBoolean);     // "true" / "false", any case
QM_REST_PRIMITIVE(TRestByteType, "Byte", xtByte);              // integer, low 8 bits kept
QM_REST_PRIMITIVE(TRestDateTimeType, "DateTime", xtDateTime);  // the date-time text forms
QM_REST_PRIMITIVE(TRestDateType, "Date", xtDate);              // "yyyy-mm-dd"
QM_REST_PRIMITIVE(TRestDoubleType, "Double", xtDouble);        // 15 significant digits, "."
QM_REST_PRIMITIVE(TRestGuidType, "Guid", xtGuid);              // 36 characters, no braces
QM_REST_PRIMITIVE(TRestInt16Type, "Int16", xtInt16);
QM_REST_PRIMITIVE(TRestInt32Type, "Int32", xtInt32);
QM_REST_PRIMITIVE(TRestInt64Type, "Int64", xtInt64);
QM_REST_PRIMITIVE(TRestSByteType, "SByte", xtSByte);  // integer, low 8 bits kept, signed
QM_REST_PRIMITIVE(TRestStringType, "String", xtText);
QM_REST_PRIMITIVE(TRestTimeType, "Time", xtTime);
QM_REST_PRIMITIVE(TRestCurrencyType, "Currency", xtCurrency);  // decimal with "."
QM_REST_PRIMITIVE(TRestVariantType, "Variant", xtVariant);
QM_REST_PRIMITIVE(TRestStreamType, "Stream", xtStream);  // no literal form
QM_REST_PRIMITIVE(TRestRawType, "Raw", xtRaw);           // no literal form

#undef QM_REST_PRIMITIVE

// The primitive types, one instance each for the process.
class TRestPrimitiveTypes {
    // Defined before Of, which deduces its use of it.
    auto All() {
        return std::tuple(&FBinaryType, &FBooleanType, &FByteType, &FDateTimeType, &FDateType, &FDoubleType,
                          &FInt16Type, &FInt32Type, &FInt64Type, &FSByteType, &FStringType, &FTimeType, &FStreamType,
                          &FRawType, &FGuidType, &FCurrencyType, &FVariantType);
    }
    template <class T, class U>
    static T* Match(U* candidate, T* found) {
        if constexpr (std::is_same_v<T, U>) {
            return candidate;
        } else {
            return found;
        }
    }
    std::map<std::string, TRestPrimitiveType*, std::less<>> FTypes;

public:
    static TRestPrimitiveTypes& Instance();
    // By name, any letter case; none when there is no such primitive type.
    TRestPrimitiveType* Find(std::string_view name) const;
    // The instance of a primitive type class.
    template <class T>
    T& Of();

    TRestBinaryType FBinaryType;
    TRestBooleanType FBooleanType;
    TRestByteType FByteType;
    TRestDateTimeType FDateTimeType;
    TRestDateType FDateType;
    TRestDoubleType FDoubleType;
    TRestInt16Type FInt16Type;
    TRestInt32Type FInt32Type;
    TRestInt64Type FInt64Type;
    TRestSByteType FSByteType;
    TRestStringType FStringType;
    TRestTimeType FTimeType;
    TRestStreamType FStreamType;
    TRestRawType FRawType;
    TRestGuidType FGuidType;
    TRestCurrencyType FCurrencyType;
    TRestVariantType FVariantType;

private:
    TRestPrimitiveTypes();
};

// Defined after the class: clang wants All's deduced type known where it is used.
template <class T>
T& TRestPrimitiveTypes::Of() {
    T* found = nullptr;
    std::apply([&](auto*... types) { ((found = Match<T>(types, found)), ...); }, All());
    return *found;
}

// Strict number texts: an optional sign and decimal digits (integers), with "." and an
// optional exponent (floating point), nothing around them.
bool TryTextToInt64(std::string_view text, int64_t& value);
bool TryTextToDouble(std::string_view text, double& value);
// The general format with up to 15 significant digits and "." ("0.5", "1E20").
std::string DoubleToText(double value);

}  // namespace Rest
