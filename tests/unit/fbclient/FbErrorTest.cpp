/*
 * Checks that FbConnectionLost walks a whole status vector and reports connection loss when a loss
 * code sits in any isc_arg_gds slot, not only the first. Codes that are not loss codes, and
 * loss-like numbers passed as plain number arguments, must not count.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FbError.h"

TEST(FbError, ConnectionLossIsFoundAnywhereInTheStatusVector) {
    // A pointer stored as an intptr_t string argument, the way status vectors carry strings; only
    // its presence matters here.
    const auto text = reinterpret_cast<intptr_t>("text");
    const struct {
        const char* Name;
        std::vector<intptr_t> Status;
        bool Lost;
    } cases[] = {
        {"network first",
         {isc_arg_gds, isc_network_error, isc_arg_string, text, isc_arg_gds, isc_net_write_err, isc_arg_end},
         true},
        {"cause after a generic code",
         {isc_arg_gds, isc_random, isc_arg_string, text, isc_arg_gds, isc_net_read_err, isc_arg_end},
         true},
        {"after a counted string",
         {isc_arg_gds, isc_random, isc_arg_cstring, 4, text, isc_arg_gds, isc_lost_db_connection, isc_arg_end},
         true},
        {"connection shut down", {isc_arg_gds, isc_att_shutdown, isc_arg_end}, true},
        {"database shut down", {isc_arg_gds, isc_shutdown, isc_arg_string, text, isc_arg_end}, true},
        {"constraint",
         {isc_arg_gds, isc_unique_key_violation, isc_arg_string, text, isc_arg_string, text, isc_arg_end},
         false},
        {"conversion", {isc_arg_gds, isc_convert_error, isc_arg_string, text, isc_arg_end}, false},
        {"wrong password", {isc_arg_gds, isc_login, isc_arg_end}, false},
        {"a number that looks like a code",
         {isc_arg_gds, isc_random, isc_arg_number, isc_network_error, isc_arg_end},
         false},
    };
    // Every vector ends with isc_arg_end. The counted-string row needs both the length and the
    // pointer skipped before the next code is reached. The last row hides a network code behind
    // isc_arg_number, so it must be read as data, not as a code.
    for (const auto& c : cases) EXPECT_EQ(Platform::FbConnectionLost(c.Status.data()), c.Lost) << c.Name;
}
