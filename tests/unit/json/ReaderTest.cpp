/*
 * Pins down TJsonReader's grammar through the Trace helper and through direct calls: white space,
 * keywords, numbers, escapes, repair of ill-formed UTF-8 and UTF-16, tokens split across decoding
 * blocks, the nesting limit, typed conversions, peeking and skipping. Each table row pairs an
 * input with its trace. A trace ends in EOF on success or in the failing exception's class and
 * message, and the partial trace before a failure shows how far the reader got.
 */
#include <gtest/gtest.h>

#include <string>

#include "Base.Json.Reader.h"
#include "JsonTestSupport.h"

using Base::TJsonReader;
using Base::TJsonToken;
using Base::TMemorySource;

namespace {

// Shared endings for the two most common failures, appended to each row's partial trace.
const std::string kExpectedValue = "!EExpectedValue: Value expected but invalid character found";
const std::string kEndOfInput = "!EEndOfInputReached: End of JSON input reached.";

struct TCase {
    std::string input;
    std::string trace;
};

// Prints the input with each mismatch, since the rows carry no names of their own.
void ExpectTraces(const std::vector<TCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(Trace(c.input), c.trace) << "input: " << c.input;
}

}  // namespace

TEST(JsonReader, StructureAndWhiteSpace) {
    // A lone one-byte document is refused outright while " 5" works, and blank-only input runs
    // into the end of input. Single quotes do not start strings, and a trailing // is not a
    // comment: it counts as a second root.
    ExpectTraces({
        {"", "EOF"},
        {" 5", "i:5 EOF"},
        {"5", "!EInvalidJsonInput: Invalid JSON Input"},
        {"   ", kEndOfInput},
        {"\t\r\n\f[ ]\n", "[ ] EOF"},
        {"{}", "{ } EOF"},
        {R"({"a":{"b":[[],{}]},"c":[1,"x"]})", "{ a: { b: [ [ ] { } ] } c: [ i:1 \"x\" ] } EOF"},
        {"[\v1]", "[ " + kExpectedValue},  // vertical tab is no white space here
        {"[1,]", "[ i:1 " + kExpectedValue},
        {"[,1]", "[ " + kExpectedValue},
        {R"({"a":1,})", "{ a: i:1 !ENameExpected: Name expected"},
        {R"({,})", "{ !ENameExpected: Name expected"},
        {R"({a:1})", "{ !ENameExpected: Name expected"},
        {R"({"a" 1})", "{ a: !EColonExpected: Colon expected"},
        {"[1 2]", "[ i:1 !EUnterminatedArray: Unterminated array"},
        {R"({"a":1 "b":2})", "{ a: i:1 !EUnterminatedObject: Unterminated object"},
        {"1 2", "i:1 !EMultipleRootNotAllowed: Multiple root values not allowed"},
        {"[1", "[ i:1 " + kEndOfInput},
        {R"({"a":1)", "{ a: i:1 " + kEndOfInput},
        {"['a']", "[ " + kExpectedValue},
        {"[1]//", "[ i:1 ] !EMultipleRootNotAllowed: Multiple root values not allowed"},
        {"\xEF\xBB\xBF{}", kExpectedValue},  // a UTF-8 byte-order mark is a character
    });
}

// Keywords match in any case but must end at a delimiter: trux and nullx fail, a following quote
// is refused, and # ends null and then fails as an extra root.
TEST(JsonReader, KeywordsInAnyCaseEndAtDelimiters) {
    ExpectTraces({
        {"[True,NULL,fAlSe]", "[ true null false ] EOF"},
        {"[true]", "[ true ] EOF"},
        {"{\"a\":null}", "{ a: null } EOF"},
        {"null#", "null !EMultipleRootNotAllowed: Multiple root values not allowed"},
        {"trux", kExpectedValue},
        {"nullx", kExpectedValue},
        {"[true\"x\"]", "[ " + kExpectedValue},
        {"tru", kEndOfInput},
        {"[n", "[ " + kEndOfInput},
        {"xyz", kExpectedValue},
    });
}

