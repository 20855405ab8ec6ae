#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rest.Model.h"
#include "Rest.Query.Parser.h"

namespace Rest {

enum class TQueryInlineCount { None, AllPages };
enum class TQueryPayloadFormat { None, Atom, Xml, VerboseJson, Json, Custom };

// The query options of one collection request, parsed against the entity type of the
// collection. Errors are the client's (status 400).
class TRestQueryInfo {
public:
    // `query` is the query text as received: not decoded, a leading "?" allowed.
    TRestQueryInfo(const TRestEntityType& contextType, std::string query);

    // Splits the query into options and parses them. Option names ignore letter case;
    // $filter, $orderby and $expand may repeat and accumulate, the other options take their
    // last value. A failing option leaves nothing of itself behind.
    void Solve();

    const TRestEntityType& ContextType() const { return FContextType; }
    const std::string& Query() const { return FQuery; }
    bool IsEmpty() const { return FIsEmpty; }
    bool Solved() const { return FSolved; }
    const std::vector<TQueryExpressionPtr>& Filters() const { return FFilters; }
    const std::vector<TQueryOrderInfo>& Orders() const { return FOrders; }
    const std::vector<TQueryExpandInfo>& ExpandItems() const { return FExpandItems; }
    // As given, negative values too: what they mean is the criteria's business.
    int32_t Top() const { return FTop; }
    bool HasTop() const { return FHasTop; }
    int32_t Skip() const { return FSkip; }
    bool HasSkip() const { return FHasSkip; }
    TQueryInlineCount InlineCount() const { return FInlineCount; }
    TQueryPayloadFormat Format() const { return FFormat; }
    const std::string& FormatValue() const { return FFormatValue; }
    // Every parameter that is no option, as "key=value", both percent-encoded again.
    const std::vector<std::string>& Custom() const { return FCustom; }

private:
    void SolveOption(const std::string& name, const std::string& key, const std::string& value);

    const TRestEntityType& FContextType;
    std::string FQuery;
    bool FIsEmpty;
    bool FSolved;
    std::vector<TQueryExpressionPtr> FFilters;
    std::vector<TQueryOrderInfo> FOrders;
    std::vector<TQueryExpandInfo> FExpandItems;
    int32_t FTop = 0;
    bool FHasTop = false;
    int32_t FSkip = 0;
    bool FHasSkip = false;
    TQueryInlineCount FInlineCount = TQueryInlineCount::None;
    TQueryPayloadFormat FFormat = TQueryPayloadFormat::None;
    std::string FFormatValue;
    std::vector<std::string> FCustom;
};

}  // namespace Rest
