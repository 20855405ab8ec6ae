#pragma once

#include <compare>
#include <cstdint>

namespace Base {

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool operator==(const TDateTimeParts&) const = default;
};

// A point in time as days since 1899-12-30 00:00; the fraction is the time of day.
// For values before that day the integral part counts days back and the fraction is
// still the time of day, as with the classic desktop date type this system stores.
class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : FValue(days) {}

    constexpr double Value() const { return FValue; }

    static TDateTime FromParts(const TDateTimeParts& parts);
    TDateTimeParts ToParts() const;

    // The local wall-clock time, as the desktop clock shows it.
    static TDateTime Now();

    // Firebird's ISC_DATE (days since 1858-11-17) and ISC_TIME (1/10000 s since midnight).
    static TDateTime FromFirebird(int32_t iscDate, uint32_t iscTime);
    void ToFirebird(int32_t& iscDate, uint32_t& iscTime) const;

    constexpr auto operator<=>(const TDateTime&) const = default;

private:
    double FValue = 0.0;
};

}  // namespace Base
