#include "engine/base/OvLog.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tempPath(const char* name)
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(getpid()) + ".txt";
}

// Hands tag and format to the line builder as a caller's wrapper would.
void writeThrough(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OvLogWrite(tag, OvLogLevelInfo, format, args);
    va_end(args);
}

// Time decoration "hh:mm:ss.mmm ".
const char* timePattern = "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} ";
} // namespace

TEST(OvLog, DefaultDecorWritesTimeTagMessageAndNewline)
{
    LogCapture capture(OvLogLevelInfo, 0x0e);
    OvLogInfo("RestFx", "SetBypassDelay: delay %.0f interp %d", 480.0, 0);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        capture.lines()[0],
        std::regex(std::string("^") + timePattern + "RestFx SetBypassDelay: delay 480 interp 0\n$")))
        << capture.lines()[0];
    EXPECT_EQ(capture.levels()[0], OvLogLevelInfo);
}

TEST(OvLog, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    // Hosts set the user's locale; a log line must read the same whatever it is.
    GlobalLocaleGuard locale(kDecimalCommaLocale);
    if (!locale.Active())
        GTEST_SKIP() << MissingLocaleMessage(kDecimalCommaLocale);
    LogCapture capture(OvLogLevelInfo, OvLogDecorTag | OvLogDecorNewline);
    OvLogInfo("OvfxC", "overrun %.2f ms", 1.25);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "OvfxC overrun 1.25 ms\n");
}

TEST(OvLog, EntryPointsCarryTheirLevels)
{
    LogCapture capture;
    OvLogAlways("T", "a");
    OvLogCritical("T", "b");
    OvLogError("T", "c");
    OvLogInfo("T", "d");
    OvLogDebug("T", "e");
    OvLogDetailed("T", "f");
    EXPECT_EQ(capture.levels(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(OvLog, DecorationsAppearInTheirOrder)
{
    struct Case
    {
        int decor;
        const char* format;
        const char* expected; // regex of the whole line for tag "Tg" and the given format
    };
    const Case cases[] = {
        {0x00, "plain", "^plain$"},
        {0x08, "plain", "^plain\n$"},
        {0x08, "ends\n", "^ends\n$"}, // no second newline
        {0x08, "", "^\n$"},           // empty format: only the newline
        {0x04, "m", "^Tg m$"},
        {0x10 | 0x20 | 0x04, "m", "^\n Tg m$"},
        {0x01, "m", "^[01][0-9]-[0-3][0-9]-[0-9]{4} m$"},
        {0x40 | 0x04, "m", "^[0-9a-f]{8} Tg m$"},
        {0x100 | 0x08, "a\r\nb\r", "^a\nb\n$"}, // carriage returns stripped, format ends in CR
    };
    for (const Case& c : cases)
    {
        LogCapture capture(OvLogLevelDetailed, c.decor);
        OvLogInfo("Tg", c.format, 0);
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(std::regex_match(capture.lines()[0], std::regex(c.expected)))
            << "decor " << c.decor << " line [" << capture.lines()[0] << "]";
    }
}

TEST(OvLog, ThreadIdDecorationIsTheWritersId)
{
    LogCapture capture(OvLogLevelDetailed, 0x40);
    OvLogInfo("T", "x");
    char expected[32];
    snprintf(expected, sizeof expected, "%08x x", static_cast<unsigned>(gettid()));
    EXPECT_EQ(capture.lines().at(0), expected);
}

TEST(OvLog, ThreadMarkFlagsEveryChangeOfWriter)
{
    LogCapture capture(OvLogLevelDetailed, 0x80 | 0x04);
    OvLogInfo("T", "a");
    OvLogInfo("T", "b");
    std::thread([] { OvLogInfo("T", "c"); }).join();
    OvLogInfo("T", "d");
    OvLogInfo("T", "e");
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    // Line "a" depends on whoever wrote before this test; the rest follow the writers.
    EXPECT_EQ(lines[1], " T b");
    EXPECT_EQ(lines[2], "!T c");
    EXPECT_EQ(lines[3], "!T d");
    EXPECT_EQ(lines[4], " T e");
}

TEST(OvLog, OtherThreadsParkTheirLinesForTheWriterThread)
{
    // With a writer thread named, a line logged elsewhere reaches the sink only when the writer
    // writes: before its own next line, in the order the lines were logged, decorated as if written
    // at once (thread id of the logging thread, the mark where the thread changes).
    LogCapture capture(OvLogLevelDetailed, 0x40 | 0x80 | 0x04);
    OvLogSetWriterThread();
    OvLogInfo("T", "a");
    int workerId = 0;
    std::thread(
        [&]
        {
            workerId = static_cast<int>(gettid());
            OvLogInfo("W", "b %d", 1);
            OvLogDetailed("W", "c %.1f", 2.5);
        })
        .join();
    EXPECT_EQ(capture.lines().size(), 1u); // the worker's lines wait
    OvLogError("T", "d");
    OvLogClearWriterThread();
    char main[16], worker[16];
    snprintf(main, sizeof main, "%08x ", static_cast<unsigned>(gettid()));
    snprintf(worker, sizeof worker, "%08x ", static_cast<unsigned>(workerId));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], std::string(worker) + "!W b 1");
    EXPECT_EQ(lines[2], std::string(worker) + " W c 2.5");
    EXPECT_EQ(lines[3], std::string(main) + "!T d");
    EXPECT_EQ(capture.levels(),
              (std::vector<int>{OvLogLevelInfo, OvLogLevelInfo, OvLogLevelDetailed, OvLogLevelError}));
}

TEST(OvLog, ParkedLinesBeyondTheRingAreCountedAsDropped)
{
    // The ring holds 128 lines between two writes of the writer thread; the surplus is dropped and
    // one line says how many.
    LogCapture capture(OvLogLevelDetailed, 0x04);
    OvLogSetWriterThread();
    std::thread(
        []
        {
            for (int i = 0; i < 128 + 5; ++i)
                OvLogInfo("W", "line %d", i);
        })
        .join();
    OvLogFlushParked();
    OvLogClearWriterThread();
    const std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[0], "W line 0");
    EXPECT_EQ(lines[127], "W line 127");
    EXPECT_EQ(lines[128], "OvLog 5 log lines dropped: too many lines from other threads at once");
}

