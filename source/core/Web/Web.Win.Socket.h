#pragma once

#include <sys/socket.h>

#include <string>

namespace Web {

// The numeric host text of a socket address ("127.0.0.1", "::1"); empty when it cannot be
// formatted.
std::string NumericHost(const sockaddr* address);

}  // namespace Web
