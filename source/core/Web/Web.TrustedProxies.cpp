/*
 * Decides whether a request came through a configured proxy, and only then takes the scheme and
 * host that the proxy reports in X-Forwarded-Proto and X-Forwarded-Host. Parse turns the
 * configured list into 16-byte addresses. Trusts converts the request's remote IP the same way and
 * looks for an exact match. RequestOrigin starts from the server's own scheme and the request's
 * authority. It replaces each one only with a forwarded value that survives FirstForwardedValue
 * and the checks of IsForwardedHost.
 */
#include "Web.TrustedProxies.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "Base.Text.h"

namespace Web {

namespace {

// A host name is at most 253 characters; with brackets and a port some more.
constexpr size_t kMaxForwardedHost = 261;

// Setting bit 0x20 folds letters to lower case, so 'A' and 'a' both pass; an underscore or any
// non-ASCII byte fails.
bool IsHostNameChar(char c) {
    return Base::IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' || c == '-';
}

bool IsAddressChar(char c) {
    return Base::IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') || c == ':' || c == '.';
}

// Allowing at most five digits keeps stoi from overflowing. "0" and "65536" are then rejected by
// the range check, while "+80" and "" already fail the digit check.
bool IsPort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), Base::IsAsciiDigit))
        return false;
    const int port = std::stoi(std::string(digits));
    return port >= 1 && port <= 65535;
}

}  // namespace

bool TTrustedProxies::ToAddress(std::string_view text, TAddress& address) {
    const std::string copy(text);
    in_addr v4{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        address = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        std::memcpy(address.data() + 12, &v4, 4);
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
        std::memcpy(address.data(), &v6, 16);
        return true;
    }
    return false;
}

TTrustedProxies TTrustedProxies::Parse(std::string_view list) {
    TTrustedProxies proxies;
    size_t at = 0;
    while (at < list.size()) {
        // Any comma, blank or tab ends an entry. A run of separators yields empty entries, which
        // are skipped below, so "a, b" gives two addresses.
        const size_t end = std::min(list.find_first_of(", \t", at), list.size());
        const std::string_view entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) continue;
        TAddress address;
        if (!ToAddress(entry, address))
            throw EInvalidTrustedProxies("\"" + std::string(entry) + "\" is not an IPv4 or IPv6 address");
        proxies.FAddresses.push_back(address);
    }
    return proxies;
}

bool TTrustedProxies::Trusts(std::string_view remoteIp) const {
    TAddress address;
    // A remote IP that does not parse is simply not trusted, rather than raising an error.
    if (FAddresses.empty() || !ToAddress(remoteIp, address)) return false;
    return std::find(FAddresses.begin(), FAddresses.end(), address) != FAddresses.end();
}

std::string_view FirstForwardedValue(std::string_view header) {
    // Only the text before the first comma counts: " https , http" gives "https", and text made
    // only of blanks gives an empty view.
    header = header.substr(0, header.find(','));
    const size_t first = header.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = header.find_last_not_of(" \t");
    return header.substr(first, last - first + 1);
}

bool IsForwardedHost(std::string_view host) {
    if (host.empty() || host.size() > kMaxForwardedHost) return false;
    std::string_view name = host;
    std::string_view port;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        // Empty brackets "[]" and a missing "]" are rejected. The bracketed text is only checked
        // for address characters; it is not parsed as an address.
        if (close == std::string_view::npos || close == 1) return false;
        if (!std::all_of(host.begin() + 1, host.begin() + static_cast<std::ptrdiff_t>(close), IsAddressChar))
            return false;
        const std::string_view rest = host.substr(close + 1);
        if (rest.empty()) return true;
        // After "]" only nothing, or ":" followed by a valid port, may follow, so "[::1]x" fails.
        return rest.front() == ':' && IsPort(rest.substr(1));
    }
    // Without brackets the first colon starts the port, so an unbracketed IPv6 address fails the
    // port check.
    if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        if (!IsPort(port)) return false;
    }
    return !name.empty() && name.front() != '.' && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), IsHostNameChar);
}

TRequestOrigin RequestOrigin(const THttpServerRequest& request, std::string scheme, const TTrustedProxies& proxies) {
    TRequestOrigin origin{std::move(scheme), request.Uri().Authority(), false};
    // The forwarded headers are read only when the request comes from a trusted proxy, so a client
    // connecting directly cannot set them.
    if (proxies.Empty() || !proxies.Trusts(request.RemoteIp())) return origin;
    std::string value;
    if (request.Headers().GetIfExists("X-Forwarded-Proto", value)) {
        const std::string proto = Base::LowerCase(FirstForwardedValue(value));
        // The value is compared after lower-casing, so "HTTPS" becomes "https". Any other value
        // leaves the given scheme in place and SchemeForwarded false.
        if (proto == "http" || proto == "https") {
            origin.Scheme = proto;
            origin.SchemeForwarded = true;
        }
    }
    if (request.Headers().GetIfExists("X-Forwarded-Host", value)) {
        const std::string_view host = FirstForwardedValue(value);
        if (IsForwardedHost(host)) origin.Authority = std::string(host);
    }
    return origin;
}

}  // namespace Web