TEST(OvLog, MessageTooLargeForTheRoomIsReplaced)
{
    // Tag "T" plus its blank leaves 1022 of the 1024 characters; a message fits while its
    // length stays below that room, and the newline of bit 0x08 then still fits.
    struct Case
    {
        size_t messageLength;
        bool fits;
    };
    const Case cases[] = {{1020, true}, {1021, true}, {1022, false}, {5000, false}};
    for (const Case& c : cases)
    {
        LogCapture capture(OvLogLevelDetailed, 0x04 | 0x08);
        const std::string message(c.messageLength, 'x');
        OvLogInfo("T", "%s", message.c_str());
        const std::string line = capture.lines().at(0);
        if (c.fits)
        {
            EXPECT_EQ(line, "T " + message + "\n");
            EXPECT_LE(line.size(), static_cast<size_t>(OvLogMaxLine));
        }
        else
        {
            EXPECT_EQ(line, "T *log message too large*\n") << c.messageLength;
        }
    }
}

TEST(OvLog, DecorationsFillingTheLineAreCutAndDropTheMessage)
{
    LogCapture capture(OvLogLevelDetailed, 0x04 | 0x08);
    const std::string longTag(1100, 't');
    OvLogInfo(longTag.c_str(), "message");
    // The tag is cut at 1024 characters; neither the blank, the message nor the
    // replacement text has room left.
    EXPECT_EQ(capture.lines().at(0), longTag.substr(0, OvLogMaxLine));
}

TEST(OvLog, NullTagAndFormatAreEmpty)
{
    LogCapture capture(OvLogLevelDetailed, 0x04 | 0x08);
    writeThrough(nullptr, nullptr);
    EXPECT_EQ(capture.lines().at(0), " \n");
}

TEST(OvLog, LevelsAreClampedWhenSet)
{
    struct Case
    {
        int set;
        int expected;
    };
    const Case cases[] = {{9, 5}, {-3, 0}, {3, 3}, {0, 0}, {5, 5}};
    const int savedLevel = OvLogGetLevel();
    const int savedFlush = OvLogGetFlushLevel();
    for (const Case& c : cases)
    {
        OvLogSetLevel(c.set);
        EXPECT_EQ(OvLogGetLevel(), c.expected);
        OvLogSetFlushLevel(c.set);
        EXPECT_EQ(OvLogGetFlushLevel(), c.expected);
    }
    OvLogSetDecor(0x1234);
    EXPECT_EQ(OvLogGetDecor(), 0x1234); // stored unchanged
    OvLogSetDecor(0x0e);
    OvLogSetLevel(savedLevel);
    OvLogSetFlushLevel(savedFlush);
}

