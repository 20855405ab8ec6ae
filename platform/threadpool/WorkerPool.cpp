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
                         std::chrono::milliseconds starvationDelay)
    : FMaxThreads(maxThreads),
      FIdleRetirement(idleRetirement),
      FStarvationDelay(starvationDelay),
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
    if (workers - FBlocked < FEagerThreads && workers < FMaxThreads) {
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
    std::unique_lock lock(FLock);
    while (!FStopping && FWork.size() > FIdle && FThreads - 1 < FMaxThreads) {
        const std::size_t taken = FTaken;
        FStopSignal.wait_for(lock, FStarvationDelay, [this] { return FStopping; });
        if (FStopping || FWork.size() <= FIdle) break;
        // Threads that took no work for a whole delay are stuck; threads that are merely
        // slow are not helped by more threads competing with them for the processor.
        if (FTaken == taken && FThreads - 1 < FMaxThreads) StartThread(&TWorkerPool::Run);
    }
    FWatching = false;
    --FThreads;
    FThreadEnded.notify_all();
}

void TWorkerPool::EnterBlocking() {
    std::lock_guard lock(FLock);
    ++FBlocked;
    // Work this thread's wait would otherwise hold up gets a thread of its own now.
    const std::size_t workers = FThreads - (FWatching ? 1 : 0);
    if (!FStopping && FWork.size() > FIdle && workers - FBlocked < FEagerThreads && workers < FMaxThreads) {
        StartThread(&TWorkerPool::Run);
    }
}

void TWorkerPool::LeaveBlocking() {
    std::lock_guard lock(FLock);
    --FBlocked;
}

TBlockingRegion::TBlockingRegion() : FPool(CurrentPool) {
    if (FPool) FPool->EnterBlocking();
}

TBlockingRegion::~TBlockingRegion() {
    if (FPool) FPool->LeaveBlocking();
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
