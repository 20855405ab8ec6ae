#include <gtest/gtest.h>

#include "Web.Utils.h"

namespace {

constexpr std::string_view kServer[] = {"gzip", "deflate", "identity"};

TEST(AcceptsEncoding, ChoosesAsTheClientPrefers) {
    struct TCase {
        const char* Header;
        const char* Chosen;
    };
    const TCase cases[] = {
        {"", "identity"},                  // no preference: no compression
        {"gzip, deflate", "gzip"},         // equal weights: the server's order
        {"deflate, gzip", "gzip"},         //
        {"DEFLATE", "deflate"},            // names compare without case
        {"gzip;q=0, deflate", "deflate"},  // q=0 rules gzip out
        {"gzip;q=0.5, deflate;q=0.8", "deflate"},
        {"gzip; q=0, deflate", "gzip"},       // a blank before q: not a weight, gzip keeps 1
        {"gzip;Q=0, deflate", "gzip"},        // neither is an upper-case Q
        {"gzip;q=abc", "gzip"},               // not a number: weight 1
        {"gzip;q=2, deflate;q=0.1", "gzip"},  // out of range: weight 1
        {"identity", "identity"},
        {"br", "identity"},        // nothing we offer: identity, not named
        {"*", "gzip"},             // anything: our first choice
        {"*;q=0", ""},             // nothing at all is acceptable
        {"identity;q=0", ""},      //
        {"gzip;q=0", "identity"},  //
        {"br, *;q=0.1", "gzip"},
        {"gzip;q=0.2, *;q=0.9", "gzip"},  // a named coding beats the wildcard match
        {"compress/x", "identity"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Web::TWebUtils::AcceptsEncoding(c.Header, kServer), c.Chosen) << '"' << c.Header << '"';
    }
}

}  // namespace
