/*
 * Tests the day-count date and time value: its conversion to and from calendar parts, its rounding
 * near midnight, and its Firebird date and time pair. It also checks Base::Format placeholder
 * filling. A value counts days from 1899-12-30, and its fraction gives the time of day.
 */
#include <gtest/gtest.h>

#include "Base.DateTime.h"
#include "Base.Exceptions.h"

using Base::TDateTime;
using Base::TDateTimeParts;

// Worked examples: 2.5 is two days plus half a day, so 1900-01-01 12:00. For -1.25, the integral
// part counts one day back to 1899-12-29 and the fraction .25 adds 06:00.
TEST(DateTime, CalendarPartsRoundTripAcrossEpochs) {
    const struct {
        TDateTimeParts parts;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},      {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},    {{2024, 2, 29, 23, 59, 59, 999}, 45351.0 + 86399999.0 / 86400000.0},
        {{1858, 11, 17, 0, 0, 0, 0}, -15018.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TDateTime::FromParts(c.parts).Value(), c.value);
        EXPECT_EQ(TDateTime(c.value).ToParts(), c.parts);
    }
}

// Within half a millisecond of midnight a value rounds up to the next calendar day, also
// before 1899-12-30 where the integral part counts days back.
TEST(DateTime, RoundingToMidnightMovesToTheNextDay) {
    // Half a millisecond is about 5.8e-9 of a day. The value -1.9999999 is day -1 with a fraction
    // of .9999999, which is 86399991.36 ms, so it stays at 23:59:59.991. The value -1.999999999 is
    // close enough to midnight to roll over to 1899-12-30.
    const struct {
        double value;
        TDateTimeParts parts;
    } cases[] = {
        {-1.999999999, {1899, 12, 30}},
        {-2.9999999999, {1899, 12, 29}},
        {-0.9999999999, {1899, 12, 31}},
        {0.9999999999, {1899, 12, 31}},
        {-1.9999999, {1899, 12, 29, 23, 59, 59, 991}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TDateTime(c.value).ToParts(), c.parts) << c.value;
        // Passing each value through the Firebird pair must yield the same parts, so the rounding
        // to the next day holds there too.
        int32_t date = 0;
        uint32_t time = 0;
        TDateTime(c.value).ToFirebird(date, time);
        EXPECT_EQ(TDateTime::FromFirebird(date, time).ToParts(), c.parts) << c.value;
    }
}

TEST(DateTime, FirebirdTimestampKeepsMilliseconds) {
    const auto t = TDateTime::FromParts({2026, 12, 12, 16, 30, 5, 123});
    int32_t date = 0;
    uint32_t time = 0;
    t.ToFirebird(date, time);
    // The Firebird time counts units of 1/10000 second: 16:30:05 is 59405 s, so 594050000 units,
    // and 123 ms adds 1230 units.
    EXPECT_EQ(time, ((16u * 60 + 30) * 60 + 5) * 10000 + 1230);
    EXPECT_EQ(TDateTime::FromFirebird(date, time).ToParts(), t.ToParts());
    // Date 0 with time 0 is the Firebird origin, 1858-11-17, which is day -15018 in the first
    // test.
    EXPECT_EQ(TDateTime::FromFirebird(0, 0).ToParts(), (TDateTimeParts{1858, 11, 17}));
}

TEST(Format, FillsPlaceholdersInOrder) {
    // Placeholders are filled in order and %% gives a single %. With no arguments, the %s stays as
    // written.
    EXPECT_EQ(Base::Format("Class %s not found (%d%%)", {"TFoo", "42"}), "Class TFoo not found (42%)");
    EXPECT_EQ(Base::Format("missing %s", {}), "missing %s");
}

TEST(Format, IndexedPlaceholdersPickTheirArgument) {
    EXPECT_EQ(Base::Format("(%1:s) %0:s - %2:s", {"it broke", "EFailure", "GET / 500"}),
              "(EFailure) it broke - GET / 500");
    // After %1:s, a plain %s takes the next index, 2, which is "c".
    EXPECT_EQ(Base::Format("%1:s %s %0:s", {"a", "b", "c"}), "b c a") << "a plain %s continues after the index";
    EXPECT_EQ(Base::Format("%3:s %1x %12", {"a"}), "%3:s %1x %12") << "an index out of range or malformed stays";
}
