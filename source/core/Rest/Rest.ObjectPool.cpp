#include "Rest.ObjectPool.h"

#include "WorkerPool.h"

namespace Rest {

bool TPoolSemaphore::TryAcquireFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FLock);
    if (FCount == 0) {
        ++FWaiting;
        // Waiting for another request to give a unit back: a pool thread lets another
        // take queued work meanwhile.
        Platform::TBlockingRegion waiting;
        const bool released = FReleased.wait_for(lock, timeout, [this] { return FCount > 0; });
        --FWaiting;
        if (!released) return false;
    }
    --FCount;
    return true;
}

size_t TPoolSemaphore::Waiting() {
    std::lock_guard lock(FLock);
    return FWaiting;
}

void TPoolSemaphore::Release(size_t units) {
    {
        std::lock_guard lock(FLock);
        FCount += units;
    }
    if (units == 1) {
        FReleased.notify_one();
    } else {
        FReleased.notify_all();
    }
}

}  // namespace Rest
