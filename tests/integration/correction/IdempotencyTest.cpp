// Retries that book once: corrections sent with an "Idempotency-Key" header over real HTTP,
// each answer checked against the rows and the kept answers in the database.

#include <chrono>
#include <thread>

#include "CorrectionFixture.h"

using Correction::CorrectionTest;
using Correction::ErrorBody;
using Correction::kEmptyValue;
using Correction::RawResponse;
using namespace std::chrono_literals;

namespace {

// Each correction adds one row to Rows(): before any request in a test there are 3, so a test that
// booked N corrections expects 3 + N.
class IdempotencyTest : public CorrectionTest {
protected:
    // The key goes into a raw header line ended by CRLF, with `headers` appended after it; an
    // empty key still sends the header, with nothing after the colon and space.
    RawResponse Keyed(const std::string& key, const std::string& query, const std::string& headers = {}) {
        return Send("GET", "correction?" + query, "Idempotency-Key: " + key + "\r\n" + headers);
    }

    // Reads the first field of the first row that `sql` returns, through the fixture's reader
    // connection, so it suits single-value queries such as COUNT(*).
    int64_t Count(const std::string& sql) {
        Platform::TFbQuery query(FReader);
        query.SetSQL(sql);
        query.Open();
        return Base::ValueTo<int64_t>(query.FieldValue(0));
    }

    int64_t KeptAnswers() { return Count("SELECT COUNT(*) FROM REST_IDEMPOTENCY"); }

    // The server again, with `settings` changed: a module takes its settings when it starts.
    void Restart(const std::function<void(Rest::TRestModuleSettings&)>& change) {
        // Stop must come first and Start last: a change to the settings between them is only
        // picked up when the module starts again.
        FDispatcher.Stop();
        change(FServer.Settings());
        FDispatcher.Start();
    }
};

// The first keyed request books and answers normally; the second, with the same key, must get the
// very same body back, marked as replayed, without booking a second reversal.
TEST_P(IdempotencyTest, ARepeatGetsTheStoredAnswerAndBooksNothing) {
    const RawResponse first = Keyed("order-17", "Id=5");
    EXPECT_EQ(first.Status(), 200) << first.body;
    EXPECT_EQ(first.body, kEmptyValue);
    EXPECT_FALSE(first.Has("idempotent-replayed")) << first.headers;
    EXPECT_TRUE(first.Has("cache-control: no-store\r\n")) << first.headers;
    // The parameter name differs in case and the value has a leading zero, yet the test expects a
    // replay, so the server must judge this to be the same request as Id=5.
    const RawResponse again = Keyed("order-17", "id=05");
    EXPECT_EQ(again.Status(), 200) << again.body;
    EXPECT_EQ(again.body, first.body);
    EXPECT_TRUE(again.Has("idempotent-replayed: true\r\n")) << again.headers;
    EXPECT_TRUE(again.Has("content-type: application/json\r\n")) << again.headers;
    EXPECT_TRUE(again.Has("cache-control: no-store\r\n")) << again.headers;
    // 3 rows to start with plus one booked reversal make 4, although two requests were sent.
    EXPECT_EQ(Rows().size(), 4u) << "one reversal for two requests";
    EXPECT_EQ(KeptAnswers(), 1);

    // Another key is another booking; no key at all books every time, as ever.
    EXPECT_EQ(Keyed("order-18", "Id=5").Status(), 200);
    EXPECT_EQ(Correct("Id=5").Corrects, 5);
    EXPECT_EQ(Correct("Id=5").Corrects, 5);
    // 4 rows, plus one for order-18 and one for each of the two unkeyed corrections, make 7; only
    // the two keyed requests left an answer behind.
    EXPECT_EQ(Rows().size(), 7u);
    EXPECT_EQ(KeptAnswers(), 2);
}

// A key already bound to Id=5 is refused for Id=6 with 422, and the second request books nothing:
// the row count stays at 4 and the last row is still the one for Id=5.
TEST_P(IdempotencyTest, TheKeyOfAnotherRequestIsRefused) {
    EXPECT_EQ(Keyed("k", "Id=5").Status(), 200);
    const RawResponse other = Keyed("k", "Id=6");
    EXPECT_EQ(other.Status(), 422);
    EXPECT_EQ(other.body, ErrorBody("IdempotencyKeyReused", "The Idempotency-Key was used for another request"));
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().back().Corrects, 5);
}

