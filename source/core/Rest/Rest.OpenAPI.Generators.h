#pragma once

#include <memory>

#include "OpenAPI.Json.Generators.h"
#include "Rest.Model.h"

namespace Rest {

// The schema generators of one model: its entity classes as object schemas carrying the
// model's property facts as extension members, and its large objects as Base64 text, ahead
// of the defaults.
class TRestJSchemaGenerators : public OpenAPI::TJSchemaGenerators {
public:
    TRestJSchemaGenerators(const TRestOrmModel& model, std::unique_ptr<OpenAPI::TJsonSchemaDefinitions>& definitions);
};

}  // namespace Rest
