#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Base.Rtti.h"

namespace Orm {

struct TCriteriaResultProp {
    std::string Name;
    const Base::TRttiType* DataType = nullptr;
    Base::TValue Value;
};

// One row of a projected criteria: its values by position and by projection alias.
class TCriteriaResult {
public:
    void Add(TCriteriaResultProp prop) { FProps.push_back(std::move(prop)); }

    const Base::TValue& GetValue(size_t index) const { return FProps.at(index).Value; }
    // Case-insensitive; raises ECriteriaResultPropertyNotFound for an unknown name.
    const Base::TValue& GetPropValue(std::string_view propName) const;
    bool HasProp(std::string_view propName) const;
    size_t Count() const { return FProps.size(); }
    std::vector<std::string> PropNames() const;
    std::vector<Base::TValue> Values() const;
    const std::vector<TCriteriaResultProp>& Props() const { return FProps; }

private:
    const TCriteriaResultProp* Find(std::string_view propName) const;

    std::vector<TCriteriaResultProp> FProps;
};

}  // namespace Orm