TEST(JsonReader, NumberForms) {
    // 254 characters is the longest number the reader takes; the last row adds one digit and
    // fails.
    const std::string digits254 = "1" + std::string(253, '0');
    // Integers that fit 64 bits trace as i:, larger ones and anything with a fraction or exponent
    // as n:, always as source text. Leading zeros, a lone sign, a bare dot or exponent, and a
    // leading + are refused.
    ExpectTraces({
        {"[0,-0,12,-12,1.5,-0.5e-3,1E+2,2e5]", "[ i:0 i:0 i:12 i:-12 n:1.5 n:-0.5e-3 n:1E+2 n:2e5 ] EOF"},
        {"[9223372036854775807,-9223372036854775808]", "[ i:9223372036854775807 i:-9223372036854775808 ] EOF"},
        {"[9223372036854775808,-9223372036854775809]", "[ n:9223372036854775808 n:-9223372036854775809 ] EOF"},
        {"[99999999999999999999]", "[ n:99999999999999999999 ] EOF"},
        {"[1}", "[ i:1 !EUnterminatedArray: Unterminated array"},
        {"01", kExpectedValue},
        {"-01", kExpectedValue},
        {"1.", kExpectedValue},
        {"[1.]", "[ " + kExpectedValue},
        {"[-]", "[ " + kExpectedValue},
        {"+1", kExpectedValue},
        {".5", kExpectedValue},
        {"1e", kExpectedValue},
        {"1e+", kExpectedValue},
        {"12abc", kExpectedValue},
        {"1.5.2", kExpectedValue},
        {"[1-2]", "[ " + kExpectedValue},
        {"[1\"a\"]", "[ " + kExpectedValue},
        {"[" + digits254 + "]", "[ n:" + digits254 + " ] EOF"},
        {"[" + digits254 + "0]", "[ " + kExpectedValue},
    });
}

TEST(JsonReader, StringEscapesGiveUtf8) {
    ExpectTraces({
        {R"(["\u00e9\u00E9"])", "[ \"\u00e9\u00e9\" ] EOF"},
        {R"(["\b\f\n\r\t\/\\\"\x\'"])", "[ \"\b\f\n\r\t/\\\"x'\" ] EOF"},
        {R"(["\ud83d\ude00"])", "[ \"\U0001F600\" ] EOF"},
        {R"(["a\ud83db"])", "[ \"a\uFFFDb\" ] EOF"},
        {R"(["\ude00\ud83d"])", "[ \"\uFFFD\uFFFD\" ] EOF"},
        {R"(["\ud83d\ud83d\ude00"])", "[ \"\uFFFD\U0001F600\" ] EOF"},
        {R"(["\ud83d\n"])", "[ \"\uFFFD\n\" ] EOF"},
        {R"(["\ud83d"])", "[ \"\uFFFD\" ] EOF"},
        {"[\"\\\xC3\xA9\"]", "[ \"\u00e9\" ] EOF"},  // an escaped wide character is itself
        {"[\"tab\there\x01\"]", "[ \"tab\there\x01\" ] EOF"},
        {R"(["\u00g9"])", "[ !EInvalidEscaped: Invalid escaped sequence"},
        {R"(["\u12"])", "[ !EInvalidEscaped: Invalid escaped sequence"},
        {"[\"\\u00\xC3\xA9\"]", "[ !EInvalidEscaped: Invalid escaped sequence"},
        {"[\"abc", "[ " + kEndOfInput},
        {"[\"abc\\", "[ " + kEndOfInput},
        {R"({"n\u0041me":1})", "{ nAme: i:1 } EOF"},
    });
}

