#pragma once

#include "Base.Json.Serializer.h"
#include "OpenAPI.Classes.h"

namespace OpenAPI {

// Writes a document: the generic JSON writer over a registry that also knows Nullable<T>,
// writes every schema with the schema writer and a parameter with the members taken from
// its schema.
class TSerializer {
public:
    TSerializer();

    // The document as compact JSON: no indentation, no line breaks.
    void Write(TDocument& document, Base::TStream& stream);

private:
    Base::TJsonSerializer FSerializer;
};

}  // namespace OpenAPI