TEST(OvLog, ClosedLogDropsLines)
{
    {
        LogCapture capture;
        OvLogCloseFile();
        OvLogError("T", "dropped");
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(OvLog, BannerGoesToTheFileWithItsOwnDecoration)
{
    const std::string path = tempPath("tarvex-log-banner");
    remove(path.c_str());
    const int savedLevel = OvLogGetLevel();
    OvLogSetLevel(3);
    OvLogSetDecor(0x0e);
    ASSERT_TRUE(OvLogOpenFile(path.c_str()));
    OvLogUseFileSink();
    OvLogBanner();
    EXPECT_EQ(OvLogGetDecor(), 0x0e); // restored after the banner
    OvLogInfo("RestFx", "after");
    OvLogCloseFile();
    OvLogSetLevel(savedLevel);

    const std::string text = readFile(path);
    const std::regex expected(std::string("^\n[01][0-9]-[0-3][0-9]-[0-9]{4} ") + timePattern +
                              "OvLog ============================== Log started at level 3\n" + timePattern +
                              "RestFx after\n$");
    EXPECT_TRUE(std::regex_match(text, expected)) << "[" << text << "]";
    remove(path.c_str());
}

TEST(OvLog, LinesAtOrBelowTheFlushLevelReachTheFileAtOnce)
{
    const std::string path = tempPath("tarvex-log-flush");
    remove(path.c_str());
    const int savedFlush = OvLogGetFlushLevel();
    OvLogSetFlushLevel(OvLogLevelError);
    OvLogSetDecor(0x08);
    ASSERT_TRUE(OvLogOpenFile(path.c_str()));
    OvLogUseFileSink();

    OvLogInfo("T", "buffered");
    EXPECT_EQ(readFile(path), ""); // level 3 > flush level 2: still in the stream's buffer
    OvLogError("T", "forced");
    EXPECT_EQ(readFile(path), "buffered\nforced\n");

    OvLogCloseFile();
    OvLogSetDecor(0x0e);
    OvLogSetFlushLevel(savedFlush);
    OvLogInfo("T", "closed"); // no sink any more
    EXPECT_EQ(readFile(path), "buffered\nforced\n");
    remove(path.c_str());
}

TEST(OvLog, OpeningAnUnwritablePathFailsAndKeepsTheLogClosed)
{
    EXPECT_FALSE(OvLogOpenFile("/nonexistent-dir/for/sure/log.txt"));
    EXPECT_FALSE(OvLogOpenFile(nullptr));
    OvLogUseFileSink(); // no file: no sink
    LogCapture capture;
    OvLogCloseFile();
    OvLogInfo("T", "x");
    EXPECT_TRUE(capture.lines().empty());
}

TEST(OvLog, ReopeningMovesTheFileSinkToTheNewFile)
{
    const std::string first = tempPath("tarvex-log-first");
    const std::string second = tempPath("tarvex-log-second");
    remove(first.c_str());
    remove(second.c_str());
    OvLogSetDecor(0x08);
    ASSERT_TRUE(OvLogOpenFile(first.c_str()));
    OvLogUseFileSink();
    OvLogInfo("T", "one");
    ASSERT_TRUE(OvLogOpenFile(second.c_str())); // closes the first (ASan sees any later write to it)
    OvLogInfo("T", "two");
    OvLogCloseFile();
    OvLogSetDecor(0x0e);
    EXPECT_EQ(readFile(first), "one\n");
    EXPECT_EQ(readFile(second), "two\n");
    remove(first.c_str());
    remove(second.c_str());
}

TEST(OvLog, CloseLeavesStandardOutputOpen)
{
    OvLogSetFile(stdout);
    OvLogUseFileSink();
    closeLog();
    EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
    EXPECT_GE(fputs("", stdout), 0);
}

TEST(OvLog, StripCRRemovesEveryCarriageReturn)
{
    char text[] = "\ra\r\nb\r\r";
    OvLogStripCR(text);
    EXPECT_STREQ(text, "a\nb");
    OvLogStripCR(nullptr); // does nothing
}

TEST(OvLog, CopyStringAlwaysTerminates)
{
    struct Case
    {
        const char* source;
        int size;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
        {"hello", 1, ""},       {nullptr, 4, ""},
    };
    for (const Case& c : cases)
    {
        char destination[16];
        memset(destination, 'z', sizeof destination);
        OvLogCopyString(destination, c.source, c.size);
        EXPECT_STREQ(destination, c.expected);
        EXPECT_EQ(destination[c.size - 1], '\0');
    }
    char untouched[2] = {'q', 'q'};
    OvLogCopyString(untouched, "x", 0);
    EXPECT_EQ(untouched[0], 'q');
}
