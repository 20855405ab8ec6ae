/*
 * Holds one projected row as named values and looks them up by name without regard to case. Each
 * lookup scans the row in order and returns the first match, and the listing methods build fresh
 * copies.
 */
#include "Orm.Criteria.Result.h"

#include "Base.Text.h"
#include "Orm.Criteria.Exceptions.h"

namespace Orm {

// A linear scan, so when two names differ only in case the earlier one wins.
const TCriteriaResultProp* TCriteriaResult::Find(std::string_view propName) const {
    for (const auto& prop : FProps) {
        if (Base::SameText(prop.Name, propName)) {
            return &prop;
        }
    }
    return nullptr;
}

// The returned reference points into FProps, so a later Add can invalidate it.
const Base::TValue& TCriteriaResult::GetPropValue(std::string_view propName) const {
    const TCriteriaResultProp* prop = Find(propName);
    if (prop == nullptr) {
        throw ECriteriaResultPropertyNotFound(std::string(propName));
    }
    return prop->Value;
}

bool TCriteriaResult::HasProp(std::string_view propName) const { return Find(propName) != nullptr; }

// Names come back in the order they were added, which matches their positions for GetValue.
std::vector<std::string> TCriteriaResult::PropNames() const {
    std::vector<std::string> names;
    for (const auto& prop : FProps) {
        names.push_back(prop.Name);
    }
    return names;
}

std::vector<Base::TValue> TCriteriaResult::Values() const {
    std::vector<Base::TValue> values;
    for (const auto& prop : FProps) {
        values.push_back(prop.Value);
    }
    return values;
}

}  // namespace Orm
