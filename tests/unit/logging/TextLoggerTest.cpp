// The text logger: what a line holds and how markup in it is treated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Base.Rtti.Builder.h"
#include "OstrelLoggingCore.h"
#include "OstrelLoggingUtils.h"

using namespace Ostrel;

namespace {

// Collects each finished line in the caller's vector, so tests compare exactly the text an output
// receives.
class TCollectingHandler : public TOstrelLoggerBaseOutputHandler {
public:
    explicit TCollectingHandler(std::vector<std::string>& lines) : FLines(lines) {}

protected:
    void DoOutput(std::string_view line) override { FLines.emplace_back(line); }

private:
    std::vector<std::string>& FLines;
};

class TextLoggerTest : public testing::Test {
protected:
    // The collecting handler is added next to whatever handlers the logger already has.
    TextLoggerTest() { Logger.RegisterOutputHandler(std::make_unique<TCollectingHandler>(Lines)); }

    TOstrelCustomLogger Logger;
    std::vector<std::string> Lines;
};

TEST_F(TextLoggerTest, LineHasTimeStampLevelValueAndType) {
    Logger.Error(std::string("GET /replicate/TRX_DEP 403 - 0.52 ms"));
    ASSERT_EQ(Lines.size(), 1u);
    // With the default outputs, a line holds the time stamp with milliseconds, the level, the
    // value and the type, each in brackets.
    const std::regex layout(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[Error\]\[Value: GET /replicate/TRX_DEP 403 - 0\.52 ms\]\[Type: string\])");
    EXPECT_TRUE(std::regex_match(Lines[0], layout)) << Lines[0];
}

TEST_F(TextLoggerTest, PartsFollowTheSettings) {
    Logger.SetOutputs({TOstrelLoggerOutput::loLogLevel, TOstrelLoggerOutput::loName, TOstrelLoggerOutput::loValue,
                       TOstrelLoggerOutput::loType});
    Logger.Log(TOstrelLoggerLogLevel::Warning, int32_t{42}, "count");
    // An empty string drops the Value part but keeps the Type part.
    Logger.Info(std::string());
    Logger.SetIndent(1);
    // Indent level 1 prefixes the line with three spaces.
    Logger.Debug(true);
    EXPECT_EQ(Lines, (std::vector<std::string>{"[Warning][Name: count][Value: 42][Type: Integer]",
                                               "[Info][Type: string]", "   [Debug][Value: True][Type: Boolean]"}));

    Lines.clear();
    Logger.SetIndent(0);
    Logger.SetOutputs(
        {TOstrelLoggerOutput::loProcessID, TOstrelLoggerOutput::loThreadID, TOstrelLoggerOutput::loMemoryUsage});
    Logger.Error(std::string("x"));
    ASSERT_EQ(Lines.size(), 1u);
    // Process and thread ids are bare numbers, and memory usage has two decimals and a K, M or G
    // unit.
    EXPECT_TRUE(std::regex_match(Lines[0], std::regex(R"(\[\d+\]\[\d+\]\[Memory usage: \d+\.\d\d [KMG]B\])")))
        << Lines[0];

    Lines.clear();
    Logger.SetOutputs({TOstrelLoggerOutput::loTimeStamp, TOstrelLoggerOutput::loValue});
    TOstrelLoggerOutputFormats formats;
    // In "({%dt'%Y'}) " the quoted part formats the time, giving four digits in parentheses and a
    // space. "{%s}" writes the bare value with no label or brackets.
    formats.TimeStamp = "({%dt'%Y'}) ";
    formats.Value = "{%s}";
    Logger.SetOutputFormats(formats);
    Logger.Error(std::string("x"));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(Lines[0], std::regex(R"(\(\d{4}\) x)"))) << "a quoted pattern formats the time stamp";
}

TEST_F(TextLoggerTest, FiltersAndInactiveLoggerWriteNothing) {
    // Only Error passes this filter, so Trace is dropped. Reopening all levels then does not help,
    // because the logger is inactive.
    Logger.SetLogLevelFilters({TOstrelLoggerLogLevel::Error});
    Logger.Trace(std::string("dropped"));
    Logger.SetLogLevelFilters(TOstrelLoggerLogLevels::All());
    Logger.SetActive(false);
    Logger.Error(std::string("dropped"));
    EXPECT_TRUE(Lines.empty());
}

TEST(TagStripping, RemovesMarkupAndKeepsComparisons) {
    struct TCase {
        std::string In, Out;
    };
    // Break tags in any letter case become CR LF, a '<' followed by a space stays, and "<a<b>" is
    // removed as one tag.
    const TCase cases[] = {
        {"plain text", "plain text"},
        {"a <b>bold</b> word", "a bold word"},
        {"one<BR>two<br/>three<hR>four", "one\r\ntwo\r\nthree\r\nfour"},
        {"price < 5 and > 2", "price < 5 and > 2"},
        {"a < b <i>c</i>", "a < b c"},  // a comparison before a tag survives too
        {"x<y", "x<y"},                 // no closing sign: not a tag
        {"<a<b>c", "c"},
        {"GET /x?q=<script>alert(1)</script> 200", "GET /x?q=alert(1) 200"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(StripTags(c.In), c.Out) << c.In;
    }
}

TEST_F(TextLoggerTest, ClientTextCannotStartALineOfItsOwn) {
    Logger.SetOutputs({TOstrelLoggerOutput::loValue});
    Logger.Error(std::string("GET /x<BR>[2024-01-01 00:00:00.000][Error][Value: forged] 200"));
    ASSERT_EQ(Lines.size(), 1u);
    // The break becomes CR LF followed by a tab, so the forged text sits indented inside the one
    // line instead of opening a new one.
    EXPECT_EQ(Lines[0], "[Value: GET /x\r\n\t[2024-01-01 00:00:00.000][Error][Value: forged] 200]");
}

TEST(ConsoleOutput, StandardErrorOnlyWhenAsked) {
    // A new logger is built after each change to the variable. Console lines end in a bare LF, not
    // CR LF.
    for (const bool asked : {true, false}) {
        if (asked) {
            setenv("QUELLMARK_LOG_STDERR", "1", 1);
        } else {
            unsetenv("QUELLMARK_LOG_STDERR");
        }
        TOstrelCustomLogger logger;  // starts with the console handler alone
        logger.SetOutputs({TOstrelLoggerOutput::loValue});
        testing::internal::CaptureStderr();
        logger.Error(std::string("to the journal"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), asked ? "[Value: to the journal]\n" : "");
    }
}

class TOtherObject : public Base::TObject {};

TEST(OutputHandlerClass, CreatedByRegisteredConstructor) {
    TOstrelCustomLogger logger;
    // TOtherObject is registered with a constructor that takes no arguments.
    const auto& cls = Base::TRttiRegistry::Instance().Register(
        Base::TClassBuilder<TOtherObject>("TestUnit", "TOtherObject").Constructor<>().Build());
    // With no arguments the object is built but is not an output handler, hence the cast error.
    // Two arguments match no constructor at all.
    EXPECT_THROW(logger.RegisterOutputHandlerClass(cls, {}), Base::EInvalidCast) << "not a handler";
    EXPECT_THROW(logger.RegisterOutputHandlerClass(cls, {"one", "two"}), Base::EInvocationError)
        << "no constructor takes two parameters";
}

}  // namespace
