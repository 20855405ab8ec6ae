/*
 * Builds JSON schemas from run-time type descriptions. ProcessRef finds the described class behind
 * a token. A class is entered once, under its qualified name, into the definitions map shared with
 * the owner and is then replaced by a name reference. Any other type is generated inline. Generate
 * asks the added generators in order, then DefaultSchema, which calls back into ProcessRef for
 * item, value and field types, so nested classes also end up as definitions.
 */
#include "OpenAPI.Json.Generators.h"

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Text.h"
#include "Orm.Mapping.Optimization.h"

namespace OpenAPI {

using Base::TRttiType;
using Base::TTypeKind;

namespace {

// Makes an empty schema of kind S. An empty format is left out by the schema writer, so the
// default argument means "no format".
template <class S>
std::unique_ptr<TJsonSchema> Formatted(std::string format = {}) {
    auto schema = std::make_unique<S>();
    schema->FFormat = std::move(format);
    return schema;
}

// Numbers, Booleans, texts, dates and times, byte arrays, GUIDs, tagged values and
// enumerations; none for anything else.
std::unique_ptr<TJsonSchema> PrimitiveSchema(const TRttiType& type) {
    // The integer kinds, from Byte to Int64, all give the same schema without a format, so the
    // width of the type is not visible in the output.
    switch (type.Kind) {
        case TTypeKind::ShortInt:
        case TTypeKind::Byte:
        case TTypeKind::SmallInt:
        case TTypeKind::Word:
        case TTypeKind::Integer:
        case TTypeKind::Cardinal:
        case TTypeKind::Int64: return Formatted<TIntegerSchema>();
        case TTypeKind::Single:
        case TTypeKind::Double:
        case TTypeKind::Extended:
        case TTypeKind::Currency: return Formatted<TNumberSchema>();
        case TTypeKind::Boolean: return Formatted<TBooleanSchema>();
        case TTypeKind::Char:
        case TTypeKind::WideChar:
        case TTypeKind::String:
        case TTypeKind::AnsiString:
        case TTypeKind::WideString:
        case TTypeKind::Guid: return Formatted<TStringSchema>();
        case TTypeKind::DateTime:
        case TTypeKind::Date:
        // Date, Time and DateTime all share the "date-time" format.
        case TTypeKind::Time: return Formatted<TStringSchema>("date-time");
        case TTypeKind::Bytes: return Formatted<TStringSchema>("byte");
        case TTypeKind::Enumeration: {
            auto schema = std::make_unique<TStringSchema>();
            schema->FEnum = Base::JsonEnumNames(type);
            return schema;
        }
        default: break;
    }
    // TValue is recognised by the identity of its registered type record rather than by its kind,
    // so the check runs only after the switch falls through.
    if (&type == &Base::TypeOf<Base::TValue>()) return Formatted<TStringSchema>("variant");
    return nullptr;
}

// Lists, dictionaries, Nullable<T>, primitive types and any other described class.
std::unique_ptr<TJsonSchema> DefaultSchema(TJSchemaGenerators& generators, const Base::TTypeToken& token) {
    // Lists and dictionaries are tried before Nullable and the primitive kinds. A class-kind type
    // gets nothing from PrimitiveSchema and goes on to the ClassOf check below.
    if (const TRttiType* type = token.FTypeInfo) {
        if (type->Kind == TTypeKind::List && type->ItemType != nullptr) {
            auto schema = std::make_unique<TArraySchema>();
            // Holds exactly one item schema, and FValidateItemByPosition stays false, so the
            // writer emits it as a single "items" schema.
            schema->FItemSchemas.push_back(generators.ProcessRef(*type->ItemType));
            return schema;
        }
        if (type->Kind == TTypeKind::Dictionary && type->ItemType != nullptr) {
            auto schema = std::make_unique<TObjectSchema>();
            // Dictionary keys are not described; only the value type is given, as
            // additionalProperties.
            schema->FAdditionalPropertySchema = generators.ProcessRef(*type->ItemType);
            return schema;
        }
        if (Orm::TRttiOptimization::IsNullableType(*type)) {
            // Unwrapped to the schema of the type of its FValue field, so a Nullable member looks
            // the same as a plain one.
            return generators.ProcessRef(*type->FindField("FValue")->Type);
        }
        if (auto schema = PrimitiveSchema(*type)) return schema;
    }
    if (const Base::TRttiClass* clazz = TJSchemaGenerators::ClassOf(token)) {
        auto schema = std::make_unique<TObjectSchema>();
        // Walks from the class up through each parent. A derived level's fields are added first,
        // and a name that appears again in an ancestor goes through AddOrSetValue instead of being
        // added a second time.
        for (const Base::TRttiClass* level = clazz; level != nullptr; level = level->Parent()) {
            for (const Base::TRttiField& field : level->Fields) {
                if (field.Type != nullptr) {
                    schema->FProperties.AddOrSetValue(Base::DefaultMemberName(field),
                                                      generators.ProcessRef(*field.Type));
                }
            }
        }
        return schema;
    }
    return nullptr;
}

}  // namespace

// Keeps a reference to the owner's pointer, so the owner must outlive this object, and a map made
// here becomes the owner's.
TJSchemaGenerators::TJSchemaGenerators(std::unique_ptr<TJsonSchemaDefinitions>& definitions)
    : FDefinitions(definitions) {}

void TJSchemaGenerators::AddGenerator(std::shared_ptr<IJSchemaGenerator> generator) {
    FGenerators.push_back(std::move(generator));
}

TJsonSchemaDefinitions& TJSchemaGenerators::Definitions() {
    if (FDefinitions == nullptr) FDefinitions = std::make_unique<TJsonSchemaDefinitions>();
    return *FDefinitions;
}

// An explicit class in the token wins. Otherwise only a class-kind type with a ClassType is looked
// up in the registry. A null result makes ProcessRef generate the type inline.
const Base::TRttiClass* TJSchemaGenerators::ClassOf(const Base::TTypeToken& token) {
    if (token.FClass != nullptr) return token.FClass;
    if (token.FTypeInfo == nullptr || token.FTypeInfo->Kind != TTypeKind::Class || !token.FTypeInfo->ClassType) {
        return nullptr;
    }
    return Base::TRttiRegistry::Instance().FindClass(*token.FTypeInfo->ClassType);
}

std::unique_ptr<TJsonSchema> TJSchemaGenerators::ProcessRef(const Base::TTypeToken& token) {
    TJsonSchemaDefinitions& definitions = Definitions();
    const Base::TRttiClass* clazz = ClassOf(token);
    if (clazz == nullptr) return Generate(token);
    // The qualified name serves both as the definitions key and as the $ref target
    // "#/definitions/<name>".
    const std::string name = clazz->QualifiedName();
    if (!definitions.Contains(name)) {
        // Entered before it is generated, so that a class that leads back to itself ends
        // in a reference.
        definitions.GetOrAdd(name);
        auto schema = Generate(Base::TTypeToken::OfClass(*clazz));
        *definitions.Find(name) = std::move(schema);
    }
    // A known class and a newly defined one both yield a reference, never the inline schema.
    return std::make_unique<TNameReferenceSchema>(name);
}

std::unique_ptr<TJsonSchema> TJSchemaGenerators::Generate(const Base::TTypeToken& token) {
    // The first non-null result wins, so an added generator takes precedence over the defaults for
    // the same type.
    for (const auto& generator : FGenerators) {
        if (auto schema = generator->Generate(*this, token)) return schema;
    }
    if (auto schema = DefaultSchema(*this, token)) return schema;
    // Reached when neither the added generators nor the defaults produce a schema; the message
    // names the token.
    throw EJsonGeneratorNotFound(Base::Format("Could not find JSON Generator for type \"%s\"", {token.Name()}));
}

}  // namespace OpenAPI
