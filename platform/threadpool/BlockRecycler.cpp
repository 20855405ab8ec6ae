#include "BlockRecycler.h"

#include <atomic>
#include <bit>
#include <new>

namespace Platform {

namespace {

constexpr int SmallestShift = 5;  // 32 bytes
constexpr int Sizes = 7;          // 32, 64, ... 2048 bytes
// Blocks of one size a thread keeps beyond those in use; the rest of a list it takes goes
// back to the C library, so a burst does not pin its peak for good.
constexpr std::size_t MaxCached = 256;

struct Node {
    Node* next;
};

// -1 for a block too large to recycle.
int SizeOf(std::size_t bytes) {
    if (bytes > (std::size_t{1} << (SmallestShift + Sizes - 1))) return -1;
    if (bytes <= (std::size_t{1} << SmallestShift)) return 0;
    return static_cast<int>(std::bit_width(bytes - 1)) - SmallestShift;
}

std::size_t BytesOf(int size) { return std::size_t{1} << (SmallestShift + size); }

// Freed blocks of each size, from any thread. Never destroyed: threads may free after the
// process began to end.
struct alignas(64) Returned {
    std::atomic<Node*> head{nullptr};
};
Returned returned[Sizes];

// The blocks this thread took and has not handed out yet.
struct Cache {
    Node* head[Sizes]{};

    ~Cache() {
        for (Node*& list : head) Release(list);
    }

    static void Release(Node*& list) {
        while (list) {
            Node* const next = list->next;
            ::operator delete(list);
            list = next;
        }
    }

    // Takes what other threads gave back, up to the limit.
    void Refill(int size) {
        Node* taken = returned[size].head.exchange(nullptr, std::memory_order_acquire);
        head[size] = taken;
        for (std::size_t kept = 1; taken && kept < MaxCached; ++kept) taken = taken->next;
        if (!taken) return;
        Node* rest = taken->next;
        taken->next = nullptr;
        Release(rest);
    }
};

thread_local Cache cache;

}  // namespace

void* RecycledAllocate(std::size_t bytes) {
    const int size = SizeOf(bytes);
    if (size < 0) return ::operator new(bytes);
    Node*& head = cache.head[size];
    if (!head) cache.Refill(size);
    if (Node* const block = head) {
        head = block->next;
        return block;
    }
    return ::operator new(BytesOf(size));
}

void RecycledFree(void* block, std::size_t bytes) noexcept {
    const int size = SizeOf(bytes);
    if (size < 0) return ::operator delete(block);
    auto* const node = ::new (block) Node{};
    auto& list = returned[size].head;
    Node* head = list.load(std::memory_order_relaxed);
    do {
        node->next = head;
    } while (!list.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
}

}  // namespace Platform
