// A 200 from the correction means its row is committed on disk: the gateway is killed in
// the middle of a stream of corrections, started again on the same database, and every
// correction it answered 200 is found there, with no row that nobody asked for. The
// database runs with forced writes, so a commit is on the disk, not only in the cache.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "FbQuery.h"
#include "support/GatewayDbTest.h"
#include "support/RawHttpClient.h"

using TestSupport::TGatewayProcess;
using namespace std::chrono_literals;

namespace {

// Rows 1..kRows exist; the stream corrects each of 1..kRows-1 at most once, in order, and
// the run after the restart corrects kRows.
constexpr int32_t kRows = 3000;
constexpr int kClients = 8;

class DurabilityTest : public GatewayDbTest {
protected:
    void SetUp() override {
        GatewayDbTest::SetUp();
        if (HasFatalFailure()) return;
        Platform::TFbQuery seed(OwnConnection());
        seed.SetSQL(
            "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL) "
            "WITH RECURSIVE D (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM D WHERE I < 99) "
            "SELECT A.I * 100 + B.I + 1, 1, CURRENT_TIMESTAMP, 'x@example.com' FROM D A CROSS JOIN D B "
            "WHERE A.I * 100 + B.I < " +
            std::to_string(kRows));
        seed.Execute();
        seed.SetSQL("ALTER SEQUENCE GEN_TRX_DEP_ID RESTART WITH " + std::to_string(kRows + 1));
        seed.Execute();
    }

    // How many reversal rows each corrected row has.
    std::map<int32_t, int> Reversals() {
        Platform::TFbQuery query(OwnConnection());
        query.SetSQL("SELECT ID_TRX_CORRECTION, COUNT(*) FROM TRX_DEP WHERE ID_TRX_CORRECTION IS NOT NULL GROUP BY 1");
        std::map<int32_t, int> reversals;
        for (query.Open(); !query.Eof(); query.Next()) {
            reversals[query.FieldValue(0).As<int32_t>()] =
                static_cast<int>(Base::ValueTo<int64_t>(query.FieldValue(1)));
        }
        return reversals;
    }
};

std::string CorrectionRequest(int32_t id, bool keyed) {
    return "GET /replicate/correction?Id=" + std::to_string(id) + " HTTP/1.1\r\nHost: localhost\r\n" +
           (keyed ? "Idempotency-Key: c-" + std::to_string(id) + "\r\n" : "") + "\r\n";
}

// Corrections at full speed from several keep-alive connections until the gateway goes
// away: the identifiers sent and those answered 200.
class TCorrectionStream {
public:
    // `keyed`: each correction carries the key "c-<id>".
    explicit TCorrectionStream(bool keyed = false) : FKeyed(keyed) {
        for (int c = 0; c < kClients; ++c) FClients.emplace_back([this] { Run(); });
    }
    ~TCorrectionStream() { Join(); }

    void Join() {
        for (std::thread& client : FClients) {
            if (client.joinable()) client.join();
        }
    }
    size_t Answered() {
        const std::lock_guard lock(FMutex);
        return FAnswered.size();
    }
    std::set<int32_t> AnsweredIds() {
        const std::lock_guard lock(FMutex);
        return FAnswered;
    }
    int32_t Sent() const { return FNext - 1; }
    // Lets the stream run until 300 corrections are answered (20 s at most), then kills the
    // gateway under it: the identifiers answered 200 before the kill.
    std::set<int32_t> KillAfterAnswers(TestSupport::TGatewayProcess& gateway) {
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             Answered() < 300 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(10ms);
        }
        gateway.Kill();
        Join();
        return AnsweredIds();
    }
    // The first answer other than 200, if any.
    std::string Refusal() {
        const std::lock_guard lock(FMutex);
        return FRefusal;
    }

private:
    void Run() {
        try {
            TestSupport::RawHttpClient client(2001);
            for (int32_t id; (id = FNext.fetch_add(1)) < kRows;) {
                client.Send(CorrectionRequest(id, FKeyed));
                if (!client.Readable(30000)) return;
                const auto response = client.Read();
                if (!response) return;
                const std::lock_guard lock(FMutex);
                if (response->Status() == 200) {
                    FAnswered.insert(id);
                } else if (FRefusal.empty()) {
                    FRefusal = response->statusLine + "\n" + response->body;
                }
            }
        } catch (const std::exception&) {
            // The gateway went away under this client.
        }
    }

    const bool FKeyed;
    std::atomic<int32_t> FNext{1};
    std::mutex FMutex;
    std::set<int32_t> FAnswered;
    std::string FRefusal;
    std::vector<std::thread> FClients;
};

}  // namespace

