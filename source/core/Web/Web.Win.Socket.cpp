/*
 * Formats an IPv4 or IPv6 socket address as numeric host text with getnameinfo. It returns empty
 * for a null pointer, any other address family or a failed call; the service text is formatted but
 * then discarded.
 */
#include "Web.Win.Socket.h"

#include <netdb.h>
#include <netinet/in.h>

namespace Web {

std::string NumericHost(const sockaddr* address) {
    if (!address) return {};
    socklen_t length = 0;
    if (address->sa_family == AF_INET)
        length = sizeof(sockaddr_in);
    else if (address->sa_family == AF_INET6)
        length = sizeof(sockaddr_in6);
    else
        return {};
    char host[1025];
    char service[32];
    if (::getnameinfo(address, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) !=
        0)
        return {};
    return host;
}

}  // namespace Web
