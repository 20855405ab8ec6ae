#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Web {

// A manual-reset event: stays set until reset; waiters see it set or time out.
class TEvent {
public:
    explicit TEvent(bool initiallySet) : FSet(initiallySet) {}
    void Set();
    void Reset();
    // True when the event was set within `milliseconds`.
    bool WaitFor(std::uint32_t milliseconds);

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet;
};

// A pool that runs work items and can wait, at stop, for those still running.
class TThreadPool {
public:
    // A work item carries what it works on: requests are handed over by value.
    using TWorkProc = std::function<void()>;

    TThreadPool() = default;
    virtual ~TThreadPool() = default;
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    virtual bool QueueUserWorkItem(TWorkProc proc) = 0;

    void Start();
    // Waits up to StopTimeout for running items; false when they did not end in time.
    bool Stop();
    std::uint32_t StopTimeout() const { return FStopTimeout; }
    void SetStopTimeout(std::uint32_t milliseconds) { FStopTimeout = milliseconds; }
    bool Started() const { return FStarted; }

protected:
    virtual bool WaitFor(std::uint32_t milliseconds) = 0;
    virtual void DoStart() {}
    virtual void DoStop() {}

private:
    std::uint32_t FStopTimeout = 20000;
    bool FStarted = false;
};

// Runs items on the process's worker pool and counts those in flight.
class TWinThreadPool : public TThreadPool {
public:
    // Waits for items still running, however late: they use the pool and what it serves.
    ~TWinThreadPool() override;

    bool QueueUserWorkItem(TWorkProc proc) override;
    int WorkCount() const { return FWorkCount; }

protected:
    bool WaitFor(std::uint32_t milliseconds) override;

private:
    static unsigned long Run(void* item);
    void ItemEnded();

    // Count and event change together, so the event is never left set while an item runs.
    std::mutex FCountLock;
    std::atomic<int> FWorkCount{0};
    TEvent FEvent{true};  // set exactly when no item runs
};

}  // namespace Web
