#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "Base.Rtti.Builder.h"
#include "CorrectionFixture.h"
#include "Rest.Server.Context.h"

using Correction::CorrectionTest;
using Correction::ErrorBody;
using Correction::RawResponse;
using namespace std::chrono_literals;

namespace {

// An operation that takes the request's pooled connection and keeps it until the test lets
// go: a correction is over too fast to be caught holding one.
class IHoldService {
public:
    virtual ~IHoldService() = default;
    virtual std::string hold() = 0;
};

class THoldGate {
public:
    static THoldGate& Instance() {
        static THoldGate gate;
        return gate;
    }
    void Enter() {
        std::unique_lock lock(FMutex);
        FHolding = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, 60s, [this] { return !FHolding; });
    }
    bool WaitHolding() {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, 20s, [this] { return FHolding; });
    }
    void Release() {
        const std::lock_guard lock(FMutex);
        FHolding = false;
        FChanged.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FHolding = false;
};

class THoldService : public Base::TObject, public IHoldService {
public:
    std::string hold() override {
        Rest::TRestOperationContext::Current()->Connection();
        THoldGate::Instance().Enter();
        return {};
    }
};

const bool HoldRegistered = [] {
    Base::TRttiRegistry& registry = Base::TRttiRegistry::Instance();
    registry.Register(
        Base::TInterfaceBuilder<IHoldService>("PoolTest", "IHoldService", "{0C5B8E21-7A4D-4F63-9E12-5D8A3B6C7E90}")
            .Attribute({"ServiceContractAttribute", {}})
            .Attribute({"URIPathSegmentAttribute", {""}})
            .Method("hold", &IHoldService::hold, {}, {{"HttpGetAttribute", {}}})
            .Build());
    registry.Register(Base::TClassBuilder<THoldService>("PoolTest", "THoldService")
                          .Attribute({"ServiceImplementationAttribute", {}})
                          .Implements<IHoldService>()
                          .Build());
    return true;
}();

class SinglePoolTest : public CorrectionTest {
protected:
    int PoolSize() const override { return 1; }
};

}  // namespace

// With every connection taken, a request waits for one up to the pool's limit, then fails
// on its own; the request holding the connection is not disturbed, and the pool serves
// again once it is back.
TEST_P(SinglePoolTest, ARequestWaitsForTheOneConnectionThenFails) {
    auto holder = std::async(std::launch::async, [this] { return Send("GET", "hold").Status(); });
    ASSERT_TRUE(THoldGate::Instance().WaitHolding());

    const auto start = std::chrono::steady_clock::now();
    const RawResponse waited = Send("GET", "correction?Id=5");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9s) << "the pool gave up before its limit";
    EXPECT_EQ(waited.Status(), 500);
    EXPECT_EQ(waited.body, ErrorBody("PoolAcquireException", "Cannot retrieve object from object pool."));

    THoldGate::Instance().Release();
    EXPECT_EQ(holder.get(), 200);
    EXPECT_EQ(Rows().size(), 3u);
    Correct("Id=5");
}

INSTANTIATE_TEST_SUITE_P(Embedded, SinglePoolTest, testing::Values(TDbMode::Embedded));