TEST(JsonReader, IllFormedUtf8BecomesReplacementCharacters) {
    // Repair happens per ill-formed piece: a sequence cut off by the quote or by plain text gives
    // one mark, while the overlong and surrogate rows give one mark per byte. A cut sequence at
    // end of input still raises end of input.
    ExpectTraces({
        {"[\"a\xFF"
         "b\"]",
         "[ \"a\uFFFDb\" ] EOF"},
        {"[\"\xC3\"]", "[ \"\uFFFD\" ] EOF"},
        {"[\"\xE2\x82\"]", "[ \"\uFFFD\" ] EOF"},  // one cut sequence, one mark
        {"[\"\xE2\x82"
         "A\"]",
         "[ \"\uFFFDA\" ] EOF"},                                   // also when text follows
        {"[\"\xC0\xAF\"]", "[ \"\uFFFD\uFFFD\" ] EOF"},            // overlong
        {"[\"\xED\xA0\x80\"]", "[ \"\uFFFD\uFFFD\uFFFD\" ] EOF"},  // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", "[ \"\uFFFD\uFFFD\uFFFD\uFFFD\" ] EOF"},
        {"\"\xE2\x82", "!EEndOfInputReached: End of JSON input reached."},
    });
}

// Each text runs as UTF-16 in both byte orders and must render to the same UTF-8 trace.
TEST(JsonReader, Utf16InputIsDetectedFromTheFirstTwoBytes) {
    const struct {
        std::u16string text;
        std::string trace;
    } cases[] = {
        {u"[1,\"\u00e9\"]", "[ i:1 \"\u00e9\" ] EOF"},
        {u"{\"\U0001F600\":true}", "{ \U0001F600: true } EOF"},
        {u"[\"\\ud83d\\ude00\"]", "[ \"\U0001F600\" ] EOF"},
        {u"[\"a\xD83D\"]", "[ \"a\uFFFD\" ] EOF"},  // a lone surrogate in the input itself
        {u"[\"\xDE00\xD83D\"]", "[ \"\uFFFD\uFFFD\" ] EOF"},
        {u"7", "i:7 EOF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trace(Utf16Bytes(c.text, false)), c.trace) << "little-endian";
        EXPECT_EQ(Trace(Utf16Bytes(c.text, true)), c.trace) << "big-endian";
    }
    // A little-endian byte-order mark reads as UTF-8 and fails; an odd last byte is ill-formed.
    EXPECT_EQ(Trace("\xFF\xFE[\x00]\x00"), kExpectedValue);
    // The odd byte surfaces only after the complete string, as a second root.
    EXPECT_EQ(Trace(Utf16Bytes(u"\"ab\"", false) + "x"),
              "\"ab\" !EMultipleRootNotAllowed: Multiple root values not allowed");
}

TEST(JsonReader, CharactersSplitAcrossBlocksStayWhole) {
    // The reader decodes 4192 bytes at a time; put every kind of token across that edge.
    const std::string wide = "\u00e9\u20ac\U0001F600";
    // Pads from 4180 to 4199 move every token across the block edge one byte at a time, so each
    // byte position inside multi-byte characters, escapes and numbers meets the boundary.
    for (size_t pad = 4180; pad < 4200; ++pad) {
        const std::string spaces(pad, ' ');
        EXPECT_EQ(Trace(spaces + "[\"" + wide + "\\u00e9\\ud83d\\ude00\"]"), "[ \"" + wide + "\u00e9\U0001F600\" ] EOF")
            << pad;
        EXPECT_EQ(Trace(spaces + "[\"\u00e9\xFF\xE2\x82\u00e9\"]"), "[ \"\u00e9\uFFFD\uFFFD\u00e9\" ] EOF") << pad;
        EXPECT_EQ(Trace(spaces + "[12345678901,1.25e-7,true,null]"), "[ i:12345678901 n:1.25e-7 true null ] EOF")
            << pad;
        // pad/2 two-byte spaces, with big-endian on odd pads, carry both byte orders across the
        // edge.
        std::u16string units(pad / 2, u' ');
        units += u"[\"\U0001F600\u00e9\",-42]";
        EXPECT_EQ(Trace(Utf16Bytes(units, pad % 2 == 1)), "[ \"\U0001F600\u00e9\" i:-42 ] EOF") << pad;
    }
    // A 20000-byte string spans several blocks, with an escape in the middle.
    const std::string longText(20000, 'x');
    EXPECT_EQ(Trace("[\"" + longText + "\\n" + longText + "\"]"), "[ \"" + longText + "\n" + longText + "\" ] EOF");
}

TEST(JsonReader, DepthLimitIs254OpenLevels) {
    std::string opened;
    std::string closed;
    for (int i = 0; i < 254; ++i) {
        opened += "[ ";
        closed += "] ";
    }
    // 254 nested arrays succeed, and the 255th opening raises after the trace shows all 254
    // levels.
    EXPECT_EQ(Trace(std::string(254, '[') + std::string(254, ']')), opened + closed + "EOF");
    EXPECT_EQ(Trace(std::string(255, '[') + std::string(255, ']')),
              opened + "!ETooManyDepthLevels: Maximum level of nested structured reached.");
    // Objects are levels as well, and skipping is held to the same limit.
    const std::string mixed =
        std::string(127, '[') + "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}" + std::string(127, ']');
    TMemorySource source(mixed);
    TJsonReader reader(source);
    // SkipValue starts at the root here and hits the same limit.
    EXPECT_THROW(reader.SkipValue(), TJsonReader::ETooManyDepthLevels);
}

TEST(JsonReader, ConversionsFromEveryAcceptedState) {
    using TRead = std::string (*)(TJsonReader&);
    const TRead readInteger = [](TJsonReader& r) { return std::to_string(r.ReadInteger()); };
    const TRead readInt64 = [](TJsonReader& r) { return std::to_string(r.ReadInt64()); };
    const TRead readDouble = [](TJsonReader& r) {
        char text[32];
        // %.17g prints enough digits to tell any two doubles apart, so the expected text shows the
        // exact value read.
        std::snprintf(text, sizeof text, "%.17g", r.ReadDouble());
        return std::string(text);
    };
    const TRead readString = [](TJsonReader& r) { return r.ReadString(); };
    const TRead readBoolean = [](TJsonReader& r) { return std::string(r.ReadBoolean() ? "true" : "false"); };
    const TRead readBeginObject = [](TJsonReader& r) {
        r.ReadBeginObject();
        return std::string("{");
    };
    const TRead readName = [](TJsonReader& r) {
        r.ReadBeginObject();
        return r.ReadName();
    };
    const TRead readNull = [](TJsonReader& r) {
        r.ReadNull();
        return std::string("null");
    };
    const std::string state = "!EInvalidStateException: Invalid Json parser state. ";
    // The state message names the token kind the method needed and the one it found. Quoted
    // numbers, 1.0 and 1e2 convert to integers, but 1.5 does not. 2147483648 is refused by
    // ReadInteger, and -9223372036854775809 clamps to the minimum in ReadInt64 instead of failing.
    const struct {
        std::string input;
        TRead read;
        std::string result;
    } cases[] = {
        {"  -2147483648", readInteger, "-2147483648"},
        {"2147483647", readInteger, "2147483647"},
        {"2147483648", readInteger, state + "Expected: Int64. Actual: Int64"},
        {"\"2147483648\"", readInteger, state + "Expected: Int64. Actual: Buffered"},
        {"9223372036854775807", readInt64, "9223372036854775807"},
        {"9223372036854775808", readInt64, state + "Expected: Int64. Actual: Buffered"},
        {"-9223372036854775809", readInt64, "-9223372036854775808"},
        {"9223372036854775808", readDouble, "9.2233720368547758e+18"},
        {"1.0", readInt64, "1"},
        {"1e2", readInteger, "100"},
        {"1.5", readInt64, state + "Expected: Int64. Actual: Buffered"},
        {"\"42\"", readInteger, "42"},
        {"\"-7.0\"", readInt64, "-7"},
        {"\"abc\"", readInt64, "!EConvertError: 'abc' is not a valid floating point value"},
        {"\"\"", readInteger, "!EConvertError: '' is not a valid floating point value"},
        {"true", readInteger, state + "Expected: Int64. Actual: True"},
        {"12", readDouble, "12"},
        {"-0.25", readDouble, "-0.25"},
        {"\"1.5\"", readDouble, "1.5"},
        {"\"nan\"", readDouble, "!EConvertError: 'nan' is not a valid floating point value"},
        {"1e400", readDouble, "!EConvertError: '1e400' is not a valid floating point value"},
        {"null", readDouble, state + "Expected: Number. Actual: Null"},
        {"-12", readString, "-12"},
        {"1.50E+01", readString, "1.50E+01"},
        {"[1]", readString, state + "Expected: DoubleQuoted. Actual: BeginArray"},
        {"FALSE", readBoolean, "false"},
        {"null", readBoolean, state + "Expected: True. Actual: Null"},
        {"", readBeginObject, state + "Expected: BeginObject. Actual: EOF"},
        {"{}", readName, state + "Expected: DoubleQuotedName. Actual: EndObject"},
        {"{\"a\":1}", readName, "a"},
        {"\"x\"", readNull, state + "Expected: Null. Actual: DoubleQuoted"},
    };
    for (const auto& c : cases) {
        std::string result;
        try {
            TMemorySource source(c.input);
            TJsonReader reader(source);
            result = c.read(reader);
        } catch (const Base::Exception& e) {
            result = "!" + e.ClassName() + ": " + e.Message();
        }
        EXPECT_EQ(result, c.result) << "input: " << c.input;
    }
}

// The Is* and Peek queries look at the next token without moving; only the Read calls advance.
TEST(JsonReader, PeekQueriesDoNotConsume) {
    TMemorySource source(R"({"a":null,"b":1.5,"c":7})");
    TJsonReader reader(source);
    reader.ReadBeginObject();
    EXPECT_EQ(reader.Peek(), TJsonToken::Name);
    EXPECT_EQ(reader.ReadName(), "a");
    EXPECT_TRUE(reader.IsNull());
    reader.ReadNull();
    reader.ReadName();
    EXPECT_TRUE(reader.IsFloat());
    EXPECT_FALSE(reader.IsInt64());
    EXPECT_DOUBLE_EQ(reader.ReadDouble(), 1.5);
    reader.ReadName();
    EXPECT_TRUE(reader.IsInt64());
    EXPECT_EQ(reader.ReadInt64(), 7);
    EXPECT_FALSE(reader.HasNext());
    reader.ReadEndObject();
    EXPECT_TRUE(reader.HasNext());  // at the end of input there is "something": EOF
    EXPECT_TRUE(reader.Eof());
}

TEST(JsonReader, SkipValueConsumesWholeValues) {
    // The skipped array holds an escaped quote and brackets inside a string, which must not end
    // the skip.
    TMemorySource source(R"({"skip":[1,{"a":"b\"]}"},[],"\u0041"],"flag":true,"keep":2})");
    TJsonReader reader(source);
    reader.ReadBeginObject();
    EXPECT_EQ(reader.ReadName(), "skip");
    // SkipValue passes over either one whole value or one name; at a closing bracket or at end of
    // input it does nothing.
    reader.SkipValue();
    reader.SkipValue();  // the name "flag"
    reader.SkipValue();  // its value
    EXPECT_EQ(reader.ReadName(), "keep");
    reader.SkipValue();
    reader.SkipValue();  // at the closing bracket: nothing to skip
    reader.ReadEndObject();
    reader.SkipValue();  // at the end of input: nothing either
    EXPECT_TRUE(reader.Eof());
}

TEST(JsonReader, TrailingContentIsOnlySeenWhenPeekedAgain) {
    TMemorySource source("1 2");
    TJsonReader reader(source);
    EXPECT_EQ(reader.ReadInteger(), 1);
    // The reader does not look past a finished root until asked, so the extra 2 raises on the next
    // Peek and not in ReadInteger.
    EXPECT_THROW(reader.Peek(), TJsonReader::EMultipleRootNotAllowed);
}
