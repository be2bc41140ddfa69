#include "engine/base/OvLog.h"

#include "engine/base/CLocale.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <pthread.h>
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

namespace
{
constexpr int kParkedTagSize = 64;     // a parked line keeps at most 63 characters of its tag
constexpr uint64_t kParkedLines = 128; // lines other threads can park between two drains

// What a line is made of before its decorations are written: taken when the line is logged, and
// turned into text at once, or later by the writer thread for a line that another thread parked.
struct LineParts
{
    timespec time; // CLOCK_REALTIME when logged
    int threadId;  // the logging thread's id (0 when no decoration needs it and it was parked)
    int decor;     // the decoration bits when logged
    int level;
    bool tooLarge;       // the message did not fit into the room the decorations leave
    bool endsInNewline;  // the format ended in a newline
    const char* tagText; // the caller's tag for a line written at once, else tag
    char tag[kParkedTagSize];
    char message[OvLogMaxLine + 1];
};

// Characters the decorations of decor and tag take, as writeDecorations writes them (the date and
// time of any year up to 9999, a 32-bit thread id), at most OvLogMaxLine.
int decorationLength(int decor, const char* tag)
{
    int length = 0;
    if (decor & OvLogDecorLeadingNewline)
        length += 1;
    if (decor & OvLogDecorLeadingBlank)
        length += 1;
    if (decor & OvLogDecorDate)
        length += 11; // "MM-DD-YYYY "
    if (decor & OvLogDecorTime)
        length += 13; // "hh:mm:ss.mmm "
    if (decor & OvLogDecorThreadId)
        length += 9; // "%08x "
    if (decor & OvLogDecorThreadMark)
        length += 1;
    if (decor & OvLogDecorTag)
        length += static_cast<int>(strlen(tag)) + 1;
    return length < OvLogMaxLine ? length : OvLogMaxLine;
}

// Formats the message of parts into its buffer, in the room the decorations leave.
void formatMessage(LineParts& parts, const char* format, va_list args) OV_LOG_PRINTF(2, 0);
void formatMessage(LineParts& parts, const char* format, va_list args)
{
    const int room = OvLogMaxLine - decorationLength(parts.decor, parts.tagText);
    // With room 0 nothing is written and only the length the message needs is reported. Numbers are
    // written in the C locale, so a host's decimal comma never changes a log line.
    char* const message = parts.message;
    const int needed = CLocaleFormatV(message, static_cast<size_t>(room) + 1, format, args);
    parts.tooLarge = needed < 0 || needed >= room;
    if (parts.tooLarge)
        message[0] = '\0';
    const size_t formatLength = strlen(format);
    parts.endsInNewline = formatLength > 0 && format[formatLength - 1] == '\n';
}

// Builds the line of parts (decorations, then the message or the too-large text, then the newline)
// and outputs it. The thread mark compares with the thread of the line output before it.
void writeLine(const LineParts& parts)
{
    const int decor = parts.decor;
    const int previousId = previousThreadId.exchange(parts.threadId, std::memory_order_relaxed);

    char line[OvLogMaxLine + 1];
    int pos = 0;
    char piece[64];

    if (decor & OvLogDecorLeadingNewline)
        pos = appendTruncated(line, pos, "\n");
    if (decor & OvLogDecorLeadingBlank)
        pos = appendTruncated(line, pos, " ");
    if (decor & (OvLogDecorDate | OvLogDecorTime))
    {
        // One reading of the clock serves both date and time.
        const time_t seconds = parts.time.tv_sec;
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
                     static_cast<int>(parts.time.tv_nsec / 1000000));
            pos = appendTruncated(line, pos, piece);
        }
    }
    if (decor & OvLogDecorThreadId)
    {
        snprintf(piece, sizeof piece, "%08x ", static_cast<unsigned>(parts.threadId));
        pos = appendTruncated(line, pos, piece);
    }
    if ((decor & OvLogDecorThreadMark) && pos < OvLogMaxLine)
        line[pos++] = parts.threadId != previousId ? '!' : ' ';
    if (decor & OvLogDecorTag)
    {
        pos = appendTruncated(line, pos, parts.tagText);
        if (pos < OvLogMaxLine)
            line[pos++] = ' ';
    }

    const int room = OvLogMaxLine - pos;
    const int messageLength = static_cast<int>(strlen(parts.message));
    if (parts.tooLarge || messageLength >= room)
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
        memcpy(line + pos, parts.message, static_cast<size_t>(messageLength));
        pos += messageLength;
        // messageLength < room, so the newline still lies within the line's 1024 characters.
        if ((decor & OvLogDecorNewline) && !parts.endsInNewline)
            line[pos++] = '\n';
    }
    line[pos] = '\0';
    if (decor & OvLogDecorStripCR)
        OvLogStripCR(line);

    OvLogOutput(parts.level, line);
}

// Takes the parts of a line logged now on the calling thread.
void takeParts(LineParts& parts, const char* tag, int level, const char* format, va_list args, bool parked)
    OV_LOG_PRINTF(4, 0);
