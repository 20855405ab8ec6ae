// URL literals of the model's types in both directions, with the errors for malformed ones.
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "Rest.Model.Manager.h"
#include "RestTestSupport.h"

using Base::TDateTime;
using Base::TValue;
using Rest::TRestOrmModel;

namespace {

// The lookup ignores case, as the "boolean" row shows. An unknown name throws rather than
// returning null, so a mistyped row fails its test instead of crashing.
Rest::TRestTypeConverter& Converter(const char* type) {
    Rest::TRestTypeConverter* converter = TRestOrmModel::Default().UrlConverters().Find(type);
    if (converter == nullptr) throw std::runtime_error(std::string("no converter for ") + type);
    return *converter;
}

// The rows show how literals are read. Quotes around a String are optional; a lone "'" stays as it
// is, and '' is not collapsed. A time alone takes the date 1899-12-30, and an empty DateTime gives
// the default value. A Variant takes the narrowest type that fits: 5 gives int32, 5000000000 gives
// int64, 0.25 gives double, and a braced GUID stays a string.
TEST(UrlLiterals, ReadInto) {
    const std::string guid = "6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24";
    struct TCase {
        const char* type;
        std::string literal;
        TValue expected;
    } cases[] = {
        {"String", "'abc'", "abc"},
        {"String", "abc", "abc"},
        {"String", "'", "'"},
        {"String", "''", ""},
        {"String", "'it''s'", "it''s"},
        {"Char", "'x'", "x"},
        {"Boolean", "TRUE", true},
        {"boolean", "False", false},
        {"Guid", "6a1e3c52-94b7-4f0d-8e2a-3b5c7d9f1a24", guid},
        {"DateTime", "2020-05-14", At(2020, 5, 14)},
        {"DateTime", "2020-05-14T13:45:12.345", At(2020, 5, 14, 13, 45, 12, 345)},
        {"DateTime", "13:45", At(1899, 12, 30, 13, 45)},
        {"DateTime", "", TDateTime()},
        {"Date", "2024-02-29", At(2024, 2, 29)},
        {"Time", "23:59:59.999", At(1899, 12, 30, 23, 59, 59, 999)},
        {"Int32", "2147483647", int32_t{2147483647}},
        {"Int32", "-2147483648", int32_t{-2147483647 - 1}},
        {"Int32", "+5", int32_t{5}},
        {"Int16", "-32768", int32_t{-32768}},
        {"Int64", "9223372036854775807", int64_t{9223372036854775807}},
        {"Double", "0.5", 0.5},
        {"Double", "-1.5e-3", -0.0015},
        {"Double", "1E20", 1e20},
        {"Currency", "12.3456", 12.3456},
        {"Binary", "'AQID'", Base::TBytes{1, 2, 3}},
        {"Stream", "AQIDBA==", Base::TBytes{1, 2, 3, 4}},
        {"Variant", "null", TValue()},
        {"Variant", "TRUE", true},
        {"Variant", "5", int32_t{5}},
        {"Variant", "5000000000", int64_t{5000000000}},
        {"Variant", "0.25", 0.25},
        {"Variant", "{" + guid + "}", "{" + guid + "}"},
        {"Variant", "'x y'", "x y"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Converter(c.type).UrlToValue(c.literal), c.expected) << c.type << " " << c.literal;
    }
}

// Every malformed literal gives the same message. A Guid must be 36 characters with hyphens and no
// braces. There are no time zones, and milliseconds need three digits. Leading spaces, hex, comma
// decimals, inf, nan, overflow, exponents in Currency and bad base64 are all refused.
TEST(UrlLiterals, MalformedLiteralsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"Boolean", "1"},
        {"Boolean", "yes"},
        {"Guid", "{6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24}"},
        {"Guid", "6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A2"},
        {"Guid", "6A1E3C5294B74F0D8E2A3B5C7D9F1A24"},
        {"DateTime", "2020-05-14T13:45:12Z"},
        {"DateTime", "2020-05-14T13:45:12+02:00"},
        {"DateTime", "2020-13-01"},
        {"DateTime", "2020-05-14T24:00"},
        {"DateTime", "2020-05-14T13:45:12.34"},
        {"Date", "2020-5-14"},
        {"Date", "2023-02-29"},
        {"Time", "7:30"},
        {"Int32", "2147483648"},
        {"Int32", "5.0"},
        {"Int32", ""},
        {"Int32", " 5"},
        {"Int32", "+-5"},
        {"Int32", "0x10"},
        {"Int16", "32768"},
        {"Int64", "9223372036854775808"},
        {"Double", "1,5"},
        {"Double", "inf"},
        {"Double", "nan"},
        {"Double", "1e999"},
        {"Currency", "1e3"},
        {"Currency", "1,000.00"},
        {"Binary", "'AQI'"},
        {"Binary", "'A?ID'"},
    };
    // ErrorOf reports the exception class and message together, so each row checks both.
    for (const auto& [type, literal] : cases) {
        EXPECT_EQ(ErrorOf([&] { Converter(type).UrlToValue(literal); }),
                  std::string("EConvertFromUrlError: Cannot deserialize value \"") + literal + "\" from Url format")
            << type << " " << literal;
    }
}

