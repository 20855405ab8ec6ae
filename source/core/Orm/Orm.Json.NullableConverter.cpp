/*
 * Converts Nullable values to and from JSON through RTTI. The factory accepts only nullable types.
 * Each converter finds the type's FValue and FHasValue fields once and hands the inner value to
 * the converter registered for that field's type.
 */
#include "Orm.Json.NullableConverter.h"

#include "Orm.Mapping.Optimization.h"

namespace Orm {

namespace {

class TNullableConverter final : public Base::TJsonTypeConverter {
public:
    TNullableConverter(Base::TJsonConverters& converters, const Base::TRttiType& type)
        : FValueField(*type.FindField("FValue")),
          FHasValueField(*type.FindField("FHasValue")),
          FValueConverter(converters.Get(*FValueField.Type)) {}

    void WriteJson(Base::TJsonWriter& Writer, const void* Value) override {
        // The constness is cast away only to reach the fields; WriteJson just reads them.
        void* nullable = const_cast<void*>(Value);
        if (!*static_cast<const bool*>(FHasValueField.Address(nullable))) {
            Writer.WriteNull();
            return;
        }
        FValueConverter.WriteJson(Writer, FValueField.Address(nullable));
    }

    void ReadJson(Base::TJsonReader& Reader, void* Value) override {
        bool& hasValue = *static_cast<bool*>(FHasValueField.Address(Value));
        if (Reader.Peek() == Base::TJsonToken::Null) {
            Reader.ReadNull();
            // The stored value is left as it was; only the flag drops.
            hasValue = false;
            return;
        }
        FValueConverter.ReadJson(Reader, FValueField.Address(Value));
        // Set after the read, so a throwing inner converter leaves the flag as it was.
        hasValue = true;
    }

private:
    const Base::TRttiField& FValueField;
    const Base::TRttiField& FHasValueField;
    Base::IJsonTypeConverter& FValueConverter;
};

}  // namespace

std::unique_ptr<Base::IJsonTypeConverter> TNullableConverterFactory::GetConverter(Base::TJsonConverters& Converters,
                                                                                  const Base::TTypeToken& Token) {
    // No converter for a token without type information or for a type that is not nullable.
    if (Token.FTypeInfo == nullptr || !TRttiOptimization::IsNullableType(*Token.FTypeInfo)) {
        return nullptr;
    }
    return std::make_unique<TNullableConverter>(Converters, *Token.FTypeInfo);
}

}  // namespace Orm