void takeParts(LineParts& parts, const char* tag, int level, const char* format, va_list args, bool parked)
{
    parts.decor = logDecor.load(std::memory_order_relaxed);
    parts.level = level;
    // A parked line asks the kernel for the thread id only when a decoration shows it.
    const bool needsThread = (parts.decor & (OvLogDecorThreadId | OvLogDecorThreadMark)) != 0;
    parts.threadId = !parked || needsThread ? currentThreadId() : 0;
    parts.time = timespec{};
    if (parts.decor & (OvLogDecorDate | OvLogDecorTime))
        clock_gettime(CLOCK_REALTIME, &parts.time); // the vDSO: no lock, no system call
    if (parked)
    {
        OvLogCopyString(parts.tag, tag, kParkedTagSize);
        parts.tagText = parts.tag;
    }
    else
    {
        parts.tag[0] = '\0';
        parts.tagText = tag;
    }
    formatMessage(parts, format, args);
}

// ---- lines parked by threads other than the writer thread ----
// A bounded ring of many producers and one consumer. Slot i serves positions i, i + N, i + 2N...;
// its turn counts up: 2r while it waits for the line of round r, 2r + 1 while it holds that line.
struct ParkedSlot
{
    std::atomic<uint64_t> turn{0};
    LineParts parts;
};
ParkedSlot parkedSlots[kParkedLines];
std::atomic<uint64_t> parkedTail{0}; // next position to fill
uint64_t parkedHead = 0;             // next position to write; the drainer's only
std::atomic<bool> draining{false};   // one drainer at a time
std::atomic<uint32_t> droppedLines{0};
std::atomic<pthread_t> writerThread{0}; // 0: none named, every thread writes at once

bool isWriterThreadNamed()
{
    return writerThread.load(std::memory_order_acquire) != 0;
}

bool onWriterThread()
{
    const pthread_t writer = writerThread.load(std::memory_order_acquire);
    return writer != 0 && pthread_equal(writer, pthread_self()) != 0;
}

// Parks one line; a full ring counts it as dropped. Never waits, allocates nothing.
void parkLine(const char* tag, int level, const char* format, va_list args) OV_LOG_PRINTF(3, 0);
void parkLine(const char* tag, int level, const char* format, va_list args)
{
    uint64_t pos = parkedTail.load(std::memory_order_relaxed);
    for (;;)
    {
        ParkedSlot& slot = parkedSlots[pos % kParkedLines];
        const uint64_t turn = slot.turn.load(std::memory_order_acquire);
        const uint64_t freeTurn = 2 * (pos / kParkedLines);
        if (turn == freeTurn)
        {
            if (parkedTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
            {
                takeParts(slot.parts, tag, level, format, args, true);
                slot.turn.store(freeTurn + 1, std::memory_order_release);
                return;
            }
        }
        else if (turn < freeTurn)
        {
            droppedLines.fetch_add(1, std::memory_order_relaxed); // the line of the last round is unread
            return;
        }
        else
        {
            pos = parkedTail.load(std::memory_order_relaxed); // another thread took this position
        }
    }
}

// Writes the parked lines in the order they were parked, then the count of dropped lines. Stops at a
// line still being parked. Returns at once when another thread is draining.
void drainParked()
{
    if (draining.exchange(true, std::memory_order_acquire))
        return;
    for (;;)
    {
        ParkedSlot& slot = parkedSlots[parkedHead % kParkedLines];
        const uint64_t fullTurn = 2 * (parkedHead / kParkedLines) + 1;
        if (slot.turn.load(std::memory_order_acquire) != fullTurn)
            break;
        if (logSink.load(std::memory_order_acquire) != nullptr)
            writeLine(slot.parts);
        slot.turn.store(fullTurn + 1, std::memory_order_release);
        ++parkedHead;
    }
    const uint32_t dropped = droppedLines.exchange(0, std::memory_order_relaxed);
    if (dropped > 0 && logSink.load(std::memory_order_acquire) != nullptr)
        writeVa("OvLog", OvLogLevelError, "%u log lines dropped: too many lines from other threads at once",
                dropped);
    draining.store(false, std::memory_order_release);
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

    // Once a writer thread is named, only it writes: every other thread (the audio thread above all)
    // parks its line, taking neither the clock's time-zone lock, nor stdio's, nor the disk.
    if (isWriterThreadNamed())
    {
        if (!onWriterThread())
        {
            parkLine(tag, level, format, args);
            return;
        }
        drainParked(); // the lines other threads parked come first
    }
    LineParts parts;
    takeParts(parts, tag, level, format, args, false);
    writeLine(parts);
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
    drainParked(); // parked lines belong to the output they were logged for
    // Remove the old sink first, so a writer that sees the new sink also sees its argument. A writer
    // that loaded the old sink just before may still read the new argument: switch sinks only while
    // no other thread writes.
    logSink.store(nullptr, std::memory_order_release);
    logSinkArg.store(sinkArg, std::memory_order_relaxed);
    logSink.store(sink, std::memory_order_release);
}

bool OvLogHasSink()
{
    return logSink.load(std::memory_order_acquire) != nullptr;
}

void OvLogCloseFile()
{
    drainParked();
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

void OvLogSetWriterThread()
{
    OvLogNameWriterThread(pthread_self());
}

void OvLogNameWriterThread(pthread_t writer)
{
    writerThread.store(writer, std::memory_order_release);
}

void OvLogClearWriterThread()
{
    OvLogFlushParked();
    writerThread.store(0, std::memory_order_release);
}

void OvLogFlushParked()
{
    drainParked();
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
