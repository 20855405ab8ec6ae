#pragma once

#include <vector>

#include "Base.Json.Writer.h"
#include "Rest.Json.Converters.h"

namespace Rest {

// The serializer behind the payload writers: its own registry over the model, and the
// objects it has written, so that results no manager owns can be freed by the caller.
class TRestJsonServerSerializer {
public:
    explicit TRestJsonServerSerializer(TRestOrmModel& model);

    TRestJsonConverters& Converters() { return FConverters; }
    TRestJsonConverterFactory& EntityFactory() { return FConverters.EntityFactory(); }
    const std::vector<Base::TObject*>& WrittenObjects() const { return FWrittenObjects; }
    void ClearWrittenObjects() { FWrittenObjects.clear(); }

    // An object declared as `declared` (it may be of a class derived from it).
    void WriteObject(Base::TJsonWriter& Writer, Base::TObject* Object, const Base::TRttiClass& Declared);
    // A value of a declared type at its address.
    void WriteValue(Base::TJsonWriter& Writer, const void* Value, const Base::TRttiType& Type);

private:
    TRestJsonConverters FConverters;
    std::vector<Base::TObject*> FWrittenObjects;
};

}  // namespace Rest
