/*
 * Turns the in-memory schema tree into JSON through Base::TJsonWriter. Write emits one object per
 * schema: either a $ref or the type and format, then the shared texts, then the members of the
 * schema's kind, chosen by dynamic_cast, then nested definitions and finally the extension
 * members. Members at their default value (empty text, zero, unset or default flag) are left out.
 * Nested schemas are written by recursive calls to Write. TJsonElement writes extension values by
 * visiting its variant.
 */
#include "OpenAPI.Json.Schema.h"

namespace OpenAPI {

// Returns a reference into the variant, so changes made through it edit the element in place.
TJsonElement::TArray& TJsonElement::AsArray() {
    if (!IsArray()) throw Base::EInvalidCast("Invalid class typecast");
    return std::get<TArray>(FValue);
}

// A default-constructed element holds monostate and is therefore written as null.
void TJsonElement::Write(Base::TJsonWriter& writer) const {
    std::visit(
        [&writer](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                writer.WriteNull();
            } else if constexpr (std::is_same_v<T, bool>) {
                writer.WriteBoolean(value);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                writer.WriteInteger(value);
            } else if constexpr (std::is_same_v<T, double>) {
                writer.WriteDouble(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                writer.WriteString(value);
            } else {
                // Only TArray reaches this branch; each element is written recursively.
                writer.WriteBeginArray();
                for (const TJsonElement& item : value) item.Write(writer);
                writer.WriteEndArray();
            }
        },
        FValue);
}

void TJSchemaWriter::Write(const TJsonSchema& schema) {
    FWriter.WriteBeginObject();
    // A reference writes no type or format, but its title and description still follow it.
    if (const auto* reference = dynamic_cast<const TNameReferenceSchema*>(&schema)) {
        FWriter.WriteName("$ref").WriteString("#/definitions/" + reference->FName);
    } else {
        // An empty type name, as on the base schema, is skipped by WriteText.
        WriteText("type", schema.TypeName());
        WriteText("format", schema.FFormat);
    }
    WriteText("title", schema.FTitle);
    WriteText("description", schema.FDescription);
    // Number and integer schemas both match TNumericSchema. Boolean and file schemas match none of
    // these casts and get only the shared members.
    if (const auto* text = dynamic_cast<const TStringSchema*>(&schema)) {
        WriteString(*text);
    } else if (const auto* numeric = dynamic_cast<const TNumericSchema*>(&schema)) {
        WriteNumeric(*numeric);
    } else if (const auto* object = dynamic_cast<const TObjectSchema*>(&schema)) {
        WriteObject(*object);
    } else if (const auto* array = dynamic_cast<const TArraySchema*>(&schema)) {
        WriteArray(*array);
    }
    if (!schema.FDefinitions.IsEmpty()) WriteMap("definitions", schema.FDefinitions);
    // Extension members go last, in the order they were added, under their names exactly as given.
    for (const auto& [name, value] : schema.FCustomData) {
        FWriter.WriteName(name);
        value.Write(FWriter);
    }
    FWriter.WriteEndObject();
}

void TJSchemaWriter::WriteString(const TStringSchema& schema) {
    // Zero means "not set", so a maximum length of 0 cannot be expressed.
    WriteNonZero("maxLength", schema.FMaxLength);
    WriteNonZero("minLength", schema.FMinLength);
    WriteText("pattern", schema.FPattern);
    if (schema.FDefaultValue.HasValue()) FWriter.WriteName("default").WriteString(schema.FDefaultValue.Value());
    if (!schema.FEnum.empty()) {
        FWriter.WriteName("enum").WriteBeginArray();
        for (const std::string& value : schema.FEnum) FWriter.WriteString(value);
        FWriter.WriteEndArray();
    }
}

void TJSchemaWriter::WriteNumeric(const TNumericSchema& schema) {
    // Each bound is written only when it is non-zero, and its exclusive flag only together with
    // it. For example, FMinimum = 0 with FExclusiveMinimum = true writes neither member.
    if (schema.FMultipleOf != 0) FWriter.WriteName("multipleOf").WriteDouble(schema.FMultipleOf);
    if (schema.FMaximum != 0) {
        FWriter.WriteName("maximum").WriteDouble(schema.FMaximum);
        if (schema.FExclusiveMaximum) FWriter.WriteName("exclusiveMaximum").WriteBoolean(true);
    }
    if (schema.FMinimum != 0) {
        FWriter.WriteName("minimum").WriteDouble(schema.FMinimum);
        if (schema.FExclusiveMinimum) FWriter.WriteName("exclusiveMinimum").WriteBoolean(true);
    }
    // The default is written as a double even for an integer schema.
    if (schema.FDefaultValue.HasValue()) FWriter.WriteName("default").WriteDouble(schema.FDefaultValue.Value());
}

void TJSchemaWriter::WriteObject(const TObjectSchema& schema) {
    if (!schema.FProperties.IsEmpty()) WriteMap("properties", schema.FProperties);
    // Writes false when additional properties are not allowed, the schema when one is given, and
    // nothing otherwise, since true is the default.
    WriteAdditional("additionalProperties", schema.FAdditionalProperties, schema.FAdditionalPropertySchema.get());
    WriteNonZero("maxProperties", schema.FMaxProperties);
    WriteNonZero("minProperties", schema.FMinProperties);
    if (!schema.FRequired.empty()) {
        FWriter.WriteName("required").WriteBeginArray();
        for (const std::string& name : schema.FRequired) FWriter.WriteString(name);
        FWriter.WriteEndArray();
    }
}

void TJSchemaWriter::WriteArray(const TArraySchema& schema) {
    if (!schema.FItemSchemas.empty()) {
        FWriter.WriteName("items");
        // Positional items are written as an array of schemas. Otherwise only the first schema is
        // written; for example, with three item schemas and the flag unset, the second and third
        // are not emitted.
        if (schema.FValidateItemByPosition) {
            FWriter.WriteBeginArray();
            for (const auto& item : schema.FItemSchemas) Write(*item);
            FWriter.WriteEndArray();
        } else {
            Write(*schema.FItemSchemas.front());
        }
    }
    WriteAdditional("additionalItems", schema.FAdditionalItems, schema.FAdditionalItemSchema.get());
    WriteNonZero("maxItems", schema.FMaxItems);
    WriteNonZero("minItems", schema.FMinItems);
    if (schema.FUniqueItems) FWriter.WriteName("uniqueItems").WriteBoolean(true);
}

// A false flag wins, and any schema passed along with it is ignored.
void TJSchemaWriter::WriteAdditional(std::string_view name, bool allowed, const TJsonSchema* schema) {
    if (!allowed) {
        FWriter.WriteName(name).WriteBoolean(false);
    } else if (schema != nullptr) {
        FWriter.WriteName(name);
        Write(*schema);
    }
}

void TJSchemaWriter::WriteMap(std::string_view name, const TJsonSchemaDefinitions& schemas) {
    FWriter.WriteName(name).WriteBeginObject();
    for (const auto& [key, schema] : schemas) {
        FWriter.WriteName(key);
        // A null entry, such as a definition still being generated, is written as JSON null.
        if (schema != nullptr) {
            Write(*schema);
        } else {
            FWriter.WriteNull();
        }
    }
    FWriter.WriteEndObject();
}

void TJSchemaWriter::WriteText(std::string_view name, const std::string& value) {
    if (!value.empty()) FWriter.WriteName(name).WriteString(value);
}

void TJSchemaWriter::WriteNonZero(std::string_view name, int32_t value) {
    if (value != 0) FWriter.WriteName(name).WriteInteger(value);
}

}  // namespace OpenAPI
