#pragma once

#include <string>

#include "Base.Rtti.h"

namespace Base {

// Whether a member is written when it holds its type's default value.
enum class TJsonInclude { Always, NonDefault };

// The declarations that steer how the generic object converter writes a class, as
// attributes on its description or on its members.
inline TRttiAttribute JsonProperty(std::string name = {}) { return {"JsonPropertyAttribute", {std::move(name)}}; }
inline TRttiAttribute JsonIgnore() { return {"JsonIgnoreAttribute", {}}; }
inline TRttiAttribute JsonInclude(TJsonInclude mode) { return {"JsonIncludeAttribute", {static_cast<int32_t>(mode)}}; }
// Names a converter class registered with TJsonConverterClasses.
inline TRttiAttribute JsonConverter(std::string className) {
    return {"JsonConverterAttribute", {std::move(className)}};
}
// On an enumeration type: the names it is written with, comma-separated, by position.
inline TRttiAttribute JsonEnumValues(std::string names) { return {"JsonEnumValuesAttribute", {std::move(names)}}; }
// "TDefaultNamingStrategy" or "TCamelCaseNamingStrategy".
inline TRttiAttribute JsonNamingStrategy(std::string strategyClass) {
    return {"JsonNamingStrategyAttribute", {std::move(strategyClass)}};
}

}  // namespace Base
