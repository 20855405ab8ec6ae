#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base.Value.h"

namespace Rest {

// The values bound to a service operation's parameters, by name in any letter case.
class IRestActionParams {
public:
    virtual ~IRestActionParams() = default;
    // An empty value when the parameter has none.
    virtual Base::TValue GetValue(std::string_view ParamName) const = 0;
    // Adds the value or replaces the one the parameter had.
    virtual void SetValue(std::string_view ParamName, Base::TValue Value) = 0;
    virtual bool HasValue(std::string_view ParamName) const = 0;
    // Lower-cased, in the order first set.
    virtual std::vector<std::string> ParamNames() const = 0;
};

// An operation has a handful of parameters at most, so they are kept in a short list under
// their lower-cased names rather than in a tree.
class TRestActionParams final : public IRestActionParams {
public:
    Base::TValue GetValue(std::string_view ParamName) const override;
    void SetValue(std::string_view ParamName, Base::TValue Value) override;
    bool HasValue(std::string_view ParamName) const override { return Find(ParamName) != nullptr; }
    std::vector<std::string> ParamNames() const override;

    // The stored value, none when the parameter has none.
    const Base::TValue* Find(std::string_view ParamName) const;

private:
    std::vector<std::pair<std::string, Base::TValue>> FParams;
};

}  // namespace Rest
