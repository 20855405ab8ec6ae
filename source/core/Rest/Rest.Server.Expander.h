#pragma once

#include <optional>
#include <unordered_set>

#include "Rest.Json.Converters.h"
#include "Rest.Module.QueryInfo.h"

namespace Rest {

// Tells the entity writer which navigation and stream properties a request's $expand
// names. The items are checked the first time the writer asks, so a payload without such
// properties never looks at them.
class TServerExpander : public IRestJsonExpander {
public:
    // The query info must be solved, and outlive the expander.
    explicit TServerExpander(const TRestQueryInfo& queryInfo) : FQueryInfo(queryInfo) {}

    // Raises EQueryInvalidExpand for an item ending in a property that cannot be expanded.
    bool MustExpand(const TRestProperty& prop);
    bool Expand(const Base::TObject&, const TRestNavigationProperty& prop) override { return MustExpand(prop); }

private:
    const TRestQueryInfo& FQueryInfo;
    std::optional<std::unordered_set<const TRestProperty*>> FExpandProps;
};

}  // namespace Rest
