#include "WorkerPool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace Platform {

namespace {
std::int64_t Ticks(std::chrono::steady_clock::time_point t) {
    return std::max<std::int64_t>(1, t.time_since_epoch().count());  // 0 means "in no region"
}

// Whether the kernel has the thread asleep or in a disk wait rather than running or ready
// to run: a thread in a region that merely lost the processor to others is not helped by
// more threads. When the state cannot be read, the region's word is taken.
bool OffTheProcessor(pid_t thread) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char text[256];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return true;
    text[n] = 0;
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const char* end = std::strrchr(text, ')');
    return !end || end[1] != ' ' || end[2] != 'R';
}
}  // namespace

thread_local TWorkerPool::TWorker* TWorkerPool::FCurrentWorker = nullptr;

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
    bool anyBlocked = false;
    while (!FStopping && FWork.size() > FIdle && FThreads - 1 < FMaxThreads) {
        // While a thread is in a blocking region, look again after the blocked delay; the
        // first thread to enter one cuts a starvation delay short.
        if (anyBlocked) {
            FStopSignal.wait_for(lock, FBlockedDelay, [this] { return FStopping; });
        } else {
            // Raised before looking at the threads, as a region is entered before it looks at
            // this: one of the two sees the other.
            FWatcherSleepsLong = true;
            BlockedSince(0, anyBlocked);
            if (!anyBlocked) {
                FStopSignal.wait_for(lock, FStarvationDelay, [this] { return FStopping || !FWatcherSleepsLong; });
            }
            FWatcherSleepsLong = false;
        }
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
        const std::size_t blocked = BlockedSince(Ticks(now - FBlockedDelay), anyBlocked);
        const std::size_t running = workers - std::min(workers, blocked);
        if (running < FEagerThreads) wanted = std::max(wanted, FEagerThreads - running);
        wanted = std::min({wanted, FWork.size() - FIdle, FMaxThreads - workers});
        for (; wanted > 0 && StartThread(&TWorkerPool::Run); --wanted) {
        }
    }
    FWatching = false;
    --FThreads;
    FThreadEnded.notify_all();
}

void TWorkerPool::BlockingEntered() {
    std::lock_guard lock(FLock);
    if (!FWatcherSleepsLong) return;
    FWatcherSleepsLong = false;
    FStopSignal.notify_all();
}

std::size_t TWorkerPool::BlockedSince(std::int64_t cutoff, bool& anyBlocked) const {
    std::size_t blocked = 0;
    anyBlocked = false;
    for (const TWorker* worker = FWorkers; worker; worker = worker->Next) {
        const std::int64_t since = worker->BlockedSince;
        if (since == 0) continue;
        anyBlocked = true;
        if (since <= cutoff && OffTheProcessor(worker->Thread)) ++blocked;
    }
    return blocked;
}

TBlockingRegion::TBlockingRegion() {
    TWorkerPool::TWorker* const worker = TWorkerPool::FCurrentWorker;
    if (!worker || worker->BlockedSince.load(std::memory_order_relaxed) != 0) return;
    FBlockedSince = &worker->BlockedSince;
    FBlockedSince->store(Ticks(std::chrono::steady_clock::now()));
    if (worker->Pool->FWatcherSleepsLong) worker->Pool->BlockingEntered();
}

TBlockingRegion::~TBlockingRegion() {
    if (FBlockedSince) FBlockedSince->store(0, std::memory_order_release);
}

std::size_t TWorkerPool::Threads() const {
    std::lock_guard lock(FLock);
    return FThreads - (FWatching ? 1 : 0);
}

void TWorkerPool::Run() {
    TWorker self;
    self.Pool = this;
    self.Thread = gettid();
    FCurrentWorker = &self;
    std::unique_lock lock(FLock);
    self.Next = FWorkers;
    if (FWorkers) FWorkers->Previous = &self;
    FWorkers = &self;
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
    (self.Previous ? self.Previous->Next : FWorkers) = self.Next;
    if (self.Next) self.Next->Previous = self.Previous;
    FCurrentWorker = nullptr;
    --FThreads;
    FThreadEnded.notify_all();
}

bool QueueUserWorkItem(LPTHREAD_START_ROUTINE function, void* context, unsigned long) {
    // The process's pool lives until the process ends, as the platform's own pool does.
    static TWorkerPool* const pool = new TWorkerPool();
    return pool->Queue([function, context] { function(context); });
}

}  // namespace Platform
