/*
 * Writes a projected criteria result row as JSON. The factory returns a converter only for the
 * exact TCriteriaResult pointer type, and null for any other token. That converter turns a null
 * row into JSON null and any other row into an object, one member per prop, in the order Props
 * gives them. Reading such a row is refused.
 */
#include "Rest.Json.CriteriaResultConverter.h"

namespace Rest {

namespace {

class TCriteriaResultConverter final : public Base::TJsonTypeConverter {
public:
    void WriteJson(Base::TJsonWriter& Writer, const void* Value) override {
        // Value points at the pointer variable, not at the row, so one dereference gives the row.
        const Orm::TCriteriaResult* row = *static_cast<const Orm::TCriteriaResult* const*>(Value);
        if (row == nullptr) {
            Writer.WriteNull();
            return;
        }
        Writer.WriteBeginObject();
        for (const Orm::TCriteriaResultProp& prop : row->Props()) {
            Writer.WriteName(prop.Name);
            Base::WriteTaggedValue(Writer, prop.Value);
        }
        Writer.WriteEndObject();
    }
    void ReadJson(Base::TJsonReader&, void*) override { FailRead("TCriteriaResult"); }
};

}  // namespace

std::unique_ptr<Base::IJsonTypeConverter> TCriteriaResultConverterFactory::GetConverter(Base::TJsonConverters&,
                                                                                        const Base::TTypeToken& Token) {
    if (Token.FTypeInfo != &Base::TypeOf<Orm::TCriteriaResult*>()) return nullptr;
    return std::make_unique<TCriteriaResultConverter>();
}

}  // namespace Rest
