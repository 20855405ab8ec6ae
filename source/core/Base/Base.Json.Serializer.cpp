/*
 * Writes values through the converters of a registry, writing null for a type token that names
 * nothing. A root object is first matched to its class in the RTTI registry, and Serialize wraps
 * this in an indented writer that it closes, so an unfinished document raises.
 */
#include "Base.Json.Serializer.h"

namespace Base {

TJsonSerializer::TJsonSerializer()
    : FOwnConverters(std::make_unique<TJsonConverters>()),
      FObjectFactory(std::make_shared<TJsonObjectConverterFactory>()),
      FConverters(*FOwnConverters) {
    FConverters.SetObjectConverterFactory(FObjectFactory);
}

void TJsonSerializer::Write(const void* Value, const TTypeToken& Token, TJsonWriter& Writer) {
    if (Token.FTypeInfo == nullptr && Token.FClass == nullptr) {
        Writer.WriteNull();
        return;
    }
    FConverters.Get(Token).WriteJson(Writer, Value);
}

void TJsonSerializer::WriteObject(TObject& Object, TJsonWriter& Writer) {
    const TRttiClass* clazz = TRttiRegistry::Instance().ClassOf(Object);
    if (clazz == nullptr) {
        throw EJsonConverterNotFound(
            Format("Could not find JSON converter for type \"%s\"", {TypeName(typeid(Object))}));
    }
    TObject* object = &Object;
    // The converter is handed the address of a TObject pointer, not the address of the object.
    Write(&object, TTypeToken::OfClass(*clazz), Writer);
}

void TJsonSerializer::Serialize(TObject& Object, TStream& Stream) {
    TJsonWriter writer(Stream);
    writer.SetIndentLength(4);
    WriteObject(Object, writer);
    writer.Close();
}

}  // namespace Base
