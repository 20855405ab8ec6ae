/*
 * Checks TJsonWriter's output and errors by running writer calls through the Written helper, which
 * closes the writer and turns the first Base::Exception into "!Class: message". The tests cover
 * separators and CRLF indentation, escaping with repair of ill-formed UTF-8, and number text from
 * FormatJsonDouble along with its round trip through TJsonReader. They also cover misuse errors
 * including the 254-level limit, and buffering until Flush or destruction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "Base.Json.Reader.h"
#include "Base.Json.Writer.h"

using Base::TJsonWriter;
using Base::TStringSink;

namespace {

using TWrite = std::function<void(TJsonWriter&)>;

// Runs `write` on a fresh writer with the given indentation and closes it; gives the text
// or `!Class: message` of the first failure.
std::string Written(const TWrite& write, int indent = 0) {
    std::string out;
    try {
        TStringSink sink(out);
        TJsonWriter writer(sink);
        writer.SetIndentLength(indent);
        write(writer);
        writer.Close();
    } catch (const Base::Exception& e) {
        return "!" + e.ClassName() + ": " + e.Message();
    }
    return out;
}

std::string StringValue(std::string_view text) {
    return Written([&](TJsonWriter& w) { w.WriteString(text); });
}

// Uses the writer's own double formatting without a writer around it.
std::string DoubleText(double value) {
    char text[40];
    return std::string(text, Base::FormatJsonDouble(value, text));
}

}  // namespace

TEST(JsonWriter, PlacesSeparatorsLineBreaksAndIndentation) {
    const TWrite sample = [](TJsonWriter& w) {
        w.WriteBeginObject().WriteName("a").WriteInteger(1).WriteName("b").WriteBeginArray();
        w.WriteInteger(1).WriteInteger(2).WriteEndArray().WriteEndObject();
    };
    // With indent 4, each value goes on its own CRLF line indented one step per level, and names
    // are followed by ": "; an indent of 0 or less gives compact output.
    EXPECT_EQ(Written(sample, 4), "{\r\n    \"a\": 1,\r\n    \"b\": [\r\n        1,\r\n        2\r\n    ]\r\n}");
    EXPECT_EQ(Written(sample), R"({"a":1,"b":[1,2]})");
    EXPECT_EQ(Written(sample, -3), R"({"a":1,"b":[1,2]})");
    const TWrite empties = [](TJsonWriter& w) {
        w.WriteBeginObject().WriteName("o").WriteBeginObject().WriteEndObject();
        w.WriteName("a").WriteBeginArray().WriteEndArray().WriteEndObject();
    };
    // Empty containers stay as {} and [] on one line even when indenting.
    EXPECT_EQ(Written(empties, 4), "{\r\n    \"o\": {},\r\n    \"a\": []\r\n}");
    EXPECT_EQ(Written(empties, 2), "{\r\n  \"o\": {},\r\n  \"a\": []\r\n}");
    EXPECT_EQ(
        Written(
            [](TJsonWriter& w) { w.WriteBeginArray().WriteBeginArray().WriteNull().WriteEndArray().WriteEndArray(); },
            1),
        "[\r\n [\r\n  null\r\n ]\r\n]");
    EXPECT_EQ(Written([](TJsonWriter& w) { w.WriteBoolean(false); }), "false");
}

TEST(JsonWriter, IndentLengthProperty) {
    std::string out;
    TStringSink sink(out);
    TJsonWriter writer(sink);
    EXPECT_EQ(writer.IndentLength(), 0);
    writer.SetIndentLength(4);
    EXPECT_EQ(writer.IndentLength(), 4);
    // A negative length is stored as 0, matching the compact output above.
    writer.SetIndentLength(-1);
    EXPECT_EQ(writer.IndentLength(), 0);
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    EXPECT_EQ(StringValue("\t\"/\x01"), R"("\t\"/\u0001")");
    EXPECT_EQ(StringValue(std::string("\0\b\n\f\r\x0B\x1F\\", 8)), R"("\u0000\b\n\f\r\u000B\u001F\\")");
    EXPECT_EQ(StringValue("plain \x7F \u00e9\U0001F600"), "\"plain \x7F \u00e9\U0001F600\"");
    EXPECT_EQ(StringValue(""), "\"\"");
    // Text that is not UTF-8 cannot leave as it is; each ill-formed piece becomes U+FFFD.
    EXPECT_EQ(StringValue("a\xFF"
                          "b\xC3"),
              "\"a\uFFFDb\uFFFD\"");
    EXPECT_EQ(StringValue("\xED\xA0\x80"), "\"\uFFFD\uFFFD\uFFFD\"");
    EXPECT_EQ(Written([](TJsonWriter& w) { w.WriteBeginObject().WriteName("a\"\n").WriteNull().WriteEndObject(); }),
              R"({"a\"\n":null})");
    // WriteRawString adds the quotes but leaves backslashes and controls as given.
    EXPECT_EQ(Written([](TJsonWriter& w) { w.WriteRawString("a\\u0041\t"); }), "\"a\\u0041\t\"");
    // Long plain runs are checked a word at a time: a special byte at any offset is seen.
    const struct {
        std::string in;
        std::string out;
    } specials[] = {{"\x01", "\\u0001"}, {"\x1F", "\\u001F"}, {"\"", "\\\""},    {"\\", "\\\\"},
                    {"\n", "\\n"},       {"\x7F", "\x7F"},    {"\xFF", "\uFFFD"}};
    for (const auto& special : specials) {
        // 17 bytes span two 8-byte words and a tail, so moving the special byte through every
        // offset tests each lane of a word-wise scan and the byte-wise remainder.
        for (size_t at = 0; at < 17; ++at) {
            std::string text(17, 'a');
            text.replace(at, 1, special.in);
            std::string expected(17, 'a');
            expected.replace(at, 1, special.out);
            EXPECT_EQ(StringValue(text), "\"" + expected + "\"") << at;
        }
    }
}

// All 128 ASCII codes go out and come back, so every escape the writer chooses decodes to the same
// byte.
TEST(JsonWriter, EveryControlCharacterRoundTrips) {
    std::string all;
    for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
    const std::string text = StringValue(all);
    Base::TMemorySource source(text);
    Base::TJsonReader reader(source);
    EXPECT_EQ(reader.ReadString(), all);
}

// At most 15 significant digits are kept: 1.23456789012345678e17 becomes 1.23456789012346E17, and
// 999999999999999.9 rounds up to 1E15. Plain form holds from 0.0001 up to below 1E15, and exponent
// form is used otherwise. -0 writes as 0, and NaN and infinities as null.
TEST(JsonWriter, NumberTexts) {
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {150000, "150000"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1e15, "1E15"},
        {1.23456789012345678e17, "1.23456789012346E17"},
        {999999999999999, "999999999999999"},
        {999999999999999.9, "1E15"},
        {123456.789, "123456.789"},
        {1.0 / 3, "0.333333333333333"},
        {-1.5e-300, "-1.5E-300"},
        {2.5e100, "2.5E100"},
        {-0.0, "0"},
        {0, "0"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& d : doubles) EXPECT_EQ(DoubleText(d.value), d.text) << d.value;
    EXPECT_EQ(Written([](TJsonWriter& w) {
                  w.WriteBeginArray().WriteInteger(std::numeric_limits<int64_t>::min());
                  w.WriteInteger(std::numeric_limits<int64_t>::max()).WriteInteger(0).WriteInteger(-7);
                  w.WriteDouble(0.5).WriteEndArray();
              }),
              "[-9223372036854775808,9223372036854775807,0,-7,0.5]");
}

TEST(JsonWriter, FifteenDigitValuesRoundTripThroughTheReader) {
    // A fixed seed gives the same values on every run, spread over 46 decades; each text must read
    // back and reformat identically and lie within 1e-14 relative of the original.
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 25);
    for (int i = 0; i < 2000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1);
        const std::string text = DoubleText(value);
        Base::TMemorySource source(text);
        Base::TJsonReader reader(source);
        const double back = reader.ReadDouble();
        EXPECT_EQ(DoubleText(back), text);
        EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << text;
    }
}

// Most errors come from the call that breaks the rule, but a document left open or empty fails at
// Close with EInvalidNesting.
TEST(JsonWriter, MisuseRaisesTheDocumentedErrors) {
    const std::string nesting = "!EInvalidNesting: Invalid nesting. Not all arrays/objects were properly closed.";
    const std::string missing = "!EMissingValue: Json value missing";
    const struct {
        const char* what;
        TWrite write;
        std::string result;
    } cases[] = {
        {"name then end", [](TJsonWriter& w) { w.WriteBeginObject().WriteName("a").WriteEndObject(); }, missing},
        {"two names", [](TJsonWriter& w) { w.WriteBeginObject().WriteName("a").WriteName("b"); }, missing},
        {"empty name", [](TJsonWriter& w) { w.WriteBeginObject().WriteName(""); },
         "!EEmptyName: Cannot write empty name"},
        {"two roots", [](TJsonWriter& w) { w.WriteInteger(1).WriteInteger(2); },
         "!EMultipleRootNotAllowed: Multiple root values not allowed"},
        {"open array", [](TJsonWriter& w) { w.WriteBeginArray(); }, nesting},
        {"nothing written", [](TJsonWriter&) {}, nesting},
        {"value without name", [](TJsonWriter& w) { w.WriteBeginObject().WriteNull(); }, nesting},
        {"wrong bracket", [](TJsonWriter& w) { w.WriteBeginArray().WriteEndObject(); }, nesting},
        {"end at root", [](TJsonWriter& w) { w.WriteEndArray(); }, nesting},
        {"name in array", [](TJsonWriter& w) { w.WriteBeginArray().WriteName("a").WriteNull(); },
         "!ECannotWriteName: Cannot write name in current Json scope"},
        {"name at root", [](TJsonWriter& w) { w.WriteName("a").WriteNull(); },
         "!ECannotWriteName: Cannot write name in current Json scope"},
        {"254 levels",
         [](TJsonWriter& w) {
             // 254 open levels are allowed; the 255th WriteBeginArray raises.
             for (int i = 0; i < 254; ++i) w.WriteBeginArray();
             for (int i = 0; i < 254; ++i) w.WriteEndArray();
         },
         std::string(254, '[') + std::string(254, ']')},
        {"255 levels",
         [](TJsonWriter& w) {
             for (int i = 0; i < 255; ++i) w.WriteBeginArray();
         },
         "!ETooManyDepthLevels: Maximum level of nested structured reached."},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.result) << c.what;
}

TEST(JsonWriter, BufferedTextReachesTheSink) {
    std::string out;
    const std::string large(10000, 'x');
    {
        TStringSink sink(out);
        TJsonWriter writer(sink);
        writer.WriteBeginArray().WriteString("a");
        // Output stays in the writer's block until Flush, and destroying the writer pushes out the
        // rest without closing the array.
        EXPECT_EQ(out, "");  // still in the block
        writer.Flush();
        EXPECT_EQ(out, "[\"a\"");
        writer.WriteString(large);
        // Destroyed without Close: the rest is pushed out anyway.
    }
    EXPECT_EQ(out, "[\"a\",\"" + large + "\"");
}
