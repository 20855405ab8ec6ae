/*
 * Implements the HTTP layer's text helpers: query splitting, percent decoding and encoding, status
 * reasons, Accept-Encoding negotiation and strict integer parsing. The functions share no state.
 * Negotiation parses the header once into weighted type/subtype items, then scores each offered
 * coding against all of them with BestMatch. Status reasons come from a table built at compile
 * time and indexed by the code minus 100.
 */
#include "Web.Utils.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "Base.Text.h"
#include "Base.Utf8.h"

namespace Web {

namespace {

// This is the set of bytes PercentEncode leaves as they are.
bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!'()*-._~").find(static_cast<char>(c)) != std::string_view::npos;
}

// One item of an Accept-Encoding text.
struct TAcceptItem {
    std::string_view Type;
    // Defaults to "*", so an item without a slash matches any subtype.
    std::string_view Subtype = "*";
    double Weight = 1;
};

// Calls `piece` for each part of `text` between separators, empty parts included.
template <class F>
void ForEachPiece(std::string_view text, char separator, F&& piece) {
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(separator, start), text.size());
        piece(text.substr(start, end - start));
        if (end == text.size()) return;
        start = end + 1;
    }
}

// A "q" weight from 0 to 1; anything else counts as 1.
double Weight(std::string_view text) {
    double value = 0;
    // Only plain fixed notation is read: "0.5" gives 0.5, while "1e-1", "abc", "0.5x" and "2" all
    // give 1.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    const bool valid = ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 1;
    return valid ? value : 1;
}

// A coding as type and subtype: "a/b" splits at the slash, "a" stands for "a/*".
void SplitCoding(std::string_view coding, TAcceptItem& item) {
    const size_t slash = coding.find('/');
    item.Type = coding.substr(0, slash);
    item.Subtype = slash == std::string_view::npos ? "*" : coding.substr(slash + 1);
}

TAcceptItem ParseAcceptItem(std::string_view item) {
    TAcceptItem parsed;
    item = Base::Trim(item);
    if (item.empty()) {
        parsed.Type = "*";
        return parsed;
    }
    bool first = true;
    ForEachPiece(item, ';', [&](std::string_view piece) {
        if (first) {
            first = false;
            SplitCoding(piece, parsed);
            return;
        }
        const size_t equals = piece.find('=');
        // Only a parameter named exactly "q" sets the weight. Other parameters are ignored, and a
        // later q replaces an earlier one.
        if (equals != std::string_view::npos && piece.substr(0, equals) == "q") {
            parsed.Weight = Weight(piece.substr(equals + 1));
        }
    });
    return parsed;
}

// The score of the item that matches `coding` best (110 for type and subtype, 100 for the
// type, 10 for the subtype, 0 through wildcards), the first among equals; -1 when none does.
int BestMatch(const std::vector<TAcceptItem>& items, std::string_view coding, double& weight) {
    TAcceptItem offered;
    SplitCoding(coding, offered);
    int best = -1;
    for (const TAcceptItem& item : items) {
        const bool sameType = Base::SameText(item.Type, offered.Type);
        const bool sameSubtype = Base::SameText(item.Subtype, offered.Subtype);
        if ((!sameType && item.Type != "*" && offered.Type != "*") ||
            (!sameSubtype && item.Subtype != "*" && offered.Subtype != "*")) {
            continue;
        }
        const int score = (sameType ? 100 : 0) + (sameSubtype ? 10 : 0);
        // The comparison is strictly greater, so among equal scores the first item's weight is
        // kept.
        if (score > best) {
            best = score;
            weight = item.Weight;
        }
    }
    return best;
}

struct TReason {
    int Code;
    std::string_view Text;
};

constexpr TReason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {306, "Switch Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Request Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "Http Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
};
// A response's status is set more than once per request: its reason is found at the code's
// own place, every status of HTTP/1.1 being a number from 100 to 599.
constexpr int kFirstStatus = 100;
// Each known code is written at its own index, and every other entry stays an empty view. A code
// outside 100..599 would make at() throw, which fails the constant evaluation and so the build.
constexpr auto kReasonByCode = [] {
    std::array<std::string_view, 500> table{};
    for (const TReason& reason : kReasons) table.at(reason.Code - kFirstStatus) = reason.Text;
    return table;
}();

}  // namespace

