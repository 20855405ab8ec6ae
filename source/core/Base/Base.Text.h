#pragma once

#include <string>
#include <string_view>

namespace Base {

// ASCII case folding: identifiers, names and keywords compared or normalised here are
// ASCII, and user text is never case-folded through these.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

}  // namespace Base
