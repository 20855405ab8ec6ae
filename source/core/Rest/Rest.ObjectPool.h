#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Base.Exceptions.h"
#include "Base.Rtti.h"

namespace Rest {

// No pooled object became free within the pool's wait.
QM_DECLARE_EXCEPTION(EPoolAcquireException, Base::Exception);

// A counting semaphore whose wait ends after a time-out.
class TPoolSemaphore {
public:
    explicit TPoolSemaphore(size_t count) : FCount(count) {}
    // False when no unit became free within `timeout`.
    bool TryAcquireFor(std::chrono::milliseconds timeout);
    void Release(size_t units = 1);
    // Acquisitions waiting for a unit now.
    size_t Waiting();

private:
    std::mutex FLock;
    std::condition_variable FReleased;
    size_t FCount;
    size_t FWaiting = 0;
};

// How busy a pool is, at one moment.
struct TPoolStats {
    size_t Size = 0;
    size_t InUse = 0;
    size_t Waiting = 0;
};

// What every object pool offers, whatever it holds. Pooled objects descend from the root
// class, so that what is handed out can hand itself back without knowing its pool's type.
class TCustomObjectPool {
public:
    virtual ~TCustomObjectPool() = default;

    virtual Base::TObject* AcquireObject() = 0;
    virtual void ReleaseObject(Base::TObject& item) = 0;
    virtual void TouchObject(Base::TObject& item) = 0;
    // The lock that guards the pool's slots, also taken by what counts references to them.
    virtual std::mutex& CriticalSection() = 0;
    // Destroys the free objects not used for more than `inactivityTimeout` whole seconds.
    virtual void CleanUp(uint32_t inactivityTimeout) = 0;
    virtual TPoolStats Stats() = 0;

    // Milliseconds an acquisition waits for a free object.
    uint32_t AcquireTimeout() const { return FAcquireTimeout; }
    void SetAcquireTimeout(uint32_t milliseconds) { FAcquireTimeout = milliseconds; }

private:
    uint32_t FAcquireTimeout = 10000;
};

// Makes and unmakes the objects of a pool.
template <class T>
class TPoolItemFactory {
public:
    virtual ~TPoolItemFactory() = default;
    virtual std::unique_ptr<T> CreateItem() = 0;
    // Must not throw.
    virtual void DestroyItem(std::unique_ptr<T> item) { item.reset(); }
    // A free object that can no longer serve: the pool replaces it when it would hand it out.
    virtual bool IsItemStale(T&) { return false; }
};

// A factory made of functions; without a destroy function, items are simply freed, and
// without a staleness test, none is ever stale.
template <class T>
class TPoolItemAnonymousFactory : public TPoolItemFactory<T> {
public:
    using TCreate = std::function<std::unique_ptr<T>()>;
    using TDestroy = std::function<void(std::unique_ptr<T>)>;
    using TIsStale = std::function<bool(T&)>;

    explicit TPoolItemAnonymousFactory(TCreate create, TDestroy destroy = {}, TIsStale isStale = {})
        : FCreate(std::move(create)), FDestroy(std::move(destroy)), FIsStale(std::move(isStale)) {}

    std::unique_ptr<T> CreateItem() override { return FCreate(); }
    void DestroyItem(std::unique_ptr<T> item) override {
        if (FDestroy) {
            FDestroy(std::move(item));
        } else {
            item.reset();
        }
    }
    bool IsItemStale(T& item) override { return FIsStale && FIsStale(item); }

private:
    TCreate FCreate;
    TDestroy FDestroy;
    TIsStale FIsStale;
};

// A fixed number of slots, each empty or holding an object made by the factory when first
// needed. A semaphore counts the objects not in use, so at most `size` are handed out and
// an acquisition waits up to the acquire time-out for one to come back. An object stays in
// its slot between users, so the next user gets it as the last one left it.
template <class T>
class TObjectPool : public TCustomObjectPool {
    static_assert(std::is_base_of_v<Base::TObject, T>, "pooled objects descend from Base::TObject");

public:
    class TPoolItem {
    public:
        explicit TPoolItem(std::unique_ptr<T> item) : FItem(std::move(item)) { Touch(); }

        T* Item() const { return FItem.get(); }
        std::unique_ptr<T> TakeItem() { return std::move(FItem); }
        bool InUse() const { return FInUse; }
        void SetInUse(bool inUse) {
            FInUse = inUse;
            Touch();
        }
        void Touch() { FLastAccess = std::chrono::steady_clock::now(); }
        std::chrono::steady_clock::time_point LastAccess() const { return FLastAccess; }

    private:
        std::chrono::steady_clock::time_point FLastAccess;
        std::unique_ptr<T> FItem;
        bool FInUse = false;
    };

    TObjectPool(size_t size, std::unique_ptr<TPoolItemFactory<T>> factory)
        : FFactory(std::move(factory)), FPool(size), FSemaphore(size) {}

