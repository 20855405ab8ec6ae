/*
 * Exercises a fixed-size object pool whose items come from a factory built out of three callbacks:
 * one to create, one to destroy and one to report an item as stale. TItemSource supplies these
 * callbacks, counts the items it creates and records the id of each item it destroys, so the tests
 * can check what the pool did. Acquire hands out a free item, or creates one in an empty slot, and
 * waits up to the acquire timeout before throwing EPoolAcquireException. Release and Touch act on
 * items already handed out. CleanUp destroys items left idle too long, and destroying the pool
 * destroys whatever is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "Rest.ObjectPool.h"

using namespace std::chrono_literals;
using Rest::EPoolAcquireException;
using Rest::TObjectPool;
using Rest::TPoolItemAnonymousFactory;

namespace {

// The pool's third callback reports Stale, and an item reported stale is destroyed and replaced
// before it is handed out again.
struct TItem : Base::TObject {
    explicit TItem(int id) : Id(id) {}
    int Id;
    bool Stale = false;
};

// Makes numbered items, can be told to fail, and records what it destroys.
struct TItemSource {
    // Counts successful creations; it is also the id of the next item, so ids start at 1.
    int Made = 0;
    // Number of upcoming creations that throw instead of making an item.
    int FailuresLeft = 0;
    std::multiset<int> Destroyed;

    // The callbacks capture this, so the source must outlive the pool, which each test ensures by
    // declaring the source first. The timeout is in milliseconds, as the 300 ms check below shows.
    std::unique_ptr<TObjectPool<TItem>> Pool(size_t size, uint32_t acquireTimeout = 100) {
        auto pool = std::make_unique<TObjectPool<TItem>>(
            size, std::make_unique<TPoolItemAnonymousFactory<TItem>>(
                      [this] {
                          if (FailuresLeft > 0) {
                              --FailuresLeft;
                              throw std::runtime_error("factory failed");
                          }
                          return std::make_unique<TItem>(++Made);
                      },
                      [this](std::unique_ptr<TItem> item) { Destroyed.insert(item->Id); },
                      [](TItem& item) { return item.Stale; }));
        pool->SetAcquireTimeout(acquireTimeout);
        return pool;
    }
};

// Expects one more Acquire to fail with the pool's own exception, after the acquire timeout.
void ExpectExhausted(TObjectPool<TItem>& pool) {
    try {
        pool.Acquire();
        FAIL() << "an object was handed out beyond the pool's size";
    } catch (const EPoolAcquireException& e) {
        EXPECT_STREQ(e.what(), "Cannot retrieve object from object pool.");
        EXPECT_EQ(e.ClassName(), "EPoolAcquireException");
    }
}

}  // namespace

TEST(ObjectPool, SecondAcquirerWaitsForTheReleaseThenFailsAfterTheTimeout) {
    TItemSource source;
    auto pool = source.Pool(1, 300);
    TItem* first = pool->Acquire();

    std::atomic<bool> got = false;
    auto waiter = std::async(std::launch::async, [&] {
        TItem* item = pool->Acquire();
        got = true;
        return item;
    });
    // The wait of 100 ms shows the waiter is blocked while the only object is held.
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
    EXPECT_FALSE(got);
    pool->Release(*first);
    // The release wakes the waiter with that same object; no second item is made.
    EXPECT_EQ(waiter.get(), first) << "the waiter gets the object that came back";

    const auto start = std::chrono::steady_clock::now();
    ExpectExhausted(*pool);
    // The refusal comes only after the full 300 ms timeout, and Made stays 1.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(source.Made, 1);
}

TEST(ObjectPool, FreeObjectIsReusedAndReleasingTwiceAddsNoCapacity) {
    TItemSource source;
    auto pool = source.Pool(2);
    TItem* a = pool->Acquire();
    pool->Release(*a);
    EXPECT_EQ(pool->Acquire(), a) << "the first free slot is taken";
    TItem* b = pool->Acquire();
    EXPECT_NE(b, a);
    pool->Release(*b);
    // A second Release and a ReleaseObject of b add no slot: capacity stays 2, so once b is taken
    // again the pool is exhausted.
    pool->Release(*b);
    pool->ReleaseObject(*b);
    EXPECT_EQ(pool->Acquire(), b);
    ExpectExhausted(*pool);
    EXPECT_EQ(source.Made, 2);
}

TEST(ObjectPool, FailingFactoryCostsNoCapacity) {
    TItemSource source;
    source.FailuresLeft = 5;
    auto pool = source.Pool(2);
    // Factory exceptions pass through unchanged, and a failed creation leaves its slot free, so
    // after five failures both slots still yield items.
    for (int i = 0; i < 5; ++i) {
        try {
            pool->Acquire();
            FAIL() << "the factory failed, yet an object was handed out";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "factory failed") << "the factory's failure comes through unchanged";
        }
    }
    TItem* a = pool->Acquire();
    TItem* b = pool->Acquire();
    EXPECT_NE(a, b);
    ExpectExhausted(*pool);
}

TEST(ObjectPool, StaleObjectIsReplacedWhenItWouldBeHandedOut) {
    TItemSource source;
    auto pool = source.Pool(2);
    TItem* a = pool->Acquire();
    TItem* b = pool->Acquire();
    const int staleId = a->Id;
    a->Stale = true;
    pool->Release(*a);
    pool->Release(*b);

    // The first free slot holds the stale a, which is destroyed and replaced by a new id, while b
    // stays as it was.
    TItem* replacement = pool->Acquire();
    EXPECT_NE(replacement->Id, staleId);
    EXPECT_EQ(source.Destroyed, std::multiset<int>{staleId});
    EXPECT_EQ(pool->Acquire(), b) << "a sound object stays";

    // When the replacement cannot be made, the slot stays empty and usable.
    const int replacedId = replacement->Id;
    replacement->Stale = true;
    pool->Release(*replacement);
    source.FailuresLeft = 1;
    // The stale item is destroyed even though its replacement fails, and the next Acquire fills
    // the empty slot.
    EXPECT_THROW(pool->Acquire(), std::runtime_error);
    EXPECT_EQ(source.Destroyed.count(replacedId), 1u);
    EXPECT_NE(pool->Acquire(), nullptr);
}

TEST(ObjectPool, CleanUpDestroysOnlyIdleObjectsAndDestructionDestroysTheRest) {
    TItemSource source;
    auto pool = source.Pool(3);
    TItem* held = pool->Acquire();
    TItem* idle = pool->Acquire();
    TItem* touched = pool->Acquire();
    pool->Release(*idle);
    pool->Release(*touched);
    const int heldId = held->Id;
    const int idleId = idle->Id;

    // Nothing has been idle 5 seconds yet, so nothing is destroyed.
    pool->CleanUp(5);
    EXPECT_TRUE(source.Destroyed.empty()) << "nothing has been idle for 5 seconds";
    std::this_thread::sleep_for(1100ms);  // clean-up counts whole seconds
    // Touch restarts the idle clock of touched, so CleanUp(0) spares it at zero whole seconds but
    // destroys idle at one; the held item is not idle at all.
    pool->Touch(*touched);
    pool->CleanUp(0);
    EXPECT_EQ(source.Destroyed, std::multiset<int>{idleId});

    // The emptied slot is filled again on demand; the held one was never touched.
    EXPECT_NE(pool->Acquire(), nullptr);
    EXPECT_EQ(held->Id, heldId);
    pool.reset();
    // Destroying the pool destroys the three remaining items (held, touched and the new one),
    // which with idle makes four.
    EXPECT_EQ(source.Destroyed.size(), 4u);
}
