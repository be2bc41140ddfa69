// The user preset file as the preset manager reads and rewrites it: the file is cut into
// segments, each either one record of this product (read, converted from a related product,
// its values filed to the product's count) or text kept byte for byte (comment and blank lines,
// records of other products, anything the reader cannot read). A rewrite puts the product's
// records into the places its old records had, keeps every other segment as it was, and goes
// through a temporary file in the same folder that is synced and renamed over the target.
// Every write is read-modify-write under one lock: a process-wide mutex around JUCE's
// inter-process lock (which on Linux is held per process). Message thread only.
#pragma once

#include "plugin/core/PresetRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ProductDesc;

// What identifies one version of a file: whether it exists, its size, modification time and inode.
struct OvPresetFileStamp
{
    bool exists = false;
    int64_t size = 0;
    int64_t modifiedNs = 0;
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

// Whether two records are the same preset: equal names, plug names and counts and bitwise equal values.
bool OvPresetRecordsEqual(const PresetRecord* a, const PresetRecord* b);

// Turns a record read from a file into one of the product with exactly desc's count: values beyond the
// record's count come from factory preset 0, extra values are cut, each value is clamped to
// [minimum[i], maximum[i]] and a non-finite one replaced by fallback[i] (the row's default) when the
// arrays are given, else by factory preset 0's value. The name goes through the name sanitiser. Null
// when an allocation fails.
PresetRecord* OvPresetFileNormaliseRecord(const PresetRecord* source, const ProductDesc& desc,
                                          const float* minimum, const float* maximum, const float* fallback);

// One read of a preset file.
struct OvPresetFileContents
{
    struct Segment
    {
        std::string raw;          // the segment's bytes as the file holds them
        OvPresetRecordPtr record; // this product's record (normalised); null: raw is kept as it is
    };
    std::vector<Segment> segments;
    bool opened = false;    // the file existed and could be read
    bool readError = false; // a segment could not be read (it is kept as text)
    std::string message;    // the first read error's text
    OvPresetFileStamp stamp;

    // The product's records in file order (owned by the segments).
    std::vector<const PresetRecord*> records() const;
};

// Limits a record's values are clamped to (the host rows' ranges and defaults); empty arrays: no clamping,
// non-finite values become factory preset 0's.
struct OvPresetValueLimits
{
    std::vector<float> minimum, maximum, fallback;
};

// Reads file into out: records whose plug name has a converter of desc are converted, records of desc's
// own product are normalised with limits; everything else is kept as text. A file that does not exist or
// cannot be read gives an empty, unopened result.
void OvPresetFileRead(const juce::File& file, const ProductDesc& desc, const OvPresetValueLimits& limits,
                      OvPresetFileContents& out);

// The bytes of contents with the product's records replaced by records, in order: the first records go to
// the places of the old records, the rest is appended at the end.
std::string OvPresetFileCompose(const OvPresetFileContents& contents,
                                const std::vector<const PresetRecord*>& records);

// Writes bytes to file through a temporary file in the folder of file's real target (a symbolic link is
// followed), flushed, synced and renamed over the target, then syncs the folder. True only when every step
// succeeded; on failure the old file is untouched, the temporary file is removed and error says why.
bool OvPresetFileWriteAtomically(const juce::File& file, const std::string& bytes, std::string& error);

// Copies file aside as "<name> (read error YYYY-MM-DD hh-mm-ss).txt" beside it; the copy's path, or "" when
// the copy failed.
juce::File OvPresetFileCopyAside(const juce::File& file);

// The one lock of every preset file write in this process and between processes: a process-wide mutex,
// then JUCE's inter-process lock named after the file. Held while the object lives.
class OvPresetFileLock
{
public:
    explicit OvPresetFileLock(const juce::File& file);
    ~OvPresetFileLock();
    // Whether the inter-process lock was taken (it is waited for up to two seconds).
    bool isLocked() const { return m_locked; }

private:
    std::unique_lock<std::recursive_mutex> m_processLock;
    std::unique_ptr<juce::InterProcessLock> m_fileLock;
    bool m_locked = false;
};

// Test seam: when set, the atomic writer calls it before each step ("open", "write", "sync", "rename") and
// fails that step when it returns false.
void OvPresetFileSetFaultHook(std::function<bool(const char* step)> hook);
