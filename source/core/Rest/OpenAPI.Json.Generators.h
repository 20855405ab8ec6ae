#pragma once

#include <memory>
#include <vector>

#include "Base.Exceptions.h"
#include "Base.Json.Converters.h"
#include "OpenAPI.Json.Schema.h"

namespace OpenAPI {

QM_DECLARE_EXCEPTION(EJsonGeneratorNotFound, Base::Exception);

class TJSchemaGenerators;

// Makes the schema of the run-time types it knows; none for any other.
class IJSchemaGenerator {
public:
    virtual ~IJSchemaGenerator() = default;
    virtual std::unique_ptr<TJsonSchema> Generate(TJSchemaGenerators& generators, const Base::TTypeToken& token) = 0;
};

// The schemas of run-time types. Classes become definitions, shared by every call through
// one definitions map, and are referred to by name; everything else is written inline.
// Generators are asked in order: the ones added, then the defaults for lists, dictionaries,
// primitive types, enumerations, Nullable<T> and, last, any other class.
class TJSchemaGenerators {
public:
    // `definitions` is the owner's map, made by the first call that needs it.
    explicit TJSchemaGenerators(std::unique_ptr<TJsonSchemaDefinitions>& definitions);
    virtual ~TJSchemaGenerators() = default;
    TJSchemaGenerators(const TJSchemaGenerators&) = delete;
    TJSchemaGenerators& operator=(const TJSchemaGenerators&) = delete;

    void AddGenerator(std::shared_ptr<IJSchemaGenerator> generator);

    // A reference to the type's definition for a class (added on first use), else the
    // type's schema. EJsonGeneratorNotFound for a type nothing describes.
    std::unique_ptr<TJsonSchema> ProcessRef(const Base::TTypeToken& token);
    std::unique_ptr<TJsonSchema> ProcessRef(const Base::TRttiType& type) {
        return ProcessRef(Base::TTypeToken::Of(type));
    }
    std::unique_ptr<TJsonSchema> ProcessRef(const Base::TRttiClass& clazz) {
        return ProcessRef(Base::TTypeToken::OfClass(clazz));
    }
    // The schema of the type itself, never a reference.
    std::unique_ptr<TJsonSchema> Generate(const Base::TTypeToken& token);

    // The described class a token stands for: its class, or the class its type refers to.
    static const Base::TRttiClass* ClassOf(const Base::TTypeToken& token);

private:
    TJsonSchemaDefinitions& Definitions();

    std::unique_ptr<TJsonSchemaDefinitions>& FDefinitions;
    std::vector<std::shared_ptr<IJSchemaGenerator>> FGenerators;
};

}  // namespace OpenAPI
