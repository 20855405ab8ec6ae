#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Base.Collections.h"
#include "Base.Json.Writer.h"
#include "Orm.Types.Nullable.h"

namespace OpenAPI {

// A JSON value held in memory, as the extension members of a schema carry them.
class TJsonElement {
public:
    using TArray = std::vector<TJsonElement>;

    TJsonElement() = default;
    TJsonElement(bool value) : FValue(value) {}
    TJsonElement(int32_t value) : FValue(int64_t{value}) {}
    TJsonElement(int64_t value) : FValue(value) {}
    TJsonElement(double value) : FValue(value) {}
    TJsonElement(std::string value) : FValue(std::move(value)) {}
    TJsonElement(const char* value) : FValue(std::string(value)) {}
    TJsonElement(TArray value) : FValue(std::move(value)) {}

    bool IsArray() const { return std::holds_alternative<TArray>(FValue); }
    // The elements of an array; EInvalidCast for any other value.
    TArray& AsArray();
    void Write(Base::TJsonWriter& writer) const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, TArray> FValue;
};

class TJsonSchema;
using TJsonSchemaDefinitions = Base::TOrderedDictionary<std::unique_ptr<TJsonSchema>>;

// A JSON schema as the API description uses it: a plain data tree whose kinds differ in
// their type name and their own members. The schema writer turns it into JSON.
class TJsonSchema : public Base::TObject {
public:
    // "string", "number", ...; empty for a schema that names no type.
    virtual std::string TypeName() const { return {}; }

    std::string FSchema;
    std::string FTitle;
    std::string FDescription;
    std::string FFormat;
    TJsonSchemaDefinitions FDefinitions;
    // Extension members ("x-..."), written last in the order they were added.
    Base::TOrderedDictionary<TJsonElement> FCustomData;
};

class TStringSchema : public TJsonSchema {
public:
    std::string TypeName() const override { return "string"; }

    int32_t FMaxLength = 0;
    int32_t FMinLength = 0;
    std::string FPattern;
    std::vector<std::string> FEnum;
    Orm::Nullable<std::string> FDefaultValue;
};

class TNumericSchema : public TJsonSchema {
public:
    double FMultipleOf = 0;
    double FMaximum = 0;
    bool FExclusiveMaximum = false;
    double FMinimum = 0;
    bool FExclusiveMinimum = false;
    Orm::Nullable<double> FDefaultValue;
};

class TNumberSchema : public TNumericSchema {
public:
    std::string TypeName() const override { return "number"; }
};

class TIntegerSchema : public TNumericSchema {
public:
    std::string TypeName() const override { return "integer"; }
};

class TBooleanSchema : public TJsonSchema {
public:
    std::string TypeName() const override { return "boolean"; }
};

class TFileSchema : public TJsonSchema {
public:
    std::string TypeName() const override { return "file"; }
};

class TArraySchema : public TJsonSchema {
public:
    std::string TypeName() const override { return "array"; }

    std::vector<std::unique_ptr<TJsonSchema>> FItemSchemas;
    bool FAdditionalItems = true;
    bool FValidateItemByPosition = false;
    std::unique_ptr<TJsonSchema> FAdditionalItemSchema;
    int32_t FMaxItems = 0;
    int32_t FMinItems = 0;
    bool FUniqueItems = false;
};

class TObjectSchema : public TJsonSchema {
public:
    std::string TypeName() const override { return "object"; }

    int32_t FMinProperties = 0;
    int32_t FMaxProperties = 0;
    std::vector<std::string> FRequired;
    bool FAdditionalProperties = true;
    std::unique_ptr<TJsonSchema> FAdditionalPropertySchema;
    TJsonSchemaDefinitions FProperties;
    TJsonSchemaDefinitions FPatternProperties;
};

// A reference to the definition of that name.
class TNameReferenceSchema : public TJsonSchema {
public:
    explicit TNameReferenceSchema(std::string name = {}) : FName(std::move(name)) {}

    std::string FName;
};

// Writes one schema, with everything it holds, as one JSON object.
class TJSchemaWriter {
public:
    explicit TJSchemaWriter(Base::TJsonWriter& writer) : FWriter(writer) {}

    void Write(const TJsonSchema& schema);

private:
    void WriteString(const TStringSchema& schema);
    void WriteNumeric(const TNumericSchema& schema);
    void WriteObject(const TObjectSchema& schema);
    void WriteArray(const TArraySchema& schema);
    // "false" when more is not allowed, the schema of more when there is one.
    void WriteAdditional(std::string_view name, bool allowed, const TJsonSchema* schema);
    void WriteMap(std::string_view name, const TJsonSchemaDefinitions& schemas);
    void WriteText(std::string_view name, const std::string& value);
    void WriteNonZero(std::string_view name, int32_t value);

    Base::TJsonWriter& FWriter;
};

}  // namespace OpenAPI
