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
#include "support/DbFixture.h"
#include "support/GatewayProcess.h"
#include "support/RawHttpClient.h"

using TestSupport::TGatewayProcess;
using namespace std::chrono_literals;

namespace {

// Rows 1..kRows exist; the stream corrects each of 1..kRows-1 at most once, in order, and
// the run after the restart corrects kRows.
constexpr int32_t kRows = 3000;
constexpr int kClients = 8;
const std::string kStarted = "Server started at http://localhost:2001/replicate/\n";

class DurabilityTest : public DbTest {
protected:
    void SetUp() override {
        if (GetParam() == TDbMode::Tcp) {
            FState = std::string(QM_TEST_BINARY_DIR) + "/durability-" + std::to_string(getpid());
            ASSERT_TRUE(FbTestServer("start", FState));
        }
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        char directory[] = "/tmp/qm-durability-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        FGatewayDirectory = directory;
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

    void TearDown() override {
        std::filesystem::remove_all(FGatewayDirectory);
        DbTest::TearDown();
        if (!FState.empty()) {
            FbTestServer("stop", FState);
            std::filesystem::remove_all(FState);
        }
    }

    std::string ServerState() const override { return FState.empty() ? DbTest::ServerState() : FState; }

    // A connection of the test's own, closed when its last query goes: the embedded engine
    // lets one process at a time open the database.
    std::shared_ptr<Platform::TFbConnection> OwnConnection() {
        auto connection = std::make_shared<Platform::TFbConnection>(ParamsFor(FDatabase));
        connection->Connect();
        return connection;
    }

    std::unique_ptr<TGatewayProcess> StartGateway() {
        auto gateway = std::make_unique<TGatewayProcess>(
            FGatewayDirectory,
            std::vector<std::string>{"QUELLMARK_DB_DATABASE=" + FDatabase, "QUELLMARK_DB_SERVER=" + FServer});
        EXPECT_NE(gateway->ReadUntil(kStarted, 20s).find(kStarted), std::string::npos) << gateway->Errors();
        return gateway;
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

    std::string FState;
    std::string FGatewayDirectory;
};

// Corrections at full speed from several keep-alive connections until the gateway goes
// away: the identifiers sent and those answered 200.
class TCorrectionStream {
public:
    TCorrectionStream() {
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
                client.Send("GET /replicate/correction?Id=" + std::to_string(id) +
                            " HTTP/1.1\r\nHost: localhost\r\n\r\n");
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
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         stream.Answered() < 300 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
    }
    gateway->Kill();
    stream.Join();
    const std::set<int32_t> answered = stream.AnsweredIds();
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

INSTANTIATE_TEST_SUITE_P(Embedded, DurabilityTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, DurabilityTest, testing::Values(TDbMode::Tcp));
