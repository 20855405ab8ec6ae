/*
 * Checks parts of a request head that are not left to the parser: the version in the request line,
 * the bytes of a Host value, and how Transfer-Encoding and Content-Length frame the body.
 * RequestLine records whether the major version is unsupported, or whether the version must be
 * rewritten to the form served, where it starts and how many bytes longer it is. FramingProblem
 * gives a status to answer with (400 or 501), or 0.
 */
#include "HttpRequestChecks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Base.Text.h"

namespace Platform::HttpSys {

namespace http = boost::beast::http;

namespace {

// Digits of a version number; false when there are none or anything else.
bool Number(std::string_view text, unsigned& value) {
    // More than four digits is refused.
    if (text.empty() || text.size() > 4) return false;
    value = 0;
    for (const char c : text) {
        if (!Base::IsAsciiDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The version is whatever follows the last space.
RequestLine::RequestLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto blank = line.rfind(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view version = line.substr(blank + 1);
    const auto dot = version.find('.');
    unsigned major = 0, minor = 0;
    // Anything that is not "HTTP/" digits "." digits is left to the parser to refuse.
    if (!version.starts_with("HTTP/") || dot == std::string_view::npos || !Number(version.substr(5, dot - 5), major) ||
        !Number(version.substr(dot + 1), minor))
        return;
    if (major != 1) {
        FUnsupported = true;
        return;
    }
    // Every 1.x other than 1.0 is served as HTTP/1.1. For example, "HTTP/1.01" gives FVersionAt
    // just past the last space and FSurplus 9 − 8 = 1.
    FServed = minor == 0 ? "HTTP/1.0" : "HTTP/1.1";
    if (version == FServed) return;
    FRewrite = true;
    FVersionAt = blank + 1;
    FSurplus = version.size() - FServed.size();
}

bool ValidHost(std::string_view host) {
    // Looked up rather than compared six ways, as every request's host passes through here.
    static constexpr auto refused = [] {
        std::array<bool, 256> table{};
        // Refuses control bytes and the space, DEL, "/", "?", "#" and "@". An empty host passes.
        for (unsigned byte = 0; byte <= ' '; ++byte) table[byte] = true;
        for (const char c : {'\x7f', '/', '?', '#', '@'}) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    return std::none_of(host.begin(), host.end(), [](char c) { return refused[static_cast<unsigned char>(c)]; });
}

// Codings are gathered in order across all Transfer-Encoding lines. For example, "gzip, chunked"
// gives 501, while "chunked, gzip", "chunked, chunked" and any Transfer-Encoding beside
// Content-Length give 400.
int FramingProblem(const Fields& header) {
    std::vector<std::string_view> codings;
    bool any = false;  // a Transfer-Encoding line, if only an empty one
    for (const auto& field : header) {
        if (field.name() != http::field::transfer_encoding) continue;
        any = true;
        std::string_view rest = field.value();
        for (;;) {
            const auto comma = rest.find(',');
            const auto coding = Trim(rest.substr(0, comma));
            if (!coding.empty()) codings.push_back(coding);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // A Transfer-Encoding line with no codings gives 400. No such line at all gives 0.
    if (codings.empty()) return any ? 400 : 0;
    if (header.count(http::field::content_length) || !Base::SameText(codings.back(), "chunked")) return 400;
    const auto chunked = [](std::string_view coding) { return Base::SameText(coding, "chunked"); };
    if (std::count_if(codings.begin(), codings.end(), chunked) > 1) return 400;
    return codings.size() > 1 ? 501 : 0;
}

}  // namespace Platform::HttpSys
