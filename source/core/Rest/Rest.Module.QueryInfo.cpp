/*
 * Turns the raw query text of a collection request into parsed options. Solve splits the text into
 * key/value pieces and passes each lower-cased name to SolveOption. $filter, $orderby and $expand
 * texts go to their parsers against the context type, and each use adds to the result. $top and
 * $skip must be whole 32-bit decimals, while $format and $inlinecount map to enums. Any other "$"
 * name throws, and plain parameters are kept re-encoded. An empty query or a lone "?" starts out
 * solved, so Solve returns at once for it.
 */
#include "Rest.Module.QueryInfo.h"

#include <charconv>

#include "Base.Text.h"
#include "Rest.Exceptions.h"
#include "Rest.Query.Exceptions.h"
#include "Web.Utils.h"

namespace Rest {

namespace {

// A decimal integer with an optional sign that fits in 32 bits.
bool TryParseInt32(std::string_view text, int32_t& value) {
    // from_chars takes no leading "+", so it is stripped here. "+-" is rejected, because
    // from_chars would otherwise read "+-3" as -3.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed. "12abc", an empty text and an out-of-range "3000000000" all
    // fail.
    return error == std::errc() && end == text.data() + text.size();
}

TQueryPayloadFormat FormatOf(std::string_view value) {
    // Matching trims and ignores case, so "  JSON " gives Json. An unknown name gives Custom, and
    // the caller keeps the raw text.
    const std::string format = Base::LowerCase(Base::Trim(value));
    if (format == "json") return TQueryPayloadFormat::Json;
    if (format == "verbosejson") return TQueryPayloadFormat::VerboseJson;
    if (format == "atom") return TQueryPayloadFormat::Atom;
    if (format == "xml") return TQueryPayloadFormat::Xml;
    return TQueryPayloadFormat::Custom;
}

template <class T>
void Append(std::vector<T>& to, std::vector<T> items) {
    // Items are moved to the end in order, so a repeated option adds to what earlier ones gave.
    for (T& item : items) to.push_back(std::move(item));
}

}  // namespace

TRestQueryInfo::TRestQueryInfo(const TRestEntityType& contextType, std::string query)
    : FContextType(contextType),
      FQuery(std::move(query)),
      FIsEmpty(FQuery.empty() || FQuery == "?"),
      FSolved(FIsEmpty) {}

void TRestQueryInfo::Solve() {
    if (FSolved) return;
    for (const Web::TQueryParam& param : Web::TWebUtils::GetQueryParams(FQuery, false)) {
        // Skips pieces with neither key nor value, such as the gap in "a=1&&b=2".
        if (param.Key.empty() && param.Value.empty()) continue;
        // A piece without "=" is named by its whole text, which is its value as well.
        const std::string& key = param.Key.empty() ? param.Value : param.Key;
        // The lower-cased name is used for matching. The key keeps its spelling for error messages
        // and custom output.
        SolveOption(Base::LowerCase(key), key, param.Value);
    }
    // Set only after every option has parsed. A throwing option leaves FSolved false.
    FSolved = true;
}

void TRestQueryInfo::SolveOption(const std::string& name, const std::string& key, const std::string& value) {
    if (name == "$filter") {
        FFilters.push_back(TQueryParser(value, FContextType).Parse());
    } else if (name == "$orderby") {
        Append(FOrders, TQueryOrderParser(value, FContextType).ParseOrders());
    } else if (name == "$expand") {
        Append(FExpandItems, TQueryExpandParser(value, FContextType).ParseItems());
    } else if (name == "$top") {
        if (!TryParseInt32(value, FTop)) throw EQueryInvalidTop(value);
        FHasTop = true;
    } else if (name == "$skip") {
        if (!TryParseInt32(value, FSkip)) throw EQueryInvalidSkip(value);
        FHasSkip = true;
    } else if (name == "$format") {
        FFormat = FormatOf(value);
        FFormatValue = value;
    } else if (name == "$inlinecount") {
        if (Base::SameText(value, "allpages")) {
            FInlineCount = TQueryInlineCount::AllPages;
        } else if (Base::SameText(value, "none")) {
            FInlineCount = TQueryInlineCount::None;
        } else {
            throw EQueryInvalidInlineCount(value);
        }
    } else if (name.starts_with('$')) {
        // The error carries the option as the client spelled it.
        throw ERestHttpUnsupportedQuery(key);
    } else {
        // A bare "flag" has its value as its key, so it is stored as "flag=flag".
        FCustom.push_back(Web::TWebUtils::PercentEncode(key) + "=" + Web::TWebUtils::PercentEncode(value));
    }
}

}  // namespace Rest
