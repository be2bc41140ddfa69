#include "plugin/core/OvLog.h"

#include "engine/fx/CLocale.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Settings and output state are read by every writing thread; the settings are independent
// values (relaxed), the sink pair is published with release so its argument is seen with it.
std::atomic<int> logLevel{OvLogLevelInfo};
std::atomic<int> logDecor{0x0e};
std::atomic<int> logFlushLevel{OvLogLevelError};
std::atomic<int> previousThreadId{0};

std::atomic<OvLogSinkFn> logSink{nullptr};
std::atomic<void*> logSinkArg{nullptr};
std::atomic<FILE*> logFile{nullptr};

int clampLevel(int level)
{
    return level < OvLogLevelNone ? OvLogLevelNone
                                  : (level > OvLogLevelDetailed ? OvLogLevelDetailed : level);
}

int currentThreadId()
{
    return static_cast<int>(gettid());
}

// Appends text at line[pos] as far as the room up to OvLogMaxLine allows; returns the new end.
int appendTruncated(char* line, int pos, const char* text)
{
    while (pos < OvLogMaxLine && *text != '\0')
        line[pos++] = *text++;
    return pos;
}

// Makes file the log's file; a file sink follows it to the new file. With closePrevious, the file it
// replaces is closed (unless it is stdout) instead of leaked.
void replaceFile(FILE* file, bool closePrevious)
{
    const bool fileSinkActive = logSink.load(std::memory_order_acquire) == &OvLogFileSink;
    if (fileSinkActive)
        logSink.store(nullptr, std::memory_order_release);
    FILE* const previous = logFile.exchange(file, std::memory_order_acq_rel);
    if (closePrevious && previous != nullptr && previous != stdout && previous != file)
        fclose(previous);
    if (fileSinkActive && file != nullptr)
        OvLogSetSink(&OvLogFileSink, file);
}

void writeVa(const char* tag, int level, const char* format, ...) OV_LOG_PRINTF(3, 4);
void writeVa(const char* tag, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OvLogWrite(tag, level, format, args);
    va_end(args);
}
} // namespace

void OvLogWrite(const char* tag, int level, const char* format, va_list args)
{
    if (logSink.load(std::memory_order_acquire) == nullptr)
        return;
    if (tag == nullptr)
        tag = "";
    if (format == nullptr)
        format = "";

    const int threadId = currentThreadId();
    const int decor = logDecor.load(std::memory_order_relaxed);
    const int previousId = previousThreadId.exchange(threadId, std::memory_order_relaxed);

    char line[OvLogMaxLine + 1];
    int pos = 0;
    char piece[64];

    if (decor & OvLogDecorLeadingNewline)
        pos = appendTruncated(line, pos, "\n");
    if (decor & OvLogDecorLeadingBlank)
        pos = appendTruncated(line, pos, " ");
    if (decor & (OvLogDecorDate | OvLogDecorTime))
    {
        // One reading of the local clock serves both date and time.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const time_t seconds = now.tv_sec;
        tm local{};
        localtime_r(&seconds, &local);
        if (decor & OvLogDecorDate)
        {
            snprintf(piece, sizeof piece, "%02d-%02d-%04d ", local.tm_mon + 1, local.tm_mday,
                     local.tm_year + 1900);
            pos = appendTruncated(line, pos, piece);
        }
        if (decor & OvLogDecorTime)
        {
            snprintf(piece, sizeof piece, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000));
            pos = appendTruncated(line, pos, piece);
        }
    }
    if (decor & OvLogDecorThreadId)
    {
        snprintf(piece, sizeof piece, "%08x ", static_cast<unsigned>(threadId));
        pos = appendTruncated(line, pos, piece);
    }
    if ((decor & OvLogDecorThreadMark) && pos < OvLogMaxLine)
        line[pos++] = threadId != previousId ? '!' : ' ';
    if (decor & OvLogDecorTag)
    {
        pos = appendTruncated(line, pos, tag);
        if (pos < OvLogMaxLine)
            line[pos++] = ' ';
    }

    const int room = OvLogMaxLine - pos;
    // With room 0 nothing is written and only the length the message needs is reported. Numbers are
    // written in the C locale, so a host's decimal comma never changes a log line.
    const int needed = CLocaleFormatV(line + pos, static_cast<size_t>(room), format, args);
    if (needed < 0 || needed >= room)
    {
        const int tooLargeLength = static_cast<int>(strlen(OvLogTooLargeText));
        if (tooLargeLength <= room)
        {
            memcpy(line + pos, OvLogTooLargeText, static_cast<size_t>(tooLargeLength));
            pos += tooLargeLength;
        }
    }
    else
    {
        pos += needed;
        const size_t formatLength = strlen(format);
        const bool formatEndsInNewline = formatLength > 0 && format[formatLength - 1] == '\n';
        // needed < room, so the newline still lies within the line's 1024 characters.
        if ((decor & OvLogDecorNewline) && !formatEndsInNewline)
            line[pos++] = '\n';
    }
    line[pos] = '\0';
    if (decor & OvLogDecorStripCR)
        OvLogStripCR(line);

    OvLogOutput(level, line);
}

