#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "WorkerPool.h"

using namespace std::chrono_literals;
using Platform::TWorkerPool;

namespace {

// Holds every item that enters until released, counting how many are inside at once.
class Gate {
public:
    void Enter() {
        std::unique_lock lock(FLock);
        Arrive();
        FChanged.wait(lock, [this] { return FOpen; });
        Leave();
    }
    // As Enter, but waiting on the processor.
    void EnterSpinning() {
        std::unique_lock lock(FLock);
        Arrive();
        lock.unlock();
        while (!FOpenSeen.load()) {
        }
        lock.lock();
        Leave();
    }
    bool WaitInside(int n) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 5s, [&] { return FInside >= n; });
    }
    bool WaitDone(int n) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, 5s, [&] { return FDone >= n; });
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FOpenSeen = true;
        FChanged.notify_all();
    }
    int Peak() {
        std::lock_guard lock(FLock);
        return FPeak;
    }

private:
    void Arrive() {
        ++FInside;
        FPeak = std::max(FPeak, FInside);
        FChanged.notify_all();
    }
    void Leave() {
        --FInside;
        ++FDone;
        FChanged.notify_all();
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    int FInside = 0, FPeak = 0, FDone = 0;
    bool FOpen = false;
    std::atomic<bool> FOpenSeen = false;
};

}  // namespace

TEST(WorkerPool, GrowsWhileEveryThreadIsBusyUpToItsBound) {
    for (const std::size_t bound : {std::size_t(3), std::size_t(512)}) {
        TWorkerPool pool(bound);
        Gate gate;
        const int items = 6;
        for (int i = 0; i < items; ++i) ASSERT_TRUE(pool.Queue([&] { gate.Enter(); }));
        const int expected = static_cast<int>(std::min<std::size_t>(bound, items));
        ASSERT_TRUE(gate.WaitInside(expected));
        EXPECT_EQ(pool.Threads(), static_cast<std::size_t>(expected));
        gate.Open();
        ASSERT_TRUE(gate.WaitDone(items));
        EXPECT_EQ(gate.Peak(), expected);
    }
}

TEST(WorkerPool, ItemsWaitingLongOffTheProcessorGetThreadsWithinTheBound) {
    // The starvation delay is out of reach here: only a long wait in a blocking region may
    // add threads beyond one per core. Items that do not mark their wait, or whose marked
    // wait was short (a commit without forced writes), stay on those, as do items that
    // stay long in a region but on the processor. A region inside another (a fetch inside a
    // query's opening) leaves the outer one marked.
    const std::size_t eager = std::max(2u, std::thread::hardware_concurrency());
    enum class TWait { Unmarked, Brief, Long, LongAfterANestedOne, LongOnTheProcessor };
    struct Case {
        std::size_t Bound;
        TWait Wait;
        std::size_t Inside;
    };
    for (const Case c :
         {Case{eager + 6, TWait::Long, eager + 6}, Case{eager + 2, TWait::Long, eager + 2},
          Case{eager + 6, TWait::LongAfterANestedOne, eager + 6}, Case{eager + 6, TWait::LongOnTheProcessor, eager},
          Case{eager + 6, TWait::Unmarked, eager}, Case{eager + 6, TWait::Brief, eager}}) {
        SCOPED_TRACE(::testing::Message() << "bound " << c.Bound << ", wait " << static_cast<int>(c.Wait));
        Gate gate;
        TWorkerPool pool(c.Bound, 30s, 1h, 20ms);
        // A failed check must not leave the pool's destructor waiting on shut gates.
        const std::unique_ptr<Gate, void (*)(Gate*)> openOnExit(&gate, [](Gate* g) { g->Open(); });
        const int items = static_cast<int>(eager + 6);
        for (int i = 0; i < items; ++i) {
            ASSERT_TRUE(pool.Queue([&] {
                if (c.Wait == TWait::Long || c.Wait == TWait::LongAfterANestedOne) {
                    Platform::TBlockingRegion blocked;
                    if (c.Wait == TWait::LongAfterANestedOne) Platform::TBlockingRegion{};
                    return gate.Enter();
                }
                if (c.Wait == TWait::LongOnTheProcessor) {
                    Platform::TBlockingRegion busy;
                    return gate.EnterSpinning();
                }
                if (c.Wait == TWait::Brief) Platform::TBlockingRegion{};
                gate.Enter();
            }));
        }
        ASSERT_TRUE(gate.WaitInside(static_cast<int>(c.Inside)));
        std::this_thread::sleep_for(100ms);  // room for a thread too many to show
        EXPECT_EQ(pool.Threads(), c.Inside);
        gate.Open();
        ASSERT_TRUE(gate.WaitDone(items));
        EXPECT_EQ(gate.Peak(), static_cast<int>(c.Inside));
    }
}

TEST(WorkerPool, IdleThreadsRetireAndThePoolStillServesAfterwards) {
    TWorkerPool pool(4, 50ms);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) pool.Queue([&] { ++ran; });
    for (int i = 0; i < 100 && pool.Threads() > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pool.Threads(), 0u);
    pool.Queue([&] { ++ran; });
    for (int i = 0; i < 100 && ran < 4; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran, 4);
}

TEST(WorkerPool, AFailingItemLeavesThePoolWorkingAndQueuedWorkRunsBeforeDestruction) {
    std::atomic<int> ran{0};
    {
        TWorkerPool pool(1);
        pool.Queue([] { throw std::runtime_error("boom"); });
        for (int i = 0; i < 20; ++i) pool.Queue([&] { ++ran; });
    }
    EXPECT_EQ(ran, 20);
}

TEST(WorkerPool, ProcessPoolRunsItemsWithTheirContext) {
    std::atomic<int> value{0};
    ASSERT_TRUE(Platform::QueueUserWorkItem(
        [](void* context) -> unsigned long {
            static_cast<std::atomic<int>*>(context)->store(42);
            return 0;
        },
        &value, Platform::WT_EXECUTEDEFAULT));
    for (int i = 0; i < 200 && value != 42; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(value, 42);
}
