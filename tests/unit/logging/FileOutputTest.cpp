// The log file: whole lines, rotation by rename or delete, and a file that cannot be written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OstrelLoggingTextOutputHandler.h"
#include "support/TextFiles.h"

using namespace Ostrel;
namespace fs = std::filesystem;
using TestSupport::CrLfLines;
using TestSupport::ReadAll;

namespace {

class FileOutputTest : public testing::Test {
protected:
    // Each process gets its own directory under the temp path, which the destructor removes with
    // everything in it. With only the value output selected, a logged "x" is written as "[Value:
    // x]".
    FileOutputTest() : Directory(fs::temp_directory_path() / ("qm-log-" + std::to_string(getpid()))) {
        fs::create_directories(Directory);
        Logger.SetOutputs({TOstrelLoggerOutput::loValue});
    }
    ~FileOutputTest() override { fs::remove_all(Directory); }

    TOstrelLoggerTextOutputHandler& Open(const fs::path& file) {
        // The handler gets the path as its single argument and stays registered for the logger's
        // lifetime.
        return Logger.RegisterOutputHandlerClass<TOstrelLoggerTextOutputHandler>({file.string()});
    }

    fs::path Directory;
    // LogFile is declared after Directory, so Directory is already set when this initializer runs.
    fs::path LogFile = Directory / "Rest.log";
    TOstrelCustomLogger Logger;
};

TEST_F(FileOutputTest, AppendsOneCrLfLinePerEntry) {
    // Text already in the file is kept, and each entry is appended with CR LF.
    std::ofstream(LogFile) << "kept\r\n";
    Open(LogFile);
    Logger.Error(std::string("first"));
    Logger.Error(std::string("second"));
    EXPECT_EQ(ReadAll(LogFile), "kept\r\n[Value: first]\r\n[Value: second]\r\n");
}

TEST_F(FileOutputTest, NextLineAfterRenameOrDeleteGoesToANewFile) {
    Open(LogFile);
    Logger.Error(std::string("one"));
    fs::rename(LogFile, Directory / "Rest.log.1");
    // "two" goes to a new Rest.log, which the remove below then deletes, so it appears in neither
    // checked file.
    Logger.Error(std::string("two"));
    fs::remove(LogFile);
    Logger.Error(std::string("three"));
    EXPECT_EQ(ReadAll(Directory / "Rest.log.1"), "[Value: one]\r\n");
    EXPECT_EQ(ReadAll(LogFile), "[Value: three]\r\n");
}

TEST_F(FileOutputTest, RelativeNameFollowsTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    fs::create_directories(Directory / "a");
    fs::create_directories(Directory / "b");
    // The relative name is resolved at each write, so one handler writes into a and then into b.
    // The old directory is restored before the checks.
    Open("Rest.log");
    fs::current_path(Directory / "a");
    Logger.Error(std::string("in a"));
    fs::current_path(Directory / "b");
    Logger.Error(std::string("in b"));
    fs::current_path(before);
    EXPECT_EQ(ReadAll(Directory / "a" / "Rest.log"), "[Value: in a]\r\n");
    EXPECT_EQ(ReadAll(Directory / "b" / "Rest.log"), "[Value: in b]\r\n");
}

// Eight threads log while the file is rotated under them: every line arrives once and whole.
TEST_F(FileOutputTest, LinesStayWholeUnderThreadsAndRotation) {
    Open(LogFile);
    constexpr int kThreads = 8, kLines = 400;
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // Each line ends in 300 copies of its thread's letter, so a torn or interleaved
                // line fails the exact comparison below.
                Logger.Error(std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(300, char('a' + t)));
            }
            ++finished;
        });
    }
    // Rotation repeats about every half millisecond until all writers finish, to Rest.log.1,
    // Rest.log.2 and so on. A failed rename, as when no new file exists yet, is ignored.
    for (int r = 1; finished < kThreads; ++r) {
        std::error_code ignored;
        fs::rename(LogFile, Directory / ("Rest.log." + std::to_string(r)), ignored);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (auto& writer : writers) writer.join();

    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines));
    int total = 0;
    // Every file in the directory is checked: the current Rest.log and each rotated one.
    for (const auto& file : fs::directory_iterator(Directory)) {
        const std::string text = ReadAll(file.path());
        ASSERT_TRUE(text.empty() || text.ends_with("\r\n")) << file.path();
        for (const std::string& line : CrLfLines(text)) {
            int t = -1, i = -1;
            char tail[400] = {};
            // The pattern must fill all three fields, and the line is then rebuilt from t and i
            // and compared whole.
            ASSERT_EQ(std::sscanf(line.c_str(), "[Value: %d:%d:%399[a-z]]", &t, &i, tail), 3) << line;
            ASSERT_EQ(line, "[Value: " + std::to_string(t) + ":" + std::to_string(i) + ":" +
                                std::string(300, char('a' + t)) + "]");
            EXPECT_FALSE(seen[t][i]) << "line written twice: " << line;
            seen[t][i] = true;
            ++total;
        }
    }
    // Since no line is seen twice, 8 × 400 = 3200 lines means none was lost.
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(FileOutputTest, UnwritableFileLosesLinesAndRecovers) {
    // Opening fails because the path names a directory.
    fs::create_directories(LogFile);  // a directory where the file should be
    const TOstrelLoggerTextOutputHandler& output = Open(LogFile);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Logger.Error(std::string("lost")));
    EXPECT_NO_THROW(Logger.Error(std::string("lost")));
    // Both failed lines are counted, and after recovery the count stays at 2 rather than being
    // reset.
    EXPECT_EQ(output.LostLines(), 2u);
    fs::remove(LogFile);
    Logger.Error(std::string("back"));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(LogFile), "[Value: back]\r\n");
    EXPECT_EQ(output.LostLines(), 2u);
    // The second failure adds no message, so there is exactly one report when writing breaks and
    // one, with the loss count, when it works again.
    EXPECT_EQ(report, "log output: Cannot open file \"" + LogFile.string() +
                          "\". Is a directory; lines are lost until it can be written.\n"
                          "log output: writing \"" +
                          LogFile.string() + "\" again; 2 lines were lost.\n")
        << "told once when it breaks and once when it works again";
}

TEST_F(FileOutputTest, FullDiskLosesTheLine) {
    // Writes to /dev/full fail with no space left, so the line is lost and counted.
    const TOstrelLoggerTextOutputHandler& output = Open("/dev/full");
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Logger.Error(std::string("lost")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "log output: Cannot write file \"/dev/full\". No space left on device; lines are lost until it can be "
              "written.\n");
    EXPECT_EQ(output.LostLines(), 1u);
}

}  // namespace
