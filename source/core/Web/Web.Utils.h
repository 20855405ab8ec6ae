#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Web {

struct TQueryParam {
    std::string Key;
    std::string Value;
    bool operator==(const TQueryParam&) const = default;
};

// Text utilities of the HTTP layer. Stateless, so safe from any thread.
class TWebUtils {
public:
    // Splits a query string ("?" optional) on "&" into key/value pairs, keeping empty
    // pieces; a piece without "=" has an empty key and the whole piece as value. With
    // `decodePlus`, "+" stands for a blank as in HTML form encoding.
    static std::vector<TQueryParam> GetQueryParams(std::string_view query, bool decodePlus);

    // Decodes %XX escapes; a "%" without two hex digits stays, "+" stays, and byte
    // sequences that are not UTF-8 become U+FFFD so the result is always valid UTF-8.
    static std::string PercentDecode(std::string_view text);
    // Keeps ASCII letters, digits and ! ' ( ) * - . _ ~; every other byte becomes %XX.
    static std::string PercentEncode(std::string_view text);
    // The same, escaping only the bytes `escape` names; every other byte stays as it is.
    static std::string PercentEncode(std::string_view text, bool (*escape)(unsigned char byte));
    // Encodes each segment and joins them with "/".
    static std::string PercentEncode(const std::vector<std::string>& segments);

    // The reason phrase of a status code, empty for codes the table does not know.
    static std::string_view GetStatusReason(int statusCode);

    // Splits "name@annotation" at the first "@"; without "@" the annotation is empty.
    static void GetNameAndAnnotation(std::string_view text, std::string& name, std::string& annotation);

    // The coding of `values` (in the server's order of preference) that an Accept-Encoding
    // text prefers: "identity" when nothing acceptable is offered and the text does not rule
    // it out, empty when no coding is acceptable at all.
    static std::string AcceptsEncoding(std::string_view accept, std::span<const std::string_view> values);

    // A decimal integer of digits only (as header values and ports are written), or
    // `fallback` when the text is empty, has anything else in it or does not fit.
    static int64_t StrToInt64Def(std::string_view text, int64_t fallback);
};

}  // namespace Web
