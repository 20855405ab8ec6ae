/*
 * Turns an OpenAPI document into JSON through the generic serializer, with two extra converters
 * chosen by a factory added at construction. Schema-valued members go to the schema writer. A
 * parameter first writes its declared members, then either nests its schema or lifts the schema's
 * members into itself. The factory matches only the exact classes TJsonSchema and TParameter by
 * typeid and returns null for every other token. Output is write-only: reading a schema fails.
 */
#include "OpenAPI.Serializer.h"

#include "Orm.Json.NullableConverter.h"

namespace OpenAPI {

namespace {

using Base::TJsonWriter;

// The value points at a TObject pointer; the object is cast to a schema by reference, so an object
// that is not a TJsonSchema throws std::bad_cast.
TJsonSchema& SchemaOf(const void* value) {
    return dynamic_cast<TJsonSchema&>(**static_cast<Base::TObject* const*>(value));
}

class TSchemaConverter final : public Base::TJsonTypeConverter {
public:
    void WriteJson(TJsonWriter& Writer, const void* Value) override {
        // A null member pointer becomes JSON null rather than an object.
        if (*static_cast<Base::TObject* const*>(Value) == nullptr) {
            Writer.WriteNull();
            return;
        }
        TJSchemaWriter(Writer).Write(SchemaOf(Value));
    }
    // Documents are only written, so reading a schema always fails.
    void ReadJson(Base::TJsonReader&, void*) override { FailRead("TJsonSchema"); }
};

// A parameter's declared members, then the schema itself for a body parameter, or, for any
// other, the schema's own members lifted into the parameter, each left out at its default.
class TParameterConverter final : public Base::TJsonObjectConverter {
public:
    using TJsonObjectConverter::TJsonObjectConverter;

protected:
    void WriteMembers(TJsonWriter& Writer, Base::TObject& Object, const Base::TRttiClass& ObjectClass) override {
        // Declared members come first, so the schema's keys follow them in the output.
        TJsonObjectConverter::WriteMembers(Writer, Object, ObjectClass);
        const auto& parameter = static_cast<const TParameter&>(Object);
        if (parameter.FSchema == nullptr) return;
        if (parameter.FIn == TLocation::Body) {
            Writer.WriteName("schema");
            TJSchemaWriter(Writer).Write(*parameter.FSchema);
        } else {
            WriteSchemaMembers(Writer, *parameter.FSchema);
        }
    }

private:
    static void WriteSchemaMembers(TJsonWriter& writer, const TJsonSchema& schema) {
        // The three casts pick the blocks below; a schema of none of these kinds gets only type
        // and format.
        const auto* text = dynamic_cast<const TStringSchema*>(&schema);
        const auto* numeric = dynamic_cast<const TNumericSchema*>(&schema);
        const auto* array = dynamic_cast<const TArraySchema*>(&schema);
        Text(writer, "type", schema.TypeName());
        Text(writer, "format", schema.FFormat);
        // Only the first item schema is written, nested as a full schema.
        if (array != nullptr && !array->FItemSchemas.empty()) {
            writer.WriteName("items");
            TJSchemaWriter(writer).Write(*array->FItemSchemas.front());
        }
        // A numeric default wins; a text default is written only when there is no numeric one.
        if (numeric != nullptr && numeric->FDefaultValue.HasValue()) {
            writer.WriteName("default").WriteDouble(numeric->FDefaultValue.Value());
        } else if (text != nullptr && text->FDefaultValue.HasValue()) {
            writer.WriteName("default").WriteString(text->FDefaultValue.Value());
        }
        if (numeric != nullptr) {
            Number(writer, "maximum", numeric->FMaximum);
            Flag(writer, "exclusiveMaximum", numeric->FExclusiveMaximum);
            Number(writer, "minimum", numeric->FMinimum);
            Flag(writer, "exclusiveMinimum", numeric->FExclusiveMinimum);
        }
        if (text != nullptr) {
            Number(writer, "maxLength", text->FMaxLength);
            Number(writer, "minLength", text->FMinLength);
            Text(writer, "pattern", text->FPattern);
        }
        if (array != nullptr) {
            Number(writer, "maxItems", array->FMaxItems);
            Number(writer, "minItems", array->FMinItems);
            Flag(writer, "uniqueItems", array->FUniqueItems);
        }
        if (text != nullptr && !text->FEnum.empty()) {
            writer.WriteName("enum").WriteBeginArray();
            for (const std::string& value : text->FEnum) writer.WriteString(value);
            writer.WriteEndArray();
        }
        if (numeric != nullptr) Number(writer, "multipleOf", numeric->FMultipleOf);
    }

    // These helpers leave a member out at its zero value (an empty string, false, or 0), so a
    // minLength of 0 or an empty pattern never appears.
    static void Text(TJsonWriter& writer, std::string_view name, const std::string& value) {
        if (!value.empty()) writer.WriteName(name).WriteString(value);
    }
    static void Flag(TJsonWriter& writer, std::string_view name, bool value) {
        if (value) writer.WriteName(name).WriteBoolean(true);
    }
    static void Number(TJsonWriter& writer, std::string_view name, int32_t value) {
        if (value != 0) writer.WriteName(name).WriteInteger(value);
    }
    static void Number(TJsonWriter& writer, std::string_view name, double value) {
        if (value != 0) writer.WriteName(name).WriteDouble(value);
    }
};

class TDocumentConverterFactory final : public Base::IJsonConverterFactory {
public:
    explicit TDocumentConverterFactory(Base::TJsonObjectConverterFactory& objectFactory)
        : FObjectFactory(objectFactory) {}

    std::unique_ptr<Base::IJsonTypeConverter> GetConverter(Base::TJsonConverters& Converters,
                                                           const Base::TTypeToken& Token) override {
        const Base::TRttiClass* clazz = Token.FClass;
        if (clazz == nullptr) return nullptr;
        // Classes are compared by exact typeid, so a token whose class is a schema subclass does
        // not match here.
        if (clazz->Type == typeid(TJsonSchema)) return std::make_unique<TSchemaConverter>();
        if (clazz->Type == typeid(TParameter)) {
            return std::make_unique<TParameterConverter>(Converters, FObjectFactory, *clazz);
        }
        return nullptr;
    }

private:
    Base::TJsonObjectConverterFactory& FObjectFactory;
};

}  // namespace

TSerializer::TSerializer() {
    DescribeDocumentClasses();
    Base::TJsonConverters& converters = FSerializer.Converters();
    converters.AddFactory(std::make_shared<Orm::TNullableConverterFactory>());
    // The document factory gets the serializer's own object factory, so a parameter's declared
    // members are written by the same object converter as other classes.
    converters.AddFactory(std::make_shared<TDocumentConverterFactory>(*FSerializer.ObjectFactory()));
}

void TSerializer::Write(TDocument& document, Base::TStream& stream) {
    TJsonWriter writer(stream);
    FSerializer.WriteObject(document, writer);
    // Close finishes the JSON once the whole document has been written.
    writer.Close();
}

}  // namespace OpenAPI
