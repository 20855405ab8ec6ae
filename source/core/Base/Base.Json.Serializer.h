#pragma once

#include <memory>

#include "Base.Json.BaseObjectConverter.h"
#include "Base.Json.Converters.h"

namespace Base {

// Writes values through a converter registry. Made without a registry it uses its own plain
// one, in which any described class is written by the generic object converter.
class TJsonSerializer {
public:
    TJsonSerializer();
    explicit TJsonSerializer(TJsonConverters& converters) : FConverters(converters) {}
    TJsonSerializer(const TJsonSerializer&) = delete;
    TJsonSerializer& operator=(const TJsonSerializer&) = delete;

    TJsonConverters& Converters() { return FConverters; }
    // The generic object converter factory of the plain registry (none with a given one).
    TJsonObjectConverterFactory* ObjectFactory() { return FObjectFactory.get(); }

    // "null" when the token names no type; else the converter of the token.
    void Write(const void* Value, const TTypeToken& Token, TJsonWriter& Writer);
    // An object as the root value, declared as its own class.
    void WriteObject(TObject& Object, TJsonWriter& Writer);
    // The object as a whole document indented by 4.
    void Serialize(TObject& Object, TStream& Stream);

private:
    std::unique_ptr<TJsonConverters> FOwnConverters;
    std::shared_ptr<TJsonObjectConverterFactory> FObjectFactory;
    TJsonConverters& FConverters;
};

}  // namespace Base
