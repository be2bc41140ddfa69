// The plug-in's leveled text log: one process-wide module of plain functions over
// module-wide state. Callers test the level before formatting, for example
//     if (OvLogGetLevel() >= OvLogLevelInfo) OvLogInfo("RestFx", "delay %d", d);
// The entry points write unconditionally whenever a sink exists. Each line is built in the
// caller's own buffer. Once a writer thread is named, a line from any other thread is parked in a
// fixed lock-free ring and its thread takes no lock (see OvLogWrite); the thread that hands lines
// to the sink (the writer thread, or any caller while none is named) takes the C library's locks:
// the time zone's when it decorates a line with date or time, stdio's when the sink writes a file.
// JUCE-free, on the ground floor: the engine, the shell and the editor all log through it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <pthread.h>

// Message levels; a message of level n is written only when the level is at least n.
enum OvLogLevel
{
    OvLogLevelNone = 0, // "None": written whenever a sink exists (the banner)
    OvLogLevelCritical = 1,
    OvLogLevelError = 2,
    OvLogLevelInfo = 3,
    OvLogLevelDebug = 4,
    OvLogLevelDetailed = 5, // per-block and per-item detail
};

// Decoration bits of a line, listed in the order in which they appear in it.
enum OvLogDecor
{
    OvLogDecorLeadingNewline = 0x10, // the line starts with a newline
    OvLogDecorLeadingBlank = 0x20,   // then a blank
    OvLogDecorDate = 0x01,           // then "MM-DD-YYYY "
    OvLogDecorTime = 0x02,           // then "hh:mm:ss.mmm "
    OvLogDecorThreadId = 0x40,       // then the thread id "%08x "
    OvLogDecorThreadMark = 0x80,     // then '!' when the thread changed since the last line, else ' '
    OvLogDecorTag = 0x04,            // then the source tag and a blank
    OvLogDecorNewline = 0x08,        // a newline after the message unless the format ends in one
    OvLogDecorStripCR = 0x100,       // finally every carriage return is removed
};

// Longest line in characters, without its terminating zero.
constexpr int OvLogMaxLine = 1024;

// Decoration of the banner line: leading newline, date, time, tag, newline.
constexpr int OvLogBannerDecor = 0x1f;

// Text that replaces a message which does not fit into the line.
constexpr const char* OvLogTooLargeText = "*log message too large*\n";

// Receives each finished line: the sink argument, the line's level and the text.
typedef void (*OvLogSinkFn)(void* sinkArg, int level, const char* line);

#if defined(__GNUC__)
#define OV_LOG_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define OV_LOG_PRINTF(fmtIndex, argIndex)
#endif

// Writes one line of level 0 (any thread); tag names the writer, format is printf-style.
void OvLogAlways(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);
// Writes one line of level 1 "Critical" (any thread).
void OvLogCritical(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);
// Writes one line of level 2 "Error" (any thread).
void OvLogError(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);
// Writes one line of level 3 "Info" (any thread).
void OvLogInfo(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);
// Writes one line of level 4 "Debug" (any thread).
void OvLogDebug(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);
// Writes one line of level 5 "Detailed" (any thread, the audio thread included; no allocation).
void OvLogDetailed(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);

// Builds one line (decorations, message, at most OvLogMaxLine characters) and outputs it;
// returns at once without formatting when no sink is set. A null tag or format counts as "".
// Once a writer thread is named, a line logged on any other thread is parked instead: its time,
// thread and text are taken at once (no lock, no allocation, no file access), and the writer
// thread's next line or OvLogFlushParked writes the parked lines, in order, before anything else.
// When more lines wait than the ring holds, the surplus is dropped and one line says how many.
void OvLogWrite(const char* tag, int level, const char* format, va_list args) OV_LOG_PRINTF(3, 0);

// Sends a finished line to the sink; when level <= flush level and the file sink writes to an
// open file, the file is flushed and forced to disk. Nothing happens without a sink.
void OvLogOutput(int level, const char* line);

// The file sink: fputs(line) to the FILE* given as sink argument; write errors are ignored.
void OvLogFileSink(void* file, int level, const char* line);

// Writes the banner "... Log started at level N" with the banner decoration, then restores the
// decoration setting.
void OvLogBanner();

// Sets the level; clamped to 0..5.
void OvLogSetLevel(int level);
// The current level, 0..5 (any thread).
int OvLogGetLevel();
// Sets the decoration bits, stored unchanged.
void OvLogSetDecor(int decor);
// The current decoration bits (any thread).
int OvLogGetDecor();
// Sets the flush level; clamped to 0..5.
void OvLogSetFlushLevel(int level);
// The current flush level, 0..5 (any thread).
int OvLogGetFlushLevel();

// Opens the log file at path for appending ("a") and makes it the log's file; returns false and
// leaves the log unchanged when the file cannot be opened or path is null. A file opened before is
// closed (unless it is stdout). Does not set the sink: follow with OvLogUseFileSink.
bool OvLogOpenFile(const char* path);
// Makes the log write to an already open stream (for example stdout); null forgets the file. A file
// sink follows the new stream; the stream it replaces is left open.
void OvLogSetFile(FILE* file);
// Sink := the file sink, sink argument := the log file (no sink when no file is open).
void OvLogUseFileSink();
// Installs any sink with its argument; a null sink closes the output (lines are then dropped).
void OvLogSetSink(OvLogSinkFn sink, void* sinkArg);
// Whether a sink is set, so that lines are written (any thread). Callers that format costly texts
// for a line test it as well as the level.
bool OvLogHasSink();
// Closes the log file unless it is the standard output, forgets it and removes the sink.
void OvLogCloseFile();
// The same as OvLogCloseFile.
void closeLog();

// Names the calling thread (the plug-in's message thread) the log's writer thread: from now on only
// it writes lines at once; other threads park theirs. Without a writer thread every thread writes.
void OvLogSetWriterThread();
// Names writer the log's writer thread from any thread (the plug-in names its message thread so when
// the log opens on another thread): the calling thread's lines park from then on unless it is writer.
void OvLogNameWriterThread(pthread_t writer);
// Writes the parked lines, then forgets the writer thread: every thread writes at once again.
void OvLogClearWriterThread();
// Writes the lines other threads parked, in order, through the current sink (dropped without one).
// Any thread but the audio thread; returns at once while another thread is doing it.
void OvLogFlushParked();

// Removes every carriage return from text in place; null does nothing.
void OvLogStripCR(char* text);
// Copies at most size-1 characters of source and always terminates destination at index size-1;
// does nothing when destination is null or size <= 0; a null source gives "".
void OvLogCopyString(char* destination, const char* source, int size);
