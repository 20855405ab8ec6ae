/*
 * Books corrections through GET correction?Id=... and checks the table afterwards. A correction
 * writes a new row with the price negated, the original's other text columns copied, the current
 * time and a reference to the row it reverses. The tests cover chained corrections, parameter
 * binding, refusals that must leave the table untouched, and forty concurrent bookings of one row.
 * Each test runs once with an embedded database and once over TCP.
 */
#include <cmath>
#include <set>
#include <thread>

#include "CorrectionFixture.h"

using Correction::CorrectionTest;
using Correction::ErrorBody;
using Correction::RawResponse;
using Correction::TRow;

// Each pass adds one row, so the three corrections leave six rows.
TEST_P(CorrectionTest, BooksOneCommittedReversalWithEveryColumn) {
    const std::vector<TRow> seeded = Rows();
    for (const int32_t id : {5, 6, 7}) {
        SCOPED_TRACE(id);
        const TRow& original = *RowOf(seeded, id);
        const Base::TDateTime before = Base::TDateTime::Now();
        const TRow reversal = Correct("Id=" + std::to_string(id));
        const Base::TDateTime after = Base::TDateTime::Now();
        EXPECT_GT(reversal.Id, 100);
        EXPECT_EQ(reversal.Price, -original.Price);
        // Row 6 has price 0, and -0.0 equals 0.0, so only signbit can show the sign was flipped.
        EXPECT_NE(std::signbit(reversal.Price), std::signbit(original.Price)) << "zero is reversed as -0";
        // The server's clock, local time, as precise as the column keeps it (0.1 ms).
        EXPECT_GE(reversal.Date.Value(), before.Value() - 1e-4 / 86400);
        // Date values count days, so 1e-4 / 86400 is 0.1 ms.
        EXPECT_LE(reversal.Date.Value(), after.Value() + 1e-4 / 86400);
        EXPECT_EQ(reversal.Email, original.Email);
        EXPECT_EQ(reversal.Description, original.Description);
        EXPECT_EQ(reversal.Channel, original.Channel);
        EXPECT_EQ(reversal.Corrects, id);
    }
    const std::vector<TRow> rows = Rows();
    EXPECT_EQ(rows.size(), 6u);
    // Rows 3 and 4 are the reversals of IDs 5 and 6, booked one after the other, so they take
    // consecutive generator values.
    EXPECT_EQ(rows[3].Id + 1, rows[4].Id) << "identifiers come from the generator";
}

TEST_P(CorrectionTest, CorrectingACorrectionRestoresTheSignAndReferencesIt) {
    // The first correction writes -150.25. Reversing that gives 150.25 again, and the description
    // carries over through both copies.
    const TRow first = Correct("Id=5");
    const TRow second = Correct("Id=" + std::to_string(first.Id));
    EXPECT_EQ(second.Price, 150.25);
    EXPECT_EQ(second.Corrects, first.Id);
    EXPECT_EQ(second.Description, "rent");
}

TEST_P(CorrectionTest, ParametersBindFromTheQueryString) {
    // Case-insensitive names, the last of duplicates (7), other options ignored and
    // percent-decoding (%36 is "6") all bind Id.
    EXPECT_EQ(Correct("id=5").Corrects, 5);
    EXPECT_EQ(Correct("Id=5&Id=7").Corrects, 7);
    EXPECT_EQ(Correct("$filter=ID%20eq%206&Id=5&$top=1").Corrects, 5);
    EXPECT_EQ(Correct("Id=%36").Corrects, 6);
}

TEST_P(CorrectionTest, RefusalsWriteNothing) {
    struct TCase {
        std::string Method;
        std::string Path;
        int Status;
        std::string Body;
        std::string Headers = {};
    };
    // Each expected message embeds \" because the JSON body escapes the quotes around the
    // offending value.
    const std::vector<TCase> cases = {
        {"GET", "correction?Id=999", 403, ErrorBody("Exception", "data not found")},
        {"GET", "correction?Id=-1", 403, ErrorBody("Exception", "data not found")},
        {"GET", "correction", 400, ErrorBody("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"GET", "correction?Ids=5", 400, ErrorBody("MissingParameter", "Missing value for parameter \\\"Id\\\"")},
        {"GET", "correction?Id=abc", 500,
         ErrorBody("ConvertFromUrlError", "Cannot deserialize value \\\"abc\\\" from Url format")},
        {"GET", "correction?Id=5+1", 500,
         ErrorBody("ConvertFromUrlError", "Cannot deserialize value \\\"5+1\\\" from Url format")},
        {"GET", "correction/5?Id=5", 404, ErrorBody("UrlInfoError", "Unknown path \\\"correction/5\\\"")},
        {"POST", "correction?Id=5", 405, ""},
        {"PUT", "correction?Id=5", 405, ""},
        {"GET", "correction?Id=5", 415, ErrorBody("UnsupportedMediaType", "Unsupported media type: text/html"),
         "Accept: text/html\r\n"},
        {"GET", "correction?Id=5", 400,
         ErrorBody("InvalidHeaderValue",
                   "Invalid value \\\"sometimes\\\" for request header \\\"rest-serialize-instance-ref\\\""),
         "rest-serialize-instance-ref: sometimes\r\n"},
        {"GET", "correction?Id=5", 400,
         ErrorBody("InvalidHeaderValue",
                   "Invalid value \\\"never\\\" for request header \\\"rest-serialize-instance-type\\\""),
         "rest-serialize-instance-type: never\r\n"},
    };
    for (const TCase& c : cases) {
        const RawResponse response = Send(c.Method, c.Path, c.Headers);
        EXPECT_EQ(response.Status(), c.Status) << c.Method << " " << c.Path;
        EXPECT_EQ(response.body, c.Body) << c.Method << " " << c.Path;
        // Refusals carry the protocol version header too.
        EXPECT_TRUE(response.Has("rest-version: 2\r\n"));
    }
    const RawResponse options = Send("OPTIONS", "correction");
    EXPECT_EQ(options.Status(), 200);
    // OPTIONS lists only options and get, matching the 405 answers to POST and PUT.
    EXPECT_TRUE(options.Has("access-control-allow-methods: options,get\r\n")) << options.headers;
    // Only the three seeded rows remain.
    EXPECT_EQ(Rows().size(), 3u) << "a refused correction wrote a row";
}

TEST_P(CorrectionTest, ConcurrentCorrectionsOfOneRowEachBookTheirOwn) {
    // Twice the default pool size of 20, so requests can contend for connections.
    constexpr int kClients = 40;
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            try {
                statuses[static_cast<size_t>(i)] = Send("GET", "correction?Id=5").Status();
            } catch (const std::exception&) {
                // -1 records a request that hung or got no answer, which makes the status
                // comparison below fail.
                statuses[static_cast<size_t>(i)] = -1;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(statuses, std::vector<int>(kClients, 200));
    const std::vector<TRow> rows = Rows();
    ASSERT_EQ(rows.size(), 3u + kClients);
    std::set<int32_t> ids;
    // Rows from index 3 on are the new bookings, since their IDs follow the seeded ones.
    for (size_t i = 3; i < rows.size(); ++i) {
        ids.insert(rows[i].Id);
        EXPECT_EQ(rows[i].Corrects, 5);
        EXPECT_EQ(rows[i].Price, -150.25);
    }
    // Forty distinct IDs show that no two bookings shared a generator value or overwrote each
    // other.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kClients));
}

// The same suite runs against both database modes.
INSTANTIATE_TEST_SUITE_P(Embedded, CorrectionTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, CorrectionTest, testing::Values(TDbMode::Tcp));