void OvLogOutput(int level, const char* line)
{
    const OvLogSinkFn sink = logSink.load(std::memory_order_acquire);
    if (sink == nullptr || line == nullptr)
        return;
    void* const sinkArg = logSinkArg.load(std::memory_order_relaxed);
    sink(sinkArg, level, line);
    FILE* const file = logFile.load(std::memory_order_acquire);
    if (level <= logFlushLevel.load(std::memory_order_relaxed) && sink == &OvLogFileSink && file != nullptr)
    {
        fflush(file);
        fsync(fileno(file));
    }
}

void OvLogFileSink(void* file, int /*level*/, const char* line)
{
    if (file != nullptr && line != nullptr)
        fputs(line, static_cast<FILE*>(file));
}

#define OV_LOG_ENTRY(name, level)                                                                            \
    void name(const char* tag, const char* format, ...)                                                      \
    {                                                                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        OvLogWrite(tag, level, format, args);                                                                \
        va_end(args);                                                                                        \
    }

OV_LOG_ENTRY(OvLogAlways, OvLogLevelNone)
OV_LOG_ENTRY(OvLogCritical, OvLogLevelCritical)
OV_LOG_ENTRY(OvLogError, OvLogLevelError)
OV_LOG_ENTRY(OvLogInfo, OvLogLevelInfo)
OV_LOG_ENTRY(OvLogDebug, OvLogLevelDebug)
OV_LOG_ENTRY(OvLogDetailed, OvLogLevelDetailed)

#undef OV_LOG_ENTRY

void OvLogBanner()
{
    const int savedDecor = OvLogGetDecor();
    OvLogSetDecor(OvLogBannerDecor);
    writeVa("OvLog", OvLogLevelNone, "============================== Log started at level %d",
            OvLogGetLevel());
    OvLogSetDecor(savedDecor);
}

void OvLogSetLevel(int level)
{
    logLevel.store(clampLevel(level), std::memory_order_relaxed);
}

int OvLogGetLevel()
{
    return logLevel.load(std::memory_order_relaxed);
}

void OvLogSetDecor(int decor)
{
    logDecor.store(decor, std::memory_order_relaxed);
}

int OvLogGetDecor()
{
    return logDecor.load(std::memory_order_relaxed);
}

void OvLogSetFlushLevel(int level)
{
    logFlushLevel.store(clampLevel(level), std::memory_order_relaxed);
}

int OvLogGetFlushLevel()
{
    return logFlushLevel.load(std::memory_order_relaxed);
}

bool OvLogOpenFile(const char* path)
{
    if (path == nullptr)
        return false;
    FILE* const file = fopen(path, "a");
    if (file == nullptr)
        return false;
    replaceFile(file, true);
    return true;
}

void OvLogSetFile(FILE* file)
{
    replaceFile(file, false);
}

void OvLogUseFileSink()
{
    FILE* const file = logFile.load(std::memory_order_acquire);
    if (file == nullptr)
    {
        logSink.store(nullptr, std::memory_order_release);
        return;
    }
    OvLogSetSink(&OvLogFileSink, file);
}

void OvLogSetSink(OvLogSinkFn sink, void* sinkArg)
{
    // Remove the old sink first, so a writer that sees the new sink also sees its argument. A writer
    // that loaded the old sink just before may still read the new argument: switch sinks only while
    // no other thread writes.
    logSink.store(nullptr, std::memory_order_release);
    logSinkArg.store(sinkArg, std::memory_order_relaxed);
    logSink.store(sink, std::memory_order_release);
}

void OvLogCloseFile()
{
    logSink.store(nullptr, std::memory_order_release);
    logSinkArg.store(nullptr, std::memory_order_relaxed);
    FILE* const file = logFile.exchange(nullptr, std::memory_order_acq_rel);
    if (file != nullptr && file != stdout)
        fclose(file);
}

void closeLog()
{
    OvLogCloseFile();
}

void OvLogStripCR(char* text)
{
    if (text == nullptr)
        return;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
    {
        if (*in != '\r')
            *out++ = *in;
    }
    *out = '\0';
}

void OvLogCopyString(char* destination, const char* source, int size)
{
    if (destination == nullptr || size <= 0)
        return;
    if (source == nullptr)
        source = "";
    strncpy(destination, source, static_cast<size_t>(size - 1));
    destination[size - 1] = '\0';
}
