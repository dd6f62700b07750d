/*
 * Checks how log lines are formatted and that they reach live captures and the log file. Tests
 * send lines through ENGINE_LOG and read them back from FLogCapture or from disk. The log file and
 * the stderr switch outlive a test, so tests that change them reset them before ending.
 */
#include "Engine/Core/Log.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

namespace {
using namespace Engine;

constexpr FLogCategory LogTest{"LogTest"};

// A file that cannot be opened gives an empty list, which then fails the caller's comparison.
std::vector<std::string> FileLines(const std::filesystem::path& File)
{
    std::ifstream In(File);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);) {
        Lines.push_back(Line);
    }
    return Lines;
}

TEST(Log, LineFormatByVerbosity)
{
    // Log is the plain level and adds no word; the others put their name between category and
    // message.
    const std::pair<ELogVerbosity, const char*> Cases[] = {
        {ELogVerbosity::Log, "LogTest: disk full"},
        {ELogVerbosity::Display, "LogTest: Display: disk full"},
        {ELogVerbosity::Warning, "LogTest: Warning: disk full"},
        {ELogVerbosity::Error, "LogTest: Error: disk full"},
    };
    for (const auto& [Verbosity, Expected] : Cases) {
        EXPECT_EQ(FormatLogLine(LogTest, Verbosity, "disk full"), Expected);
    }
}

TEST(Log, CaptureCollectsWhileItLives)
{
    ENGINE_LOG(LogTest, Log, "before");
    std::vector<std::string> Outer;
    {
        FLogCapture Capture;
        // The argument itself holds a percent sign. It would be misread if the finished text were
        // used as a format string again.
        ENGINE_LOG(LogTest, Warning, "value %d of %s", 3, "100%");
        {
            // Captures nest: the next line reaches both, while Inner never sees the earlier
            // warning.
            FLogCapture Inner;
            ENGINE_LOG(LogTemp, Log, "inner");
            EXPECT_EQ(Inner.Lines(), std::vector<std::string>{"LogTemp: inner"});
        }
        EXPECT_EQ(Capture.Lines(), (std::vector<std::string>{"LogTest: Warning: value 3 of 100%", "LogTemp: inner"}));
        EXPECT_TRUE(Capture.Contains("value 3"));
        EXPECT_FALSE(Capture.Contains("before"));
        // Count matches part of a line, so "LogT" finds both LogTest and LogTemp.
        EXPECT_EQ(Capture.Count("LogT"), 2u);
        Capture.Clear();
        EXPECT_TRUE(Capture.Lines().empty());
    }
}

TEST(Log, FileGetsEveryLineAppended)
{
    const std::filesystem::path File = QivTest::MakeTempDir("log") / "sub" / "Program.log";
    SetLogFile(File);
    ENGINE_LOG(LogTest, Display, "first");
    // An empty path detaches the file. Setting the same path again must append, or "first" would
    // be lost.
    SetLogFile({});
    ENGINE_LOG(LogTest, Display, "not in the file");
    SetLogFile(File);
    ENGINE_LOG(LogTest, Error, "second");
    SetLogFile({});
    EXPECT_EQ(FileLines(File), (std::vector<std::string>{"LogTest: Display: first", "LogTest: Error: second"}));
}

TEST(Log, LinesFromManyThreadsStayWhole)
{
    FLogCapture Capture;
    SetLogToStderr(false);
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T) {
        Threads.emplace_back([T] {
            for (int I = 0; I < 200; ++I) {
                ENGINE_LOG(LogTest, Log, "thread %d line %d", T, I);
            }
        });
    }
    for (std::thread& Thread : Threads) {
        // Joining first ensures that no line is still on its way when Lines is read.
        Thread.join();
    }
    SetLogToStderr(true);
    const std::vector<std::string> Lines = Capture.Lines();
    EXPECT_EQ(Lines.size(), 800u);
    // Every thread and line number pair gives a unique text, so a repeated line would make the set
    // smaller than 800.
    EXPECT_EQ(std::set<std::string>(Lines.begin(), Lines.end()).size(), 800u);
}

} // namespace
