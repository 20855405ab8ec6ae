/*
 * Converts a TDateTime to and from calendar parts, Firebird's date and time pair, and ISO 8601
 * style text. A TDateTime is a double whose integral part counts days from its epoch and whose
 * fraction is the time of day. Calendar arithmetic runs on day counts from the Unix epoch, and
 * kUnixEpochDay shifts between the two scales. Split and Join keep negative values with the time
 * held as the fraction's magnitude, so -1.25 is the day before day 0 at 06:00.
 */
#include "Base.DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "Base.Exceptions.h"

namespace Base {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kUnixEpochDay = 25'569;       // 1970-01-01 as days since 1899-12-30
constexpr int64_t kFirebirdEpochDay = -15'018;  // 1858-11-17

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives back the epoch's year, month and day, and negative counts
// reach earlier eras through the floored era division.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// Splits a value into whole days and milliseconds of the day, rounding to the millisecond.
// A time that rounds up to midnight is the start of the next calendar day, which is one
// day later also where the integral part counts days back.
void Split(double value, int64_t& days, int64_t& ms) {
    // trunc rounds toward zero, so a negative value keeps its day and the fraction's magnitude is
    // the time. -1.25 gives day -1 and 21600000 ms, and -0.25 gives day 0 at 06:00, the same as
    // 0.25.
    days = static_cast<int64_t>(std::trunc(value));
    ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    // 2.9999999999 rounds to 86400000 ms and becomes day 3 at 0 ms.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
}

double Join(int64_t days, int64_t ms) {
    const double frac = static_cast<double>(ms) / kMsPerDay;
    // Negative days subtract the time, so Join(-1, 21600000) is -1.25, the inverse of Split.
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

}  // namespace

TDateTime TDateTime::FromParts(const TDateTimeParts& p) {
    const int64_t days =
        DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) + kUnixEpochDay;
    // The parts are used as given, with no range check.
    const int64_t ms = ((static_cast<int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
    return TDateTime(Join(days, ms));
}

TDateTimeParts TDateTime::ToParts() const {
    int64_t days = 0, ms = 0;
    Split(FValue, days, ms);
    TDateTimeParts p;
    // Split counts from this type's epoch, while CivilFromDays counts from the Unix epoch.
    CivilFromDays(days - kUnixEpochDay, p.Year, p.Month, p.Day);
    p.Millisecond = static_cast<int>(ms % 1000);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Minute = static_cast<int>(ms / 60'000 % 60);
    p.Hour = static_cast<int>(ms / 3'600'000);
    return p;
}

TDateTime TDateTime::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The broken-down local time holds whole seconds, so the milliseconds come from the clock's
    // own count.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return FromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(ms.count())});
}

TDateTime TDateTime::FromFirebird(int32_t iscDate, uint32_t iscTime) {
    // ISC_TIME has 1/10000 s; the desktop type keeps milliseconds.
    const int64_t ms = (static_cast<int64_t>(iscTime) + 5) / 10;
    // iscDate counts days from Firebird's epoch, which is kFirebirdEpochDay on this scale.
    return TDateTime(Join(iscDate + kFirebirdEpochDay, ms));
}

void TDateTime::ToFirebird(int32_t& iscDate, uint32_t& iscTime) const {
    int64_t days = 0, ms = 0;
    Split(FValue, days, ms);
    iscDate = static_cast<int32_t>(days - kFirebirdEpochDay);
    // Whole milliseconds go back as ticks, so the last tick digit is always 0.
    iscTime = static_cast<uint32_t>(ms * 10);
}

// ---------------------------------------------------------------------------------------
// Text forms

namespace {

// Writes right to left, zero-padded to `width` and keeping only the low `width` digits: 7 at width
// 2 gives "07", and 12345 at width 4 gives "2345". No terminator is written.
char* PutDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

char* PutDate(char* out, const TDateTimeParts& p) {
    // A negative year gets a sign and then its magnitude, padded to four digits.
    if (p.Year < 0) {
        *out++ = '-';
    }
    out = PutDigits(out, p.Year < 0 ? -p.Year : p.Year, 4);
    *out++ = '-';
    out = PutDigits(out, p.Month, 2);
    *out++ = '-';
    return PutDigits(out, p.Day, 2);
}

char* PutTime(char* out, const TDateTimeParts& p) {
    out = PutDigits(out, p.Hour, 2);
    *out++ = ':';
    out = PutDigits(out, p.Minute, 2);
    // Seconds appear when seconds or milliseconds are nonzero, and milliseconds only when nonzero:
    // "09:05", "09:05:07", "09:05:00.250".
    if (p.Second != 0 || p.Millisecond != 0) {
        *out++ = ':';
        out = PutDigits(out, p.Second, 2);
    }
    if (p.Millisecond != 0) {
        *out++ = '.';
        out = PutDigits(out, p.Millisecond, 3);
    }
    return out;
}

bool HasTime(const TDateTimeParts& p) { return p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0; }

// Reads exactly `width` decimal digits at `pos`.
bool Digits(std::string_view text, size_t pos, size_t width, int& value) {
    if (pos + width > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// The buffer must hold kDateTimeTextCapacity characters. The returned length covers all that is
// written, with no terminator.
size_t DateTimeToText(TDateTime value, char* out) {
    const TDateTimeParts p = value.ToParts();
    char* end = out;
    // Day 0 counts as having no date, but a value with no time of day still writes its date. So
    // 0.5 writes "12:00", 0.0 writes the date of day 0, and a later day with a time writes the
    // date, "T" and the time.
    const bool hasDate = std::trunc(value.Value()) != 0;
    if (!HasTime(p)) {
        end = PutDate(out, p);
    } else if (!hasDate) {
        end = PutTime(out, p);
    } else {
        end = PutDate(out, p);
        *end++ = 'T';
        end = PutTime(end, p);
    }
    return static_cast<size_t>(end - out);
}

std::string DateTimeToText(TDateTime value) {
    char text[kDateTimeTextCapacity];
    return std::string(text, DateTimeToText(value, text));
}

std::string DateToText(TDateTime value) {
    char text[kDateTimeTextCapacity];
    return std::string(text, PutDate(text, value.ToParts()));
}

std::string TimeToText(TDateTime value) {
    char text[kDateTimeTextCapacity];
    return std::string(text, PutTime(text, value.ToParts()));
}

namespace {

bool DateParts(std::string_view text, TDateTimeParts& p) {
    // Only the exact "YYYY-MM-DD" shape is read, with an unsigned year. Any other shape returns
    // false so the caller can try another form, while a well-shaped day that does not exist, such
    // as the 30th of February or year 0, throws. The month is checked before DaysInMonth indexes
    // its table with it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, p.Year) ||
        !Digits(text, 5, 2, p.Month) || !Digits(text, 8, 2, p.Day)) {
        return false;
    }
    if (p.Year < 1 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > DaysInMonth(p.Year, p.Month)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return true;
}

bool TimeParts(std::string_view text, TDateTimeParts& p) {
    // Accepts "HH:MM", then optionally ":SS", then ".mmm" only after seconds and with exactly
    // three digits. A wrong shape returns false, while an hour past 23 or a minute or second past
    // 59 throws.
    if (text.size() < 5 || !Digits(text, 0, 2, p.Hour) || text[2] != ':' || !Digits(text, 3, 2, p.Minute)) {
        return false;
    }
    size_t pos = 5;
    if (pos < text.size() && text[pos] == ':') {
        if (!Digits(text, pos + 1, 2, p.Second)) {
            return false;
        }
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            if (!Digits(text, pos + 1, 3, p.Millisecond)) {
                return false;
            }
            pos += 4;
        }
    }
    // Whatever follows, a zone designator included, is refused: the value has no zone to keep.
    if (pos != text.size()) {
        return false;
    }
    if (p.Hour > 23 || p.Minute > 59 || p.Second > 59) {
        throw EConvertError("Invalid argument to time encode");
    }
    return true;
}

}  // namespace

bool TryTextToDate(std::string_view text, TDateTime& value) {
    TDateTimeParts p;
    const bool read = DateParts(text, p);
    // On failure the value is left as it was, and an out-of-range date throws through to the
    // caller.
    value = read ? TDateTime::FromParts(p) : value;
    return read;
}

bool TryTextToTime(std::string_view text, TDateTime& value) {
    TDateTimeParts p;
    const bool read = TimeParts(text, p);
    value = read ? TDateTime::FromParts(p) : value;
    return read;
}

bool TryTextToDateTime(std::string_view text, TDateTime& value) {
    if (text.empty()) {
        // Empty text reads as the zero value: day 0 at midnight.
        value = TDateTime();
        return true;
    }
    const size_t t = text.find('T');
    if (t == std::string_view::npos) {
        // Without a "T", ten characters with "-" at index 4 are read as a date and anything else
        // as a time.
        return text.size() == 10 && text[4] == '-' ? TryTextToDate(text, value) : TryTextToTime(text, value);
    }
    TDateTimeParts p;
    // The date fills the year, month and day of p and the time then fills its clock fields, so
    // both halves build one value. A "T" with nothing after it fails as a time shorter than five
    // characters.
    if (!DateParts(text.substr(0, t), p) || !TimeParts(text.substr(t + 1), p)) {
        return false;
    }
    value = TDateTime::FromParts(p);
    return true;
}

}  // namespace Base
