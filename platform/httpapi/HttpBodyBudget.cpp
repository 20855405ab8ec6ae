/*
 * Keeps one process-wide total of buffered body bytes, which each BodyCharge raises through GrowTo
 * and lowers by its own bytes on Release, move-assignment or destruction.
 */
#include "HttpBodyBudget.h"

namespace Platform::HttpSys {

std::atomic<std::uint64_t> BodyCharge::FInUse{0};

BodyCharge& BodyCharge::operator=(BodyCharge&& other) noexcept {
    if (this != &other) {
        Release();
        FBytes = other.FBytes;
        other.FBytes = 0;
    }
    return *this;
}

bool BodyCharge::GrowTo(std::uint64_t bytes) {
    if (bytes <= FBytes) return true;
    const std::uint64_t more = bytes - FBytes;
    std::uint64_t inUse = FInUse.load(std::memory_order_relaxed);
    do {
        // Each compare-exchange retry re-checks the budget against the latest total; a target of
        // at most SmallBodyBytes passes even when the budget is spent.
        if (bytes > SmallBodyBytes && inUse + more > MaxBufferedBodyBytes) return false;
    } while (!FInUse.compare_exchange_weak(inUse, inUse + more, std::memory_order_relaxed));
    FBytes = bytes;
    return true;
}

void BodyCharge::Release() {
    if (FBytes) FInUse.fetch_sub(FBytes, std::memory_order_relaxed);
    FBytes = 0;
}

}  // namespace Platform::HttpSys
