// Feeds arbitrary Accept-Encoding texts to the coding choice: it must never crash and must
// answer one of the server's codings or nothing, the same way every time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "Web.Utils.h"

using FuzzSupport::Check;

namespace {

constexpr std::string_view kServer[] = {"gzip", "deflate", "identity"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    const std::string chosen = Web::TWebUtils::AcceptsEncoding(header, kServer);
    Check(chosen.empty() || chosen == "gzip" || chosen == "deflate" || chosen == "identity", "one of ours or none");
    Check(Web::TWebUtils::AcceptsEncoding(header, kServer) == chosen, "same answer every time");
    return 0;
}
