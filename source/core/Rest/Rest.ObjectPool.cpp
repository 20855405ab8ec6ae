#include "Rest.ObjectPool.h"

namespace Rest {

bool TPoolSemaphore::TryAcquireFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FLock);
    if (!FReleased.wait_for(lock, timeout, [this] { return FCount > 0; })) return false;
    --FCount;
    return true;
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
