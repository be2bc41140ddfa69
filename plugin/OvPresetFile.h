// The user preset file as the preset manager reads and rewrites it: the file is read whole into
// one buffer (never more than kPresetFileMaxBytes) and cut into segments, each either one record
// of this product (as read, or converted from a related product) or text kept byte for byte
// (comment and blank lines, records of other products, and everything from the first text the
// reader cannot read on). A rewrite puts the product's records into the places its old records
// had: a record the user did not change goes back as the bytes it was read from, every other
// segment stays as it was, and the result goes through a temporary file in the same folder that
// is synced and renamed over the target. A file that exists but cannot be read is never
// replaced. Every write is read-modify-write under one lock that excludes other processes,
// other threads and other plug-in libraries of this process alike. Message thread only.
#pragma once

#include "plugin/core/PresetRecord.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ProductDesc;

// Largest preset file (user file or import) that is read, in bytes: 1 MiB holds thousands of presets. A
// larger file is refused before any of it is read.
constexpr int64_t kPresetFileMaxBytes = int64_t{1} << 20;

// What identifies one version of a file: whether it exists, its size, modification and status change times
// (a change of permissions counts) and inode.
struct OvPresetFileStamp
{
    bool exists = false;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;

    bool operator==(const OvPresetFileStamp& other) const;
    bool operator!=(const OvPresetFileStamp& other) const { return !(*this == other); }
};

// The stamp of path now (a missing file gives a stamp with exists false).
OvPresetFileStamp OvPresetFileGetStamp(const juce::File& file);

// Owns a record and frees it with PresetRecordFree.
struct OvPresetRecordDeleter
{
    void operator()(PresetRecord* record) const { PresetRecordFree(record); }
};
using OvPresetRecordPtr = std::unique_ptr<PresetRecord, OvPresetRecordDeleter>;

// Whether two records are the same preset: equal names, plug names, versions and counts and bitwise equal
// values (two nulls are equal).
bool OvPresetRecordsEqual(const PresetRecord* a, const PresetRecord* b);
// A text that is equal for two records exactly when OvPresetRecordsEqual says they are (for hash maps).
std::string OvPresetRecordKey(const PresetRecord* record);

// One read of a preset file.
struct OvPresetFileContents
{
    struct Segment
    {
        size_t offset = 0; // the segment's bytes: bytes[offset, offset + length)
        size_t length = 0;
        OvPresetRecordPtr record; // this product's record; null: the bytes are kept as they are
        bool asRead = false;      // record is what the bytes say (not converted): while it is unchanged, a
                                  // rewrite writes these bytes back
    };
    std::string bytes; // the whole file
    std::vector<Segment> segments;
    bool opened = false;     // the file existed and was read whole
    bool unreadable = false; // the file exists (or cannot be told apart from one that does) but could not be
                             // opened or read, or is larger than kPresetFileMaxBytes: it must not be replaced
    bool readError = false;  // the reader stopped at segment errorSegment: it and the rest are kept as text
    size_t errorSegment = 0;
    std::string message; // why the file is unreadable, or the reader's message for the read error
    OvPresetFileStamp stamp;

    // The product's records in file order (owned by the segments).
    std::vector<const PresetRecord*> records() const;
    // A pointer to segment's bytes (not NUL-terminated).
    const char* data(const Segment& segment) const { return bytes.data() + segment.offset; }
};

// Reads file into out: records of desc's own product are kept as read, records whose plug name has a
// converter of desc are converted, everything else is kept as text. A missing file gives an empty, unopened
// result; a file that cannot be opened or read, or is too large, an unopened one marked unreadable (with
// the reason in message), of which nothing beyond its size was read.
void OvPresetFileRead(const juce::File& file, const ProductDesc& desc, OvPresetFileContents& out);

// The bytes of contents with the product's records replaced by records, in order: the first records go to
// the places of the old records, the rest follow the last record the reader could read (before the text it
// stopped at, so that they read back). A record equal to one the file held as read is written as the bytes
// it was read from.
std::string OvPresetFileCompose(const OvPresetFileContents& contents,
                                const std::vector<const PresetRecord*>& records);

// Writes bytes to file through a temporary file in the folder of file's real target (a symbolic link is
// followed), flushed, synced and renamed over the target, then syncs the folder. True only when every step
// succeeded; on failure the old file is untouched, the temporary file is removed and error says why.
bool OvPresetFileWriteAtomically(const juce::File& file, const std::string& bytes, std::string& error);

// Copies file aside as "<name> (read error YYYY-MM-DD hh-mm-ss).txt" beside it; the copy's path, or "" when
// the copy failed.
juce::File OvPresetFileCopyAside(const juce::File& file);

// The one lock of every preset file write: an exclusive flock on a descriptor of its own, opened on the
// folder of the file's real target. flock belongs to the open file description, so it excludes other
// processes, other threads and the other plug-in libraries of this process alike, and releasing one
// holder's lock never drops another's. Held while the object lives.
class OvPresetFileLock
{
public:
    // Waits up to timeoutMs milliseconds (0: one try) for the lock.
    explicit OvPresetFileLock(const juce::File& file, int timeoutMs = 2000);
    ~OvPresetFileLock();
    OvPresetFileLock(const OvPresetFileLock&) = delete;
    OvPresetFileLock& operator=(const OvPresetFileLock&) = delete;
    // Whether the lock was taken.
    bool isLocked() const { return m_locked; }
    // Why it was not: another holder kept it, or the folder cannot be opened or locked.
    const std::string& getError() const { return m_error; }

private:
    int m_fd = -1;
    bool m_locked = false;
    std::string m_error;
};

// Test seam: when set, the file layer calls it before each step and fails that step when it returns false:
// "read" (opening an existing file for reading, failing as a file without read permission does) and the
// atomic writer's "open", "write", "sync" and "rename".
void OvPresetFileSetFaultHook(std::function<bool(const char* step)> hook);
