#include "WorkerPool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace Platform {

namespace {
// The pool whose item the current thread runs, for a blocking region to find it.
thread_local TWorkerPool* CurrentPool = nullptr;
}  // namespace

TWorkerPool::TWorkerPool(std::size_t maxThreads, std::chrono::milliseconds idleRetirement,
                         std::chrono::milliseconds starvationDelay, std::chrono::microseconds blockedDelay)
    : FMaxThreads(maxThreads),
      FIdleRetirement(idleRetirement),
      FStarvationDelay(starvationDelay),
      FBlockedDelay(blockedDelay),
      FEagerThreads(std::min<std::size_t>(maxThreads, std::max(2u, std::thread::hardware_concurrency()))) {}

TWorkerPool::~TWorkerPool() {
    std::unique_lock lock(FLock);
    FStopping = true;
    FWorkArrived.notify_all();
    FStopSignal.notify_all();
    FThreadEnded.wait(lock, [this] { return FThreads == 0; });
}

bool TWorkerPool::Queue(std::function<void()> work) {
    std::unique_lock lock(FLock);
    if (FStopping) return false;
    FWork.push_back(std::move(work));
    if (FWork.size() <= FIdle) {
        // Woken with the lock still held, the idle thread would at once sleep again on it.
        lock.unlock();
        FWorkArrived.notify_one();
        return true;
    }
    // Every thread is busy (or already promised to other items).
    const std::size_t workers = FThreads - (FWatching ? 1 : 0);
    if (workers < FEagerThreads) {
        if (!StartThread(&TWorkerPool::Run) && workers == 0) {
            FWork.pop_back();
            errno = EAGAIN;
            return false;
        }
    } else if (!FWatching && workers < FMaxThreads && StartThread(&TWorkerPool::Watch)) {
        FWatching = true;
    }
    return true;
}

bool TWorkerPool::StartThread(void (TWorkerPool::*body)()) {
    try {
        std::thread([this, body] { (this->*body)(); }).detach();
        ++FThreads;
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void TWorkerPool::Watch() {
    using std::chrono::steady_clock;
    std::unique_lock lock(FLock);
    std::size_t taken = FTaken;
    steady_clock::time_point progressSeen = steady_clock::now();
    while (!FStopping && FWork.size() > FIdle && FThreads - 1 < FMaxThreads) {
        // While a thread waits in a blocking region, look again after the blocked delay; the
        // first thread to enter one cuts a starvation delay short.
        const bool blocked = FFirstBlocked != nullptr;
        const steady_clock::duration delay =
            blocked ? steady_clock::duration(FBlockedDelay) : steady_clock::duration(FStarvationDelay);
        FStopSignal.wait_for(lock, delay, [&] { return FStopping || (!blocked && FFirstBlocked); });
        if (FStopping || FWork.size() <= FIdle) break;
        const steady_clock::time_point now = steady_clock::now();
        const std::size_t workers = FThreads - 1;
        // Threads that took no work for a whole starvation delay are stuck; threads that are
        // merely slow are not helped by more threads competing with them for the processor.
        std::size_t wanted = 0;
        if (FTaken != taken) {
            taken = FTaken;
            progressSeen = now;
        } else if (now - progressSeen >= FStarvationDelay) {
            wanted = 1;
            progressSeen = now;
        }
        // Threads waiting long off the processor leave it to others.
        const std::size_t running = workers - std::min(workers, BlockedSince(now - FBlockedDelay));
        if (running < FEagerThreads) wanted = std::max(wanted, FEagerThreads - running);
        wanted = std::min({wanted, FWork.size() - FIdle, FMaxThreads - workers});
        for (; wanted > 0 && StartThread(&TWorkerPool::Run); --wanted) {
        }
    }
    FWatching = false;
    --FThreads;
    FThreadEnded.notify_all();
}

void TWorkerPool::EnterBlocking(TBlockingRegion& region) {
    std::lock_guard lock(FLock);
    // Taken under the lock, so that the list stays in the order of entry.
    region.FEntered = std::chrono::steady_clock::now();
    region.FPrevious = FLastBlocked;
    (FLastBlocked ? FLastBlocked->FNext : FFirstBlocked) = &region;
    FLastBlocked = &region;
    if (FWatching && FFirstBlocked == &region) FStopSignal.notify_all();
}

void TWorkerPool::LeaveBlocking(TBlockingRegion& region) {
    std::lock_guard lock(FLock);
    (region.FPrevious ? region.FPrevious->FNext : FFirstBlocked) = region.FNext;
    (region.FNext ? region.FNext->FPrevious : FLastBlocked) = region.FPrevious;
}

std::size_t TWorkerPool::BlockedSince(std::chrono::steady_clock::time_point cutoff) const {
    std::size_t blocked = 0;
    for (const TBlockingRegion* region = FFirstBlocked; region && region->FEntered <= cutoff; region = region->FNext) {
        ++blocked;
    }
    return blocked;
}

TBlockingRegion::TBlockingRegion() : FPool(CurrentPool) {
    if (FPool) FPool->EnterBlocking(*this);
}

TBlockingRegion::~TBlockingRegion() {
    if (FPool) FPool->LeaveBlocking(*this);
}

std::size_t TWorkerPool::Threads() const {
    std::lock_guard lock(FLock);
    return FThreads - (FWatching ? 1 : 0);
}

void TWorkerPool::Run() {
    CurrentPool = this;
    std::unique_lock lock(FLock);
    for (;;) {
        if (FWork.empty()) {
            if (FStopping) break;
            ++FIdle;
            const bool woken =
                FWorkArrived.wait_for(lock, FIdleRetirement, [this] { return !FWork.empty() || FStopping; });
            --FIdle;
            if (!woken) break;  // idle long enough: retire
            continue;
        }
        auto work = std::move(FWork.front());
        FWork.pop_front();
        ++FTaken;
        lock.unlock();
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "worker pool: work item failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "worker pool: work item failed\n");
        }
        lock.lock();
    }
    --FThreads;
    FThreadEnded.notify_all();
}

bool QueueUserWorkItem(LPTHREAD_START_ROUTINE function, void* context, unsigned long) {
    // The process's pool lives until the process ends, as the platform's own pool does.
    static TWorkerPool* const pool = new TWorkerPool();
    return pool->Queue([function, context] { function(context); });
}

}  // namespace Platform
