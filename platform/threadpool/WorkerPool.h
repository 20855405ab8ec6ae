#pragma once

// The worker pool request handling runs on: work items are queued and run on pool threads.
// The pool grows while every thread is busy, up to a bound, and threads that find nothing
// to do for a while retire, so an idle server holds no threads. Up to one thread per core
// is added at once; beyond that a thread is added when work is queued and no thread took
// any for a moment (they are all stuck), since threads that merely lost the processor for
// a while are not helped by more threads competing with them for it. A thread that is
// about to wait off the processor (a database call: a lock, a commit's write to disk, a
// round trip to the server) says so with a `TBlockingRegion`: once it has waited there for
// a blocked delay (2 ms), it no longer counts against the one per core, and queued work gets
// a thread then instead of after the starvation delay; the bound still holds. Short waits
// (a commit without forced writes) add no threads, which would only compete for the
// processor, nor do threads the kernel has running or ready to run: one that lost the
// processor inside a region is not helped by another competing with it. Entering and
// leaving a region takes no lock: the watcher reads the entry times the threads publish.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace Platform {

class TBlockingRegion;

class TWorkerPool {
public:
    explicit TWorkerPool(std::size_t maxThreads = 512,
                         std::chrono::milliseconds idleRetirement = std::chrono::seconds(30),
                         std::chrono::milliseconds starvationDelay = std::chrono::milliseconds(50),
                         std::chrono::microseconds blockedDelay = std::chrono::milliseconds(2));
    // Runs what is still queued, then waits for every thread to end.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // False when the item cannot be run: the pool is shutting down or has no thread and
    // cannot start one.
    bool Queue(std::function<void()> work);
    // Threads that run work items.
    std::size_t Threads() const;

private:
    friend class TBlockingRegion;
    // A thread running work items, as the watcher sees it. Lives on the thread's stack.
    struct TWorker {
        TWorkerPool* Pool;
        pid_t Thread;
        // When the thread entered the blocking region it is in (steady clock ticks), or 0.
        // Written by the thread alone, without the pool's lock: entering and leaving a region
        // is on the path of every database call.
        std::atomic<std::int64_t> BlockedSince{0};
        TWorker* Previous = nullptr;
        TWorker* Next = nullptr;
    };
    static thread_local TWorker* FCurrentWorker;
    // Wakes the watcher from a starvation delay when a thread enters a blocking region.
    void BlockingEntered();
    // Threads in a blocking region since before `cutoff` (ticks), and whether any is in one.
    std::size_t BlockedSince(std::int64_t cutoff, bool& anyBlocked) const;
    void Run();
    // Adds a thread when work has been waiting for a starvation delay with none idle, and
    // one for each thread that has waited in a blocking region for the blocked delay.
    void Watch();
    bool StartThread(void (TWorkerPool::*body)());

    const std::size_t FMaxThreads;
    const std::chrono::milliseconds FIdleRetirement;
    const std::chrono::milliseconds FStarvationDelay;
    const std::chrono::microseconds FBlockedDelay;
    const std::size_t FEagerThreads;
    mutable std::mutex FLock;
    std::condition_variable FWorkArrived;
    std::condition_variable FThreadEnded;
    std::condition_variable FStopSignal;
    std::deque<std::function<void()>> FWork;
    std::size_t FThreads = 0;
    std::size_t FIdle = 0;        // waiting for work
    TWorker* FWorkers = nullptr;  // the threads running work items
    std::size_t FTaken = 0;       // items taken so far: whether the threads make progress
    bool FWatching = false;       // a watcher thread runs (counted in FThreads)
    // The watcher waits out a starvation delay, having seen no thread in a blocking region.
    std::atomic<bool> FWatcherSleepsLong{false};
    bool FStopping = false;
};

// Marks the calling thread, while it lives, as possibly waiting off the processor (on a
// disk, a lock, another process, the network). On a thread that is not a pool's, or inside
// another region, it does nothing.
class TBlockingRegion {
public:
    TBlockingRegion();
    ~TBlockingRegion();
    TBlockingRegion(const TBlockingRegion&) = delete;
    TBlockingRegion& operator=(const TBlockingRegion&) = delete;

private:
    // The pool thread's entry time, when this is its outermost region.
    std::atomic<std::int64_t>* FBlockedSince = nullptr;
};

using LPTHREAD_START_ROUTINE = unsigned long (*)(void* context);
inline constexpr unsigned long WT_EXECUTEDEFAULT = 0;

// Queues `function(context)` on the process's pool; false when it was refused (errno tells why).
bool QueueUserWorkItem(LPTHREAD_START_ROUTINE function, void* context, unsigned long flags);

}  // namespace Platform