TEST_P(IdempotencyTest, RefusalsKeepNoAnswer) {
    struct TCase {
        std::string Key;
        std::string Query;
        std::string Headers;
        int Status;
        std::string Code;
    };
    // The first three cases break the key itself: it is empty, it is one character over the 255
    // that the end of the test accepts, or it holds a tab. The others carry a valid key but fail
    // for another reason: an unknown id, an Accept header the server cannot serve, a header value
    // it rejects, or no query parameters at all.
    const std::vector<TCase> cases = {
        {"", "Id=5", "", 400, "InvalidIdempotencyKey"},
        {std::string(256, 'k'), "Id=5", "", 400, "InvalidIdempotencyKey"},
        {"a\tz", "Id=5", "", 400, "InvalidIdempotencyKey"},
        {"r", "Id=999", "", 403, "Exception"},
        {"r", "Id=5", "Accept: text/html\r\n", 415, "UnsupportedMediaType"},
        {"r", "Id=5", "rest-serialize-instance-type: never\r\n", 400, "InvalidHeaderValue"},
        {"r", "", "", 400, "MissingParameter"},
    };
    for (const TCase& c : cases) {
        const RawResponse response = Keyed(c.Key, c.Query, c.Headers);
        EXPECT_EQ(response.Status(), c.Status) << c.Key.size() << " " << c.Query << "\n" << response.body;
        EXPECT_NE(response.body.find("\"code\": \"" + c.Code + "\""), std::string::npos) << response.body;
    }
    // No case booked, so the rows stay at the 3 the fixture starts with, and no answer was kept.
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(KeptAnswers(), 0);
    // The key refused with each of them is still free.
    const RawResponse booked = Keyed("r", "Id=6");
    EXPECT_EQ(booked.Status(), 200);
    EXPECT_FALSE(booked.Has("idempotent-replayed"));
    EXPECT_EQ(Keyed(std::string(255, 'k'), "Id=6").Status(), 200) << "255 characters are allowed";
    // 3 rows plus the two bookings just made, for "r" and for the 255-character key.
    EXPECT_EQ(Rows().size(), 5u);
}

TEST_P(IdempotencyTest, ConcurrentRequestsWithOneKeyBookOnce) {
    constexpr int kClients = 40;
    std::vector<RawResponse> responses(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // Each thread writes only its own slot of `responses`, and the vector is sized before any
        // thread starts, so no thread touches another's element.
        clients.emplace_back([&, i] {
            try {
                responses[static_cast<size_t>(i)] = Keyed("shared", "Id=7");
            } catch (const std::exception& e) {
                // A client whose request throws gets a made-up status line with code 000, which
                // the loop below reports through ADD_FAILURE instead of counting it.
                responses[static_cast<size_t>(i)] = {"HTTP/1.1 000 none", "", e.what()};
            }
        });
    }
    for (std::thread& client : clients) client.join();
    int booked = 0, replayed = 0, busy = 0;
    for (const RawResponse& response : responses) {
        // The replayed check has to come before the plain 200 check, because a replay is also
        // answered 200.
        if (response.Status() == 200 && response.Has("idempotent-replayed: true\r\n")) {
            ++replayed;
        } else if (response.Status() == 200) {
            ++booked;
        } else if (response.Status() == 409) {
            ++busy;
            EXPECT_EQ(response.body,
                      ErrorBody("IdempotencyKeyInUse", "A request with this Idempotency-Key is still being answered"));
        } else {
            ADD_FAILURE() << response.statusLine << "\n" << response.body;
        }
    }
    // Exactly one of the 40 requests may book; every other request must either have been replayed
    // or been turned away with 409 while the first was still being answered.
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(booked + replayed + busy, kClients);
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(KeptAnswers(), 1);
}

TEST_P(IdempotencyTest, ADatabaseWithoutTheTableGetsIt) {
    // After the table is dropped, Reconnect gives the reader connection a fresh view of the schema
    // before the test counts anything.
    Execute("DROP TABLE REST_IDEMPOTENCY");
    Reconnect();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Keyed("first", "Id=5").Status(), 200);
    const std::string said = testing::internal::GetCapturedStderr();
    // The table must be created by the first keyed request, and the message about it is read from
    // what that request wrote to stderr.
    EXPECT_NE(said.find("idempotency keys: created the table REST_IDEMPOTENCY.\n"), std::string::npos) << said;
    const RawResponse again = Keyed("first", "Id=5");
    EXPECT_TRUE(again.Has("idempotent-replayed: true\r\n")) << again.headers;
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(KeptAnswers(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'REST_IDEMPOTENCY_CREATED'"), 1);
}

// A lifetime and a purge interval of one second each let the kept answer expire quickly, and the
// loop then polls every 100 ms for at most 20 s.
TEST_P(IdempotencyTest, OldAnswersArePurgedInTheBackground) {
    Restart([](Rest::TRestModuleSettings& settings) {
        settings.IdempotencyLifetime = 1s;
        settings.IdempotencyPurgeInterval = 1s;
    });
    EXPECT_EQ(Keyed("old", "Id=5").Status(), 200);
    ASSERT_EQ(KeptAnswers(), 1);
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         KeptAnswers() > 0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(KeptAnswers(), 0) << "the purge did not run";
    // Once forgotten, the key books again.
    const RawResponse again = Keyed("old", "Id=5");
    EXPECT_EQ(again.Status(), 200);
    EXPECT_FALSE(again.Has("idempotent-replayed"));
    // 3 rows, plus the first booking and a second one once the key had been purged.
    EXPECT_EQ(Rows().size(), 5u);
}

// Both instantiations run every test above: once against an embedded database and once over TCP.
INSTANTIATE_TEST_SUITE_P(Embedded, IdempotencyTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, IdempotencyTest, testing::Values(TDbMode::Tcp));

}  // namespace
