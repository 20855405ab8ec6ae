#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Exceptions.h"
#include "Web.HttpServer.Request.h"

namespace Web {

// A trusted proxy list that names something other than IP addresses.
QM_DECLARE_EXCEPTION(EInvalidTrustedProxies, Base::Exception);

// The addresses of the proxies in front of this server (a TLS-terminating load balancer)
// whose X-Forwarded-Proto and X-Forwarded-Host headers are believed. Empty: none is.
class TTrustedProxies {
public:
    TTrustedProxies() = default;
    // IPv4 and IPv6 addresses separated by commas and/or spaces; EInvalidTrustedProxies
    // names the first entry that is not one.
    static TTrustedProxies Parse(std::string_view list);

    bool Empty() const { return FAddresses.empty(); }
    // Whether a request from `remoteIp` (numeric, as the listener reports it) came through
    // one of them.
    bool Trusts(std::string_view remoteIp) const;

private:
    using TAddress = std::array<uint8_t, 16>;
    // IPv4 addresses are kept in their IPv4-mapped IPv6 form, so that both forms match.
    static bool ToAddress(std::string_view text, TAddress& address);

    std::vector<TAddress> FAddresses;
};

// The scheme and authority (host and port) of the URL a client used to reach the server.
struct TRequestOrigin {
    std::string Scheme;
    std::string Authority;
    // The scheme came from a trusted proxy rather than from the server's own setting.
    bool SchemeForwarded = false;
};

// `scheme` and the request's own authority, unless the request came from a trusted proxy:
// then a valid X-Forwarded-Proto ("http" or "https") and X-Forwarded-Host (a host name or
// address with an optional port) take their place. Values that are not valid are ignored,
// so that nothing a client sends can bend the URLs the server writes.
TRequestOrigin RequestOrigin(const THttpServerRequest& request, std::string scheme, const TTrustedProxies& proxies);

// The first value of a forwarded header (proxies append theirs after a comma), trimmed.
std::string_view FirstForwardedValue(std::string_view header);
bool IsForwardedHost(std::string_view host);

}  // namespace Web
