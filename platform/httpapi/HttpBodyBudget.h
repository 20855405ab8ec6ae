#pragma once

// The memory all buffered request bodies may take together. Each request holds a charge
// for the body bytes it buffers; the charge is given back when the body is freed. A body
// that does not fit while the budget is spent is refused (the caller answers 503), so many
// stalled uploads cannot take the process's memory between them.

#include <atomic>
#include <cstdint>

namespace Platform::HttpSys {

inline constexpr std::uint64_t MaxBufferedBodyBytes = 128 * 1024 * 1024;
// Bodies up to this size are always admitted: they cost no more than a header does.
inline constexpr std::uint64_t SmallBodyBytes = 16 * 1024;

class BodyCharge {
public:
    BodyCharge() = default;
    ~BodyCharge() { Release(); }
    BodyCharge(BodyCharge&& other) noexcept : FBytes(other.FBytes) { other.FBytes = 0; }
    BodyCharge& operator=(BodyCharge&& other) noexcept;
    BodyCharge(const BodyCharge&) = delete;
    BodyCharge& operator=(const BodyCharge&) = delete;

    // Raises the charge to `bytes`; false when the budget cannot take that many.
    bool GrowTo(std::uint64_t bytes);
    void Release();

    // Bytes charged by all requests together.
    static std::uint64_t InUse() { return FInUse.load(std::memory_order_relaxed); }

private:
    std::uint64_t FBytes = 0;
    static std::atomic<std::uint64_t> FInUse;
};

}  // namespace Platform::HttpSys
