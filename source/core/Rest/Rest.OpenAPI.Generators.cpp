/*
 * Supplies the Rest model's two schema generators for Swagger documents. TBlobGenerator describes
 * a large-object value as a Base64 string. TEntityGenerator describes an entity class as an object
 * schema: it walks the type's base chain, turns each property's real type into a schema through
 * the shared generator set, and adds the model's facts about the property as "x-" extension
 * members. TRestJSchemaGenerators adds both generators to the set it inherits, the blob generator
 * first.
 */
#include "Rest.OpenAPI.Generators.h"

namespace Rest {

using OpenAPI::TJSchemaGenerators;
using OpenAPI::TJsonElement;
using OpenAPI::TJsonSchema;

namespace {

class TBlobGenerator final : public OpenAPI::IJSchemaGenerator {
public:
    // Returning null for any token that is not a Blob declines it, so other generators can handle
    // the type.
    std::unique_ptr<TJsonSchema> Generate(TJSchemaGenerators&, const Base::TTypeToken& token) override {
        if (token.FTypeInfo == nullptr || token.FTypeInfo->Kind != Base::TTypeKind::Blob) return nullptr;
        auto schema = std::make_unique<OpenAPI::TStringSchema>();
        schema->FFormat = "base64";
        return schema;
    }
};

// An entity class: its simple properties, then its navigation properties, base type first,
// each in model order; "x-required" lists the required ones and "x-keys" the root type's
// key.
class TEntityGenerator final : public OpenAPI::IJSchemaGenerator {
public:
    explicit TEntityGenerator(const TRestOrmModel& model) : FModel(model) {}

    std::unique_ptr<TJsonSchema> Generate(TJSchemaGenerators& generators, const Base::TTypeToken& token) override {
        const Base::TRttiClass* clazz = TJSchemaGenerators::ClassOf(token);
        // A class the model does not map to an entity type gets null, so that class gets no entity
        // schema from this generator.
        const TRestEntityType* entityType = clazz != nullptr ? FModel.FindEntityTypeByClass(*clazz) : nullptr;
        if (entityType == nullptr) return nullptr;
        auto schema = std::make_unique<OpenAPI::TObjectSchema>();
        TJsonElement::TArray& required =
            schema->FCustomData.AddOrSetValue("x-required", TJsonElement::TArray{}).AsArray();
        AddSimpleProperties(generators, *entityType, *schema, required);
        AddNavigationProperties(generators, *entityType, *schema, required);
        if (required.empty()) schema->FCustomData.Remove("x-required");
        TJsonElement::TArray keys;
        // Keys come from the root type, so a derived entity lists the same key as its base.
        for (const TRestProperty* key : entityType->RootType().Key()) keys.emplace_back(key->Name());
        schema->FCustomData.AddOrSetValue("x-keys", std::move(keys));
        return schema;
    }

private:
    static void AddSimpleProperties(TJSchemaGenerators& generators, const TRestEntityType& type,
                                    OpenAPI::TObjectSchema& schema, TJsonElement::TArray& required) {
        // Recursing before the loop puts base properties ahead of the type's own; a same-named
        // property in a derived type replaces the base entry, since AddOrSetValue overwrites.
        if (type.BaseType() != nullptr) AddSimpleProperties(generators, *type.BaseType(), schema, required);
        for (const auto& property : type.Properties()) {
            // Each property's schema comes from its member's real type, so a nested entity class
            // becomes a reference rather than an inline copy.
            auto propertySchema = generators.ProcessRef(property->MemberInfo()->RealType());
            auto& extensions = propertySchema->FCustomData;
            if (property->Type() != nullptr) extensions.AddOrSetValue("x-data-type", property->Type()->QualifiedName());
            propertySchema->FDescription = property->Description();
            // Length, precision and scale are written only when nonzero, so zero reads as "not
            // set" and never appears in the document.
            if (property->Length() != 0) extensions.AddOrSetValue("x-length", property->Length());
            if (property->Precision() != 0) extensions.AddOrSetValue("x-precision", property->Precision());
            if (property->Scale() != 0) extensions.AddOrSetValue("x-scale", property->Scale());
            if (property->Required()) required.emplace_back(property->Name());
            schema.FProperties.AddOrSetValue(property->Name(), std::move(propertySchema));
        }
    }

    void AddNavigationProperties(TJSchemaGenerators& generators, const TRestEntityType& type,
                                 OpenAPI::TObjectSchema& schema, TJsonElement::TArray& required) const {
        if (type.BaseType() != nullptr) AddNavigationProperties(generators, *type.BaseType(), schema, required);
        for (const auto& property : type.NavigationProperties()) {
            std::unique_ptr<TJsonSchema> target =
                generators.ProcessRef(FModel.GetEntityTypeClass(*property->TargetEntityType()));
            // For a list navigation, the reference becomes the item of an array schema, so the
            // description and the property name land on the array.
            if (property->IsList()) {
                auto list = std::make_unique<OpenAPI::TArraySchema>();
                list->FItemSchemas.push_back(std::move(target));
                target = std::move(list);
            }
            target->FDescription = property->Description();
            if (property->Required()) required.emplace_back(property->Name());
            schema.FProperties.AddOrSetValue(property->Name(), std::move(target));
        }
    }

    const TRestOrmModel& FModel;
};

}  // namespace

TRestJSchemaGenerators::TRestJSchemaGenerators(const TRestOrmModel& model,
                                               std::unique_ptr<OpenAPI::TJsonSchemaDefinitions>& definitions)
    : TJSchemaGenerators(definitions) {
    // Added in this order: the blob generator before the entity generator.
    AddGenerator(std::make_shared<TBlobGenerator>());
    AddGenerator(std::make_shared<TEntityGenerator>(model));
}

}  // namespace Rest
