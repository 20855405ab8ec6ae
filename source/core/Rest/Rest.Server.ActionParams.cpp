/*
 * Stores parameters as a vector of lower-cased name and value pairs in the order first set; every
 * lookup is a linear scan comparing names in any letter case.
 */
#include "Rest.Server.ActionParams.h"

#include "Base.Text.h"

namespace Rest {

const Base::TValue* TRestActionParams::Find(std::string_view ParamName) const {
    for (const auto& [name, value] : FParams) {
        if (Base::SameText(name, ParamName)) return &value;
    }
    return nullptr;
}

Base::TValue TRestActionParams::GetValue(std::string_view ParamName) const {
    const Base::TValue* value = Find(ParamName);
    // A missing parameter yields an empty TValue; only HasValue tells it from a stored empty one.
    return value != nullptr ? *value : Base::TValue();
}

void TRestActionParams::SetValue(std::string_view ParamName, Base::TValue Value) {
    for (auto& [name, value] : FParams) {
        if (Base::SameText(name, ParamName)) {
            value = std::move(Value);
            return;
        }
    }
    // A name set again in another letter case updates the existing entry, which keeps its
    // lower-cased name.
    FParams.emplace_back(Base::LowerCase(ParamName), std::move(Value));
}

std::vector<std::string> TRestActionParams::ParamNames() const {
    std::vector<std::string> names;
    names.reserve(FParams.size());
    for (const auto& entry : FParams) names.push_back(entry.first);
    return names;
}

}  // namespace Rest
