// Ordering texts as their UTF-16 forms compare, unit by unit.

#include <gtest/gtest.h>

#include "Base.Utf8.h"

TEST(CompareUtf16, OrdersByCodeUnits) {
    struct Case {
        const char* Left;
        const char* Right;
        int Expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"/TRX_DEP", "/TRX_DEP({ID})", -1},
        {"/TRX_DEP({ID})", "/correction", -1},  // upper case before lower case
        {"/Zeta", "/alpha", -1},
        {"/openapi/swagger.json", "/swaggerui", -1},
        {"\xC3\xA9", "z", 1},                      // U+00E9 after ASCII
        {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", -1},  // U+1F600 (a surrogate pair) before U+FFFD
        {"\xEE\x80\x80", "\xF0\x90\x80\x80", 1},   // U+E000 after U+10000
        {"a\xF0\x90\x80\x80", "a\xF0\x90\x80\x80", 0},
        {"a\xFF", "a\xEF\xBF\xBD", 0},  // a broken sequence counts as U+FFFD
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base::CompareUtf16(c.Left, c.Right), c.Expected) << c.Left << " / " << c.Right;
        EXPECT_EQ(Base::CompareUtf16(c.Right, c.Left), -c.Expected) << c.Right << " / " << c.Left;
    }
}
