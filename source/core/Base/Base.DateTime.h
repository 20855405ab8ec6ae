#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A date-time member that holds a date only, and one that holds a time of day only: the
// same day count, told apart by their declared type.
class TDate : public TDateTime {
public:
    constexpr TDate() = default;
    constexpr explicit TDate(double days) : TDateTime(days) {}
    constexpr TDate(TDateTime value) : TDateTime(value) {}
};

class TTime : public TDateTime {
public:
    constexpr TTime() = default;
    constexpr explicit TTime(double days) : TDateTime(days) {}
    constexpr TTime(TDateTime value) : TDateTime(value) {}
};

// The text forms of dates and times exchanged with clients, without time zone:
// "2020-05-14" for a value without time of day, "13:45" / "13:45:12" / "13:45:12.345" for
// a value without date, and "2020-05-14T13:45:12.345" for both; seconds appear when the
// seconds or milliseconds are not zero, milliseconds when they are not zero.
constexpr size_t kDateTimeTextCapacity = 40;
// Writes into `out` (at least kDateTimeTextCapacity bytes) and returns the length.
size_t DateTimeToText(TDateTime value, char* out);
std::string DateTimeToText(TDateTime value);
std::string DateToText(TDateTime value);  // "yyyy-mm-dd"
std::string TimeToText(TDateTime value);  // "hh:mm[:ss[.zzz]]"

// Reading the same forms: an empty text is the zero date-time; with a "T", a date and a
// time; else a date alone or a time alone. A time may carry a time-zone designator ("Z",
// "+hh:mm", "-hh:mm") but then it is refused, as no zone can be kept. Each answers false
// for text of the wrong form and raises EConvertError for fields out of range.
bool TryTextToDateTime(std::string_view text, TDateTime& value);
bool TryTextToDate(std::string_view text, TDateTime& value);  // exactly "yyyy-mm-dd"
bool TryTextToTime(std::string_view text, TDateTime& value);

}  // namespace Base