// The rows show how values are written. Doubles use the shortest form with an uppercase E, and
// -0.0 is written as "0". Currency rounds to four places, so 12.34567 gives 12.3457. Zero time
// parts, and a 1899-12-30 date, are left out. A Guid is written in uppercase without braces.
TEST(UrlLiterals, WrittenFrom) {
    struct TCase {
        const char* type;
        TValue value;
        std::string expected;
    } cases[] = {
        {"String", "abc", "'abc'"},
        {"String", TValue(), "null"},
        {"Boolean", true, "true"},
        {"Int32", int32_t{-7}, "-7"},
        {"Int64", int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        {"Double", 1e20, "1E20"},
        {"Double", 0.1, "0.1"},
        {"Double", -0.0, "0"},
        {"Currency", 12.34567, "12.3457"},
        {"DateTime", At(2020, 5, 14), "2020-05-14"},
        {"DateTime", At(2020, 5, 14, 13, 45, 12), "2020-05-14T13:45:12"},
        {"DateTime", At(1899, 12, 30, 9, 5, 0, 1), "09:05:00.001"},
        {"Date", At(2020, 5, 14, 13, 45), "2020-05-14"},
        {"Time", At(2020, 5, 14, 13, 45), "13:45"},
        {"Guid", "{6a1e3c52-94b7-4f0d-8e2a-3b5c7d9f1a24}", "6A1E3C52-94B7-4F0D-8E2A-3B5C7D9F1A24"},
        {"Binary", Base::TBytes{1, 2, 3}, "'AQID'"},
        {"Variant", int64_t{5000000000}, "5000000000"},
        {"Variant", "x", "'x'"},
        {"Variant", TValue(), "null"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Converter(c.type).ValueToUrl(c.value), c.expected) << c.type;
    }
    // Values of the wrong kind are refused: a string for Int32, and a date for Variant.
    EXPECT_EQ(ErrorOf([] { Converter("Int32").ValueToUrl("five"); }),
              "EConvertToUrlError: Cannot serialize value \"five\" to Url format");
    EXPECT_EQ(ErrorOf([] { Converter("Variant").ValueToUrl(At(2020, 1, 1)); }),
              "EConvertToUrlError: Cannot serialize value \"2020-01-01\" to Url format");
}

// Byte keeps 257 mod 256 = 1. SByte reads 255 as -1 and writes 200 as 200 - 256 = -56.
TEST(UrlLiterals, BytesKeepTheirLowEightBits) {
    TValue value;
    ASSERT_TRUE(Rest::TRestByteType::LiteralToValue("257", value));
    EXPECT_EQ(value, TValue(int32_t{1}));
    ASSERT_TRUE(Rest::TRestSByteType::LiteralToValue("255", value));
    EXPECT_EQ(value, TValue(int32_t{-1}));
    std::string literal;
    ASSERT_TRUE(Rest::TRestSByteType::ValueToLiteral(int32_t{200}, literal));
    EXPECT_EQ(literal, "-56");
    // A Stream has no literal form, so any text is refused.
    EXPECT_FALSE(Rest::TRestStreamType::LiteralToValue("x", value));
    // The primitive table finds names in any case, but it has no "Char" entry, although the URL
    // converters do.
    EXPECT_EQ(Rest::TRestPrimitiveTypes::Instance().Find("int32"), &Rest::TRestPrimitiveTypes::Instance().FInt32Type);
    EXPECT_EQ(Rest::TRestPrimitiveTypes::Instance().Find("Char"), nullptr);
}

}  // namespace
