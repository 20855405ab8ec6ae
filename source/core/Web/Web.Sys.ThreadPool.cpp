#include "Web.Sys.ThreadPool.h"

#include <chrono>
#include <memory>

#include "BlockRecycler.h"
#include "WorkerPool.h"

namespace Web {

void TEvent::Set() {
    std::lock_guard lock(FLock);
    FSet = true;
    FChanged.notify_all();
}

void TEvent::Reset() {
    std::lock_guard lock(FLock);
    FSet = false;
}

bool TEvent::WaitFor(std::uint32_t milliseconds) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSet; });
}

void TThreadPool::Start() {
    if (FStarted) return;
    DoStart();
    FStarted = true;
}

bool TThreadPool::Stop() {
    if (!FStarted) return true;
    FStarted = false;
    const bool drained = WaitFor(FStopTimeout);
    DoStop();
    return drained;
}

namespace {

// Made by the thread that queues it and freed by the worker that runs it.
struct TWinWorkItem : Platform::TRecycledBlock {
    TWinThreadPool* FPool;
    TThreadPool::TWorkProc FProc;
};

}  // namespace

TWinThreadPool::~TWinThreadPool() {
    while (!FEvent.WaitFor(1000)) {
    }
    // The last item sets the event while holding the count lock; taking the lock here
    // waits until it has let go, so nothing of the pool is touched once it is gone.
    std::lock_guard lock(FCountLock);
}

bool TWinThreadPool::QueueUserWorkItem(TWorkProc proc) {
    auto item = std::make_unique<TWinWorkItem>(TWinWorkItem{{}, this, std::move(proc)});
    {
        std::lock_guard lock(FCountLock);
        // The event is set exactly while the count is 0, so only the first item resets it.
        if (FWorkCount++ == 0) FEvent.Reset();
    }
    if (!Platform::QueueUserWorkItem(&TWinThreadPool::Run, item.get(), Platform::WT_EXECUTEDEFAULT)) {
        // A refused item never runs, so it must not keep the pool looking busy.
        ItemEnded();
        return false;
    }
    item.release();
    return true;
}

unsigned long TWinThreadPool::Run(void* raw) {
    std::unique_ptr<TWinWorkItem> item(static_cast<TWinWorkItem*>(raw));
    TWinThreadPool* const pool = item->FPool;
    try {
        item->FProc();
    } catch (...) {
        // The procedure handles its own failures; nothing may keep the count from falling.
    }
    item.reset();
    pool->ItemEnded();
    return 0;
}

void TWinThreadPool::ItemEnded() {
    std::lock_guard lock(FCountLock);
    if (--FWorkCount == 0) FEvent.Set();
}

bool TWinThreadPool::WaitFor(std::uint32_t milliseconds) { return FEvent.WaitFor(milliseconds); }

}  // namespace Web
