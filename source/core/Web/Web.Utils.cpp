#include "Web.Utils.h"

#include <algorithm>
#include <charconv>

#include "Base.Text.h"
#include "Base.Utf8.h"

namespace Web {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!'()*-._~").find(static_cast<char>(c)) != std::string_view::npos;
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

}  // namespace

std::vector<TQueryParam> TWebUtils::GetQueryParams(std::string_view query, bool decodePlus) {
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
        std::string spaced(text);
        std::replace(spaced.begin(), spaced.end(), '+', ' ');
        return PercentDecode(spaced);
    };
    size_t start = 0;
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

std::string TWebUtils::PercentDecode(std::string_view text) { return Base::ValidUtf8(Base::PercentDecodeBytes(text)); }

std::string TWebUtils::PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += Base::HexDigits[byte >> 4];
            out += Base::HexDigits[byte & 0x0F];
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
    for (const TReason& reason : kReasons) {
        if (reason.Code == statusCode) {
            return reason.Text;
        }
    }
    return {};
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

int64_t TWebUtils::StrToInt64Def(std::string_view text, int64_t fallback) {
    int64_t value = 0;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return fallback;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && end == text.data() + text.size()) ? value : fallback;
}

}  // namespace Web
