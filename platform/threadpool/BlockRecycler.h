#pragma once

// Small blocks that one thread allocates and another frees: a request parsed on the I/O side
// and answered by a worker, a work item queued by the receiving thread and run by a worker.
// The C library's allocator keeps a freed block in a cache of the thread that frees it; a
// worker never asks for those sizes, so once its cache is full every such free takes the
// allocator's locked slow path, and the allocating thread, whose cache they never return
// to, takes it on every allocation. Here a freed block goes back onto a lock-free list of
// its size, and an allocating thread takes that list whole when its own cache runs dry:
// one atomic operation on each side. Blocks larger than the largest size, and blocks over
// a thread's cache limit, go to the C library's allocator as before.

#include <cstddef>

namespace Platform {

void* RecycledAllocate(std::size_t bytes);
void RecycledFree(void* block, std::size_t bytes) noexcept;

// A base for objects that one thread makes with a new-expression and another deletes: their
// blocks come from the recycler. The operators see the derived class's size, so a class
// deriving from it needs nothing else.
struct TRecycledBlock {
    static void* operator new(std::size_t bytes) { return RecycledAllocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { RecycledFree(block, bytes); }
};

// For containers and shared pointers whose blocks are made on one thread and freed on another.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks have the C library's alignment");

    RecyclingAllocator() noexcept = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(RecycledAllocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { RecycledFree(block, n * sizeof(T)); }

    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace Platform