    ~TObjectPool() override {
        for (auto& slot : FPool) {
            if (slot) FFactory->DestroyItem(slot->TakeItem());
        }
    }

    TObjectPool(const TObjectPool&) = delete;
    TObjectPool& operator=(const TObjectPool&) = delete;

    // A free object, made now if its slot is empty or held a stale one; waits up to the
    // acquire time-out for one, then EPoolAcquireException. A failing factory costs no
    // capacity: the slot stays empty for the next acquisition.
    T* Acquire() {
        if (!FSemaphore.TryAcquireFor(std::chrono::milliseconds(AcquireTimeout()))) ThrowAcquireFailure();
        std::unique_ptr<T> stale;  // destroyed outside the lock: unmaking an object may be slow
        T* item = nullptr;
        try {
            item = TakeFreeSlot(stale);
        } catch (...) {
            FSemaphore.Release();
            if (stale) FFactory->DestroyItem(std::move(stale));
            throw;
        }
        if (stale) FFactory->DestroyItem(std::move(stale));
        if (item == nullptr) {
            // The semaphore counts free slots, so one must have been found.
            FSemaphore.Release();
            ThrowAcquireFailure();
        }
        return item;
    }

    // Hands an object back; an object not in use (released twice) changes nothing.
    void Release(T& item) { ReleaseObject(item); }
    void Touch(T& item) { TouchObject(item); }

    Base::TObject* AcquireObject() override { return Acquire(); }

    void ReleaseObject(Base::TObject& item) override {
        size_t released = 0;
        {
            std::lock_guard lock(FSection);
            for (auto& slot : FPool) {
                if (slot && slot->Item() == &item && slot->InUse()) {
                    slot->SetInUse(false);
                    ++released;
                }
            }
        }
        if (released > 0) FSemaphore.Release(released);
    }

    void TouchObject(Base::TObject& item) override {
        std::lock_guard lock(FSection);
        for (auto& slot : FPool) {
            if (slot && slot->Item() == &item) slot->Touch();
        }
    }

    std::mutex& CriticalSection() override { return FSection; }

    TPoolStats Stats() override {
        TPoolStats stats{FPool.size(), 0, FSemaphore.Waiting()};
        std::lock_guard lock(FSection);
        for (const auto& slot : FPool) {
            if (slot && slot->InUse()) ++stats.InUse;
        }
        return stats;
    }

    // Objects in use are left alone: their users still hold them.
    void CleanUp(uint32_t inactivityTimeout) override {
        std::vector<std::unique_ptr<T>> expired;
        {
            std::lock_guard lock(FSection);
            const auto now = std::chrono::steady_clock::now();
            for (auto& slot : FPool) {
                if (slot && !slot->InUse() &&
                    std::chrono::duration_cast<std::chrono::seconds>(now - slot->LastAccess()).count() >
                        inactivityTimeout) {
                    expired.push_back(slot->TakeItem());
                    slot.reset();
                }
            }
        }
        for (auto& item : expired) FFactory->DestroyItem(std::move(item));
    }

private:
    [[noreturn]] static void ThrowAcquireFailure() {
        throw EPoolAcquireException("Cannot retrieve object from object pool.");
    }

    // The first slot that is empty or holds a free object, marked in use.
    T* TakeFreeSlot(std::unique_ptr<T>& stale) {
        std::lock_guard lock(FSection);
        for (auto& slot : FPool) {
            if (slot && slot->InUse()) continue;
            if (slot && FFactory->IsItemStale(*slot->Item())) {
                stale = slot->TakeItem();
                slot.reset();
            }
            if (!slot) slot = std::make_unique<TPoolItem>(FFactory->CreateItem());
            slot->SetInUse(true);
            return slot->Item();
        }
        return nullptr;
    }

    std::unique_ptr<TPoolItemFactory<T>> FFactory;
    std::vector<std::unique_ptr<TPoolItem>> FPool;
    std::mutex FSection;
    TPoolSemaphore FSemaphore;
};

// An interface handed out by a pool. It counts the handles its pool gives out; when the
// last goes, it hands itself back to the pool, which keeps it and the object it wraps for
// the next user.
template <class I>
class TInterfaceWrapper : public Base::TObject {
public:
    TInterfaceWrapper(std::shared_ptr<I> intf, TCustomObjectPool& pool) : FInterface(std::move(intf)), FPool(pool) {}

    void AddRef() {
        std::lock_guard lock(FPool.CriticalSection());
        ++FRefCount;
    }

    void Release() {
        {
            std::lock_guard lock(FPool.CriticalSection());
            if (--FRefCount > 0) return;
        }
        BeforeReturn();
        FPool.ReleaseObject(*this);
    }

protected:
    // Runs when the last handle has gone, before the pool has the object back. Must not throw.
    virtual void BeforeReturn() {}

    const std::shared_ptr<I> FInterface;
    TCustomObjectPool& FPool;

private:
    int32_t FRefCount = 0;
};

}  // namespace Rest
