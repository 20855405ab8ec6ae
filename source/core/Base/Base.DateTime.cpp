#include "Base.DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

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
    days = static_cast<int64_t>(std::trunc(value));
    ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
}

double Join(int64_t days, int64_t ms) {
    const double frac = static_cast<double>(ms) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

}  // namespace

TDateTime TDateTime::FromParts(const TDateTimeParts& p) {
    const int64_t days =
        DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) + kUnixEpochDay;
    const int64_t ms = ((static_cast<int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
    return TDateTime(Join(days, ms));
}

TDateTimeParts TDateTime::ToParts() const {
    int64_t days = 0, ms = 0;
    Split(FValue, days, ms);
    TDateTimeParts p;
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
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return FromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(ms.count())});
}

TDateTime TDateTime::FromFirebird(int32_t iscDate, uint32_t iscTime) {
    // ISC_TIME has 1/10000 s; the desktop type keeps milliseconds.
    const int64_t ms = (static_cast<int64_t>(iscTime) + 5) / 10;
    return TDateTime(Join(iscDate + kFirebirdEpochDay, ms));
}

void TDateTime::ToFirebird(int32_t& iscDate, uint32_t& iscTime) const {
    int64_t days = 0, ms = 0;
    Split(FValue, days, ms);
    iscDate = static_cast<int32_t>(days - kFirebirdEpochDay);
    iscTime = static_cast<uint32_t>(ms * 10);
}

}  // namespace Base