TEST_P(DurabilityTest, EveryAnsweredCorrectionSurvivesAKill) {
    // A kill leaves the page cache to the kernel, so the run below shows only that a 200
    // comes after the commit; that the commit is on the disk by then is the forced writes
    // flag of the database, read back from its header.
    const std::string attributes = HeaderAttributes(FDatabase);
    ASSERT_NE(attributes.find("force write"), std::string::npos)
        << "forced writes are off; the header's attributes: \"" << attributes << '"';
    auto gateway = StartGateway();
    ASSERT_FALSE(HasFailure());
    TCorrectionStream stream;
    const std::set<int32_t> answered = stream.KillAfterAnswers(*gateway);
    ASSERT_GE(answered.size(), 300u) << stream.Refusal() << gateway->Errors();
    ASSERT_LT(stream.Sent(), kRows - 1) << "the stream ran out of rows before the kill";

    gateway = StartGateway();
    const std::string again = TestSupport::Exchange("GET /replicate/correction?Id=" + std::to_string(kRows) +
                                                    " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(again.rfind("HTTP/1.1 200", 0), 0u) << again;
    EXPECT_EQ(gateway->StopWith(SIGTERM, 40s), 0) << gateway->Errors();

    const std::map<int32_t, int> reversals = Reversals();
    for (const int32_t id : answered) {
        EXPECT_TRUE(reversals.contains(id)) << "the correction of " << id << " was answered 200 and is lost";
    }
    for (const auto& [id, count] : reversals) {
        EXPECT_EQ(count, 1) << "row " << id << " was corrected " << count << " times";
        EXPECT_TRUE(id <= stream.Sent() || id == kRows) << "row " << id << " was corrected without a request";
    }
    EXPECT_TRUE(reversals.contains(kRows)) << "the restarted gateway did not book";
}

// Every key sent before the kill is sent again after the restart: a key answered 200 is
// replayed, never booked twice, and every key ends with exactly one reversal.
TEST_P(DurabilityTest, KeyedCorrectionsBookOnceAcrossAKill) {
    auto gateway = StartGateway();
    ASSERT_FALSE(HasFailure());
    TCorrectionStream stream(true);
    const std::set<int32_t> answered = stream.KillAfterAnswers(*gateway);
    ASSERT_GE(answered.size(), 300u) << stream.Refusal() << gateway->Errors();

    gateway = StartGateway();
    {
        TestSupport::RawHttpClient client(2001);
        for (int32_t id = 1; id <= stream.Sent(); ++id) {
            client.Send(CorrectionRequest(id, true));
            ASSERT_TRUE(client.Readable(30000)) << id;
            const auto response = client.Read();
            ASSERT_TRUE(response) << id;
            EXPECT_EQ(response->Status(), 200) << id << "\n" << response->body;
            if (answered.contains(id)) {
                EXPECT_TRUE(response->Has("idempotent-replayed: true\r\n")) << "key c-" << id << " booked again";
            }
        }
    }
    EXPECT_EQ(gateway->StopWith(SIGTERM, 40s), 0) << gateway->Errors();

    const std::map<int32_t, int> reversals = Reversals();
    for (int32_t id = 1; id <= stream.Sent(); ++id) {
        const auto found = reversals.find(id);
        EXPECT_EQ(found == reversals.end() ? 0 : found->second, 1) << "reversals of row " << id;
    }
    EXPECT_EQ(reversals.size(), static_cast<size_t>(stream.Sent()));
}

// The request log is a side channel: a log that cannot be written loses its lines, and the
// corrections are answered and booked as ever.
TEST_P(DurabilityTest, AnUnwritableLogNeverChangesAnAnswer) {
    if (GetParam() == TDbMode::Tcp) GTEST_SKIP() << "the log does not depend on the database's mode";
    const std::filesystem::path log = std::filesystem::path(FGatewayDirectory) / "Rest.log";
    std::filesystem::create_symlink("/dev/full", log);
    auto gateway = StartGateway();
    ASSERT_FALSE(HasFailure());
    auto correct = [](int32_t id) {
        return TestSupport::Exchange("GET /replicate/correction?Id=" + std::to_string(id) +
                                     " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    };
    for (int32_t id = 1; id <= 5; ++id) {
        const std::string answer = correct(id);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    }
    std::filesystem::remove(log);
    EXPECT_EQ(correct(6).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(gateway->StopWith(SIGTERM, 40s), 0) << gateway->Errors();
    const std::string errors = gateway->Errors();
    EXPECT_NE(errors.find("log output: Cannot write file \"Rest.log\". No space left on device; lines are lost until "
                          "it can be written.\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("log output: writing \"Rest.log\" again; 5 lines were lost.\n"), std::string::npos) << errors;
    const std::map<int32_t, int> reversals = Reversals();
    EXPECT_EQ(reversals, (std::map<int32_t, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    EXPECT_NE(gateway->File("Rest.log").find("GET /replicate/correction?Id=6 200"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Embedded, DurabilityTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, DurabilityTest, testing::Values(TDbMode::Tcp));
