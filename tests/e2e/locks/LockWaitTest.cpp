// Nothing waits for a lock for ever: while another attachment holds TRX_DEP reserved for
// protected write, a correction answers 409 within the lock time-out (plus a second), the
// pool goes on serving, and once the reservation ends the next correction books. A SIGTERM
// while a request waits ends the process within the stop's bound, non-zero, saying how many
// requests it cut off.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "FbQuery.h"
#include "support/GatewayDbTest.h"

using TestSupport::TGatewayProcess;
using namespace std::chrono_literals;

namespace {

std::string Get(const std::string& target) {
    return TestSupport::Exchange("GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Another attachment's transaction that reserves TRX_DEP for protected write from its start
// until it is released: others may read the table, no one else may write it.
class TTableReservation {
public:
    explicit TTableReservation(std::shared_ptr<Platform::TFbConnection> connection)
        : FConnection(std::move(connection)) {
        static constexpr unsigned char kParams[] = {isc_tpb_version3,
                                                    isc_tpb_write,
                                                    isc_tpb_concurrency,
                                                    isc_tpb_wait,
                                                    isc_tpb_lock_write,
                                                    7,
                                                    'T',
                                                    'R',
                                                    'X',
                                                    '_',
                                                    'D',
                                                    'E',
                                                    'P',
                                                    isc_tpb_protected};
        FTransaction.reset(
            FConnection->Attachment()->startTransaction(&FConnection->Status(), sizeof kParams, kParams));
    }
    void Release() { FTransaction.reset(); }

private:
    std::shared_ptr<Platform::TFbConnection> FConnection;
    Platform::TFbTransactionRef FTransaction;
};

class LockWaitTest : public GatewayDbTest {
protected:
    void SetUp() override {
        GatewayDbTest::SetUp();
        if (HasFatalFailure()) return;
        Platform::TFbQuery seed(OwnConnection());
        // Drawn from the generator, as the gateway draws its rows' identifiers: 1.
        seed.SetSQL(
            "INSERT INTO TRX_DEP (ID, PRICE_VAL, DATE_TRX, EMAIL) "
            "VALUES (GEN_ID(GEN_TRX_DEP_ID, 1), 5, CURRENT_TIMESTAMP, 'a@x')");
        seed.Execute();
    }

    std::unique_ptr<TGatewayProcess> StartGateway(int lockTimeout) {
        return GatewayDbTest::StartGateway({"QUELLMARK_DB_LOCK_TIMEOUT=" + std::to_string(lockTimeout)});
    }

    int Reversals() {
        Platform::TFbQuery query(OwnConnection());
        query.SetSQL("SELECT COUNT(*) FROM TRX_DEP WHERE ID_TRX_CORRECTION = 1");
        query.Open();
        return static_cast<int>(Base::ValueTo<int64_t>(query.FieldValue(0)));
    }
};

}  // namespace

TEST_P(LockWaitTest, ACorrectionWaitsNoLongerThanTheLockTimeOut) {
    constexpr int kLockTimeout = 2;
    auto gateway = StartGateway(kLockTimeout);
    ASSERT_FALSE(HasFailure());
    TTableReservation reservation(OwnConnection());

    // More waiting corrections than the pool has connections: each gives its connection back.
    std::vector<std::future<std::pair<std::string, double>>> waiting;
    for (int i = 0; i < 24; ++i) {
        waiting.push_back(std::async(std::launch::async, [] {
            const auto start = std::chrono::steady_clock::now();
            std::string answer = Get("/replicate/correction?Id=1");
            return std::pair{answer, SecondsSince(start)};
        }));
    }
    for (auto& each : waiting) {
        if (each.wait_for(10s) != std::future_status::ready) {
            gateway->Kill();  // which ends the exchanges still waiting
            FAIL() << "a correction still waits after 10 s";
        }
        const auto [answer, seconds] = each.get();
        EXPECT_EQ(answer.rfind("HTTP/1.1 409", 0), 0u) << answer;
        EXPECT_NE(answer.find("\"code\": \"LockTimeout\""), std::string::npos) << answer;
        EXPECT_NE(answer.find("TRX_DEP"), std::string::npos) << "the message names the lock: " << answer;
        // Those beyond the pool's 20 connections wait for one first, then for the lock.
        EXPECT_LT(seconds, 2 * kLockTimeout + 1.0);
    }
    // Reading is not writing: the pool's connections still serve at once.
    const auto start = std::chrono::steady_clock::now();
    const std::string missing = Get("/replicate/correction?Id=99");
    EXPECT_EQ(missing.rfind("HTTP/1.1 403", 0), 0u) << missing;
    EXPECT_LT(SecondsSince(start), 1.0);
    EXPECT_EQ(Reversals(), 0);

    reservation.Release();
    const std::string booked = Get("/replicate/correction?Id=1");
    EXPECT_EQ(booked.rfind("HTTP/1.1 200", 0), 0u) << booked;
    EXPECT_EQ(gateway->StopWith(SIGTERM, 30s), 0) << gateway->Errors();
    EXPECT_EQ(Reversals(), 1);
}

TEST_P(LockWaitTest, RequestsThatNeedNoDatabaseAreAnsweredWhileCorrectionsWait) {
    // Every correction waits for the lock, most first for a pooled connection: waits that
    // leave the threads free for other work. Were they not known as waits, the pool would
    // add a thread for the service document only after every correction ahead of it had one,
    // a thread per starvation delay: seconds.
    auto gateway = StartGateway(60);
    ASSERT_FALSE(HasFailure());
    TTableReservation reservation(OwnConnection());
    constexpr int kCorrections = 100;
    std::vector<std::future<std::string>> waiting;
    for (int i = 0; i < kCorrections; ++i) {
        waiting.push_back(std::async(std::launch::async, [] { return Get("/replicate/correction?Id=1"); }));
    }
    std::this_thread::sleep_for(500ms);  // the corrections sent and queued ahead

    const auto start = std::chrono::steady_clock::now();
    const std::string document = Get("/replicate/");
    EXPECT_EQ(document.rfind("HTTP/1.1 200", 0), 0u) << document;
    EXPECT_LT(SecondsSince(start), 5.0);  // about 10 s when the waits hold the threads
    const auto answered = std::count_if(waiting.begin(), waiting.end(),
                                        [](auto& each) { return each.wait_for(0s) == std::future_status::ready; });
    EXPECT_EQ(answered, 0) << "corrections answered while the table was reserved";

    reservation.Release();
    for (auto& each : waiting) {
        if (each.wait_for(30s) != std::future_status::ready) {
            gateway->Kill();
            FAIL() << "a correction still waits 30 s after the lock was released";
        }
        const std::string answer = each.get();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    }
    EXPECT_EQ(gateway->StopWith(SIGTERM, 30s), 0) << gateway->Errors();
    EXPECT_EQ(Reversals(), kCorrections);
}

TEST_P(LockWaitTest, StopCutsOffARequestStillWaitingAndExitsNonZero) {
    // A lock time-out beyond the stop's 20 s bound: the stop, not the lock, ends the wait.
    auto gateway = StartGateway(120);
    ASSERT_FALSE(HasFailure());
    TTableReservation reservation(OwnConnection());
    auto waiting = std::async(std::launch::async, [] { return Get("/replicate/correction?Id=1"); });
    // The request is in its wait once it outlives a read of the table by far.
    EXPECT_EQ(waiting.wait_for(2s), std::future_status::timeout);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gateway->StopWith(SIGTERM, 40s), 1) << gateway->Errors();
    EXPECT_LT(SecondsSince(start), 20 + 5.0);
    EXPECT_NE(gateway->Errors().find("1 request was still running"), std::string::npos) << gateway->Errors();
    EXPECT_EQ(waiting.get(), "") << "a cut-off request gets no answer";
    reservation.Release();
    EXPECT_EQ(Reversals(), 0);
}

INSTANTIATE_TEST_SUITE_P(Embedded, LockWaitTest, testing::Values(TDbMode::Embedded));
INSTANTIATE_TEST_SUITE_P(Tcp, LockWaitTest, testing::Values(TDbMode::Tcp));