std::vector<TQueryParam> TWebUtils::GetQueryParams(std::string_view query, bool decodePlus) {
    // The leading "?" is optional, so a query taken straight from a URI can be passed as it is.
    if (query.starts_with('?')) {
        query.remove_prefix(1);
    }
    std::vector<TQueryParam> params;
    if (query.empty()) {
        return params;
    }
    const auto decode = [decodePlus](std::string_view text) {
        if (!decodePlus) {
            return PercentDecode(text);
        }
        // "+" becomes a blank before percent decoding, so "%2B" still decodes to "+".
        std::string spaced(text);
        std::replace(spaced.begin(), spaced.end(), '+', ' ');
        return PercentDecode(spaced);
    };
    size_t start = 0;
    // Each "&" ends a piece and empty pieces are kept: "a=1&&b" gives {a,1}, {"",""} and {"",b}.
    // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c".
    while (true) {
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        const size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            params.push_back({std::string(), decode(piece)});
        } else {
            params.push_back({decode(piece.substr(0, eq)), decode(piece.substr(eq + 1))});
        }
        if (end == query.size()) {
            break;
        }
        start = end + 1;
    }
    return params;
}

std::string TWebUtils::PercentDecode(std::string_view text) {
    // Most paths and queries are plain ASCII without escapes: they decode to themselves.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    return Base::ValidUtf8(Base::PercentDecodeBytes(text));
}

std::string TWebUtils::PercentEncode(std::string_view text) {
    return PercentEncode(text, [](unsigned char byte) { return !IsUnreserved(byte); });
}

std::string TWebUtils::PercentEncode(std::string_view text, bool (*escape)(unsigned char byte)) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (escape(byte)) {
            out += '%';
            // The high nibble is written first, so a blank (byte 0x20) becomes "%20".
            out += Base::HexDigits[byte >> 4];
            out += Base::HexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string TWebUtils::PercentEncode(const std::vector<std::string>& segments) {
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += PercentEncode(segments[i]);
    }
    return out;
}

std::string_view TWebUtils::GetStatusReason(int statusCode) {
    // Codes below 100 and from 600 upward fall outside the table. Codes inside it that have no
    // entry, such as 418, return the empty view stored there.
    if (statusCode < kFirstStatus) return {};
    const auto at = static_cast<size_t>(statusCode - kFirstStatus);
    return at < kReasonByCode.size() ? kReasonByCode[at] : std::string_view();
}

void TWebUtils::GetNameAndAnnotation(std::string_view text, std::string& name, std::string& annotation) {
    const size_t at = text.find('@');
    if (at == std::string_view::npos) {
        name = text;
        annotation.clear();
    } else {
        name = text.substr(0, at);
        annotation = text.substr(at + 1);
    }
}

std::string TWebUtils::AcceptsEncoding(std::string_view accept, std::span<const std::string_view> values) {
    std::vector<TAcceptItem> items;
    if (!accept.empty()) {
        ForEachPiece(accept, ',', [&](std::string_view item) { items.push_back(ParseAcceptItem(item)); });
    }
    std::string_view kept;
    int keptScore = -1;
    double keptWeight = 0;
    for (const std::string_view coding : values) {
        double weight = 0;
        const int score = BestMatch(items, coding, weight);
        if (score < 0) {
            continue;
        }
        // A coding replaces the kept one when it scores higher, when it ties with a larger weight,
        // or when the kept one has weight 0 whatever its score. For example, with "gzip;q=0, *"
        // and offered codings {gzip, br}: gzip scores 110 at weight 0, then br scores 10 at weight
        // 1 and replaces it, so "br" is returned.
        if (keptScore < 0 || score > keptScore || (score == keptScore && weight > keptWeight) || keptWeight == 0) {
            kept = coding;
            keptScore = score;
            keptWeight = weight;
        }
    }
    // A coding is returned only when its weight is positive; a match at q=0 means the coding is
    // refused.
    if (keptScore >= 0 && keptWeight > 0) {
        return std::string(kept);
    }
    // The fallback is "identity" unless the header names identity with any weight, or identity was
    // the refused best coding. An empty header gives "identity", while "identity;q=0" on its own
    // gives empty.
    const bool namesIdentity = std::any_of(
        items.begin(), items.end(), [](const TAcceptItem& item) { return Base::SameText(item.Type, "identity"); });
    return !namesIdentity && !Base::SameText(kept, "identity") ? "identity" : "";
}

int64_t TWebUtils::StrToInt64Def(std::string_view text, int64_t fallback) {
    int64_t value = 0;
    // Only digits are accepted, so a sign, a blank or "" returns the fallback. from_chars then
    // rejects values beyond int64, such as twenty nines.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && end == text.data() + text.size()) ? value : fallback;
}

}  // namespace Web
