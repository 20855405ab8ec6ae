#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "BlockRecycler.h"

namespace Platform {
namespace {

// What one thread frees comes back to the thread that allocates, instead of sitting in the
// freeing thread's cache.
TEST(BlockRecycler, ABlockFreedOnAnotherThreadIsHandedOutAgain) {
    for (const std::size_t bytes : {24u, 200u, 2000u}) {
        void* const first = RecycledAllocate(bytes);
        std::thread([&] { RecycledFree(first, bytes); }).join();
        void* const again = RecycledAllocate(bytes);
        EXPECT_EQ(again, first) << bytes << " bytes";
        RecycledFree(again, bytes);
    }
}

// Each block holds the bytes asked for, at every edge of the sizes it is kept by (the
// sanitizer build reports a write past a block too small), and large blocks are plain ones.
TEST(BlockRecycler, EveryBlockHoldsWhatWasAskedFor) {
    for (const std::size_t bytes : {1u, 31u, 32u, 33u, 64u, 65u, 1024u, 1025u, 2048u, 2049u, 100000u}) {
        auto* const block = static_cast<unsigned char*>(RecycledAllocate(bytes));
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << bytes;
        RecycledFree(block, bytes);
    }
}

// Workers free while the allocating thread takes blocks: no block is handed out twice.
TEST(BlockRecycler, BlocksFreedConcurrentlyAreNeverHandedOutTwice) {
    constexpr int Blocks = 20000;
    constexpr std::size_t Bytes = 48;
    std::vector<std::atomic<void*>> handed(Blocks);
    std::vector<std::thread> freers;
    for (int t = 0; t < 3; ++t)
        freers.emplace_back([&, t] {
            for (int i = t; i < Blocks; i += 3) {
                void* block;
                while (!(block = handed[i].load(std::memory_order_acquire))) std::this_thread::yield();
                // Marks the block as this request's: a block handed out twice would be seen
                // marked by another.
                auto* const mark = static_cast<std::atomic<int>*>(block) + 2;
                EXPECT_EQ(mark->exchange(-1), i);
                RecycledFree(block, Bytes);
            }
        });
    for (int i = 0; i < Blocks; ++i) {
        void* const block = RecycledAllocate(Bytes);
        new (static_cast<std::atomic<int>*>(block) + 2) std::atomic<int>(i);
        handed[i].store(block, std::memory_order_release);
    }
    for (auto& freer : freers) freer.join();
}

}  // namespace
}  // namespace Platform
