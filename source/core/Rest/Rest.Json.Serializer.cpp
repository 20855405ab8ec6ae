/*
 * Writes objects and values through a converter registry built over the model, and keeps each
 * object the registry reports as processed until the caller clears the list. Entity writing
 * includes blob references, with an expand level of zero.
 */
#include "Rest.Json.Serializer.h"

namespace Rest {

TRestJsonServerSerializer::TRestJsonServerSerializer(TRestOrmModel& model) : FConverters(model) {
    FConverters.FOnObjectProcessed = [this](Base::TObject& object) { FWrittenObjects.push_back(&object); };
    EntityFactory().FSerializeBlobReferences = true;
    EntityFactory().FExpandLevel = 0;
}

void TRestJsonServerSerializer::WriteObject(Base::TJsonWriter& Writer, Base::TObject* Object,
                                            const Base::TRttiClass& Declared) {
    FConverters.Get(Base::TTypeToken::OfClass(Declared)).WriteJson(Writer, &Object);
}

void TRestJsonServerSerializer::WriteValue(Base::TJsonWriter& Writer, const void* Value, const Base::TRttiType& Type) {
    FConverters.Get(Type).WriteJson(Writer, Value);
}

}  // namespace Rest
