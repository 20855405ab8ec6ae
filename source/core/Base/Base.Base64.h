#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Base.Value.h"

namespace Base {

// Base64 with the standard alphabet and "=" padding, as byte arrays travel in JSON and URLs.
std::string Base64Encode(const TBytes& bytes);
// None for text that is not padded standard Base64.
std::optional<TBytes> Base64Decode(std::string_view text);

}  // namespace Base
