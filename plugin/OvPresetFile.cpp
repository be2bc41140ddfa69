/*
 * Reads a preset text file into segments, composes new text from them and an edited record list,
 * and replaces the file in one step. The segments cover the bytes without gaps, so comments,
 * records of other products and text behind a read error go back as they were. Each read also
 * takes a stamp that tells whether the file has changed since. Reading, composing and writing do
 * not take OvPresetFileLock themselves, so a read-change-write sequence needs the lock held around
 * all of it.
 */
#include "plugin/OvPresetFile.h"

#include "engine/base/OvLog.h"
#include "engine/base/TextScanner.h"
#include "plugin/core/PresetText.h"
#include "plugin/core/ProductDesc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

const char* const kTag = "OvPresetMgr";

// A static inside a function, so the hook exists before its first use, whatever the order of
// static initialisation.
std::function<bool(const char*)>& faultHook()
{
    static std::function<bool(const char*)> hook;
    return hook;
}

// Without a hook every step is allowed. The steps asked about are "read", "open", "write", "sync"
// and "rename".
bool stepAllowed(const char* step)
{
    const auto& hook = faultHook();
    return !hook || hook(step);
}

// The start of a line as the reader sees its first piece: at most kPresetLineMax bytes, NUL-terminated.
struct LineStart
{
    LineStart(const char* data, size_t length)
    {
        // Lines in the file's bytes have no terminator, so the text is copied before string
        // functions see it. A longer line is cut at kPresetLineMax, and the array has one more
        // byte for the NUL.
        const size_t n = length < static_cast<size_t>(kPresetLineMax) ? length : kPresetLineMax;
        std::memcpy(text, data, n);
        text[n] = '\0';
    }
    char text[kPresetLineMax + 1];
};

// Whether the line is a record's header line: its first word is "preset".
bool isHeaderLine(const char* data, size_t length, bool first)
{
    const LineStart line(data, length);
    const char* cursor = line.text;
    if (first && std::strncmp(cursor, "\xEF\xBB\xBF", 3) == 0)
        cursor += 3;
    // Only a semicolon in the very first column, after any byte-order mark, makes a comment.
    if (*cursor == ';')
        return false;
    TextScanner scanner;
    return std::strcmp(scanner.NextWord(cursor), "preset") == 0;
}

// Whether the line carries values of the record above it: its first non-blank character starts a number.
bool isValueLine(const char* data, size_t length)
{
    size_t at = 0;
    while (at < length && (data[at] == ' ' || data[at] == '\t'))
        ++at;
    // strchr also finds the terminating NUL of its list, so a NUL byte is ruled out first. "  .5
    // 1" is a value line; an empty line is not, and therefore ends the values of a record.
    return at < length && data[at] != '\0' && std::strchr("+-.0123456789", data[at]) != nullptr;
}

// Whether a line that is no header is harmless: blank, or a comment (after a leading byte-order mark).
bool isHarmlessLine(const char* data, size_t length, bool first)
{
    size_t start = first && length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    size_t at = start;
    while (at < length && std::strchr(" \t\r\n", data[at]) != nullptr && data[at] != '\0')
        ++at;
    // Blanks may fill a line but may not precede a comment: "; x" is harmless, while "  ; x" is
    // not, and stops the reading.
    return at == length || (at == start && data[at] == ';');
}

// Reads the records of text with the preset reader; 1 on success, else 0 with message set.
int readText(const char* text, size_t size, PresetRecordList* out, char* message)
{
    // fmemopen may refuse a size of 0, so empty text is read from an empty device instead. The
    // cast is harmless because the stream is opened for reading only.
    FILE* stream = size == 0 ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(text), size, "r");
    if (stream == nullptr)
    {
        std::snprintf(message, kPresetMessageSize, "out of memory");
        return 0;
    }
    const int result = PresetTextRead(stream, out, message);
    std::fclose(stream);
    return result;
}

// The reader's own message for the text of line firstLine on (1 for the first line): the text is read
// behind firstLine - 1 empty lines, so the message counts lines as a reading of the whole file does.
std::string readerMessage(const char* text, size_t size, int firstLine)
{
    std::string shifted(static_cast<size_t>(firstLine > 1 ? firstLine - 1 : 0), '\n');
    shifted.append(text, size);
    // The list receives whatever the reader can parse and is thrown away; only the message is
    // wanted.
    PresetRecordList list;
    PresetRecordListInit(&list);
    char message[kPresetMessageSize] = "";
    readText(shifted.data(), shifted.size(), &list, message);
    PresetRecordListFree(&list);
    return message;
}

// The end of the piece the reader reads from start on: at most kPresetLineMax bytes, up to and with a newline.
size_t pieceEnd(const char* text, size_t size, size_t start)
{
    // A line over the limit comes in several pieces: if the limit were 100, a line of 250 bytes
    // would give pieces of 100, 100 and 50.
    const size_t limit = std::min(size, start + static_cast<size_t>(kPresetLineMax));
    const void* newline = std::memchr(text + start, '\n', limit - start);
    return newline == nullptr ? limit : static_cast<size_t>(static_cast<const char*>(newline) - text) + 1;
}

// One record read from a record segment as the reader reads it, or null when the reader cannot read its
// header. A record whose values run out is read with the values that are there: its count becomes theirs.
PresetRecord* readSegment(const char* text, size_t size)
{
    size_t end = pieceEnd(text, size, 0);
    const LineStart header(text, end);
    const char* cursor = header.text;
    if (std::strncmp(cursor, "\xEF\xBB\xBF", 3) == 0)
        cursor += 3;
    TextScanner scanner;
    if (std::strcmp(scanner.NextWord(cursor), "preset") != 0)
        return nullptr;
    PresetHeader fields;
    if (PresetTextReadHeader(cursor, 1, &fields, nullptr) == 0)
        return nullptr;
    // The values, piece by piece as the reader takes them, until the count or the segment ends.
    std::vector<float> values;
    // A header that announces 4 values over lines that hold 3 gives a record of 3. With 6 values
    // present, the last 2 stay out of the record but remain in the segment's bytes. A count of 0
    // or less reads none.
    for (size_t start = end; start < size && static_cast<int>(values.size()) < fields.numparam; start = end)
    {
        end = pieceEnd(text, size, start);
        const LineStart piece(text + start, end - start);
        const char* numbers = piece.text;
        float value = 0.0f;
        while (static_cast<int>(values.size()) < fields.numparam && scanner.ScanFloat(numbers, &value))
            values.push_back(value);
    }
    PresetRecord* record =
        PresetRecordCreate(fields.name, fields.plug, fields.version, static_cast<int>(values.size()));
    if (record != nullptr && !values.empty())
        PresetRecordSetValues(values.data(), record);
    return record;
}

std::string errnoText(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The file a path names after following symbolic links (a link to a missing file gives that file).
std::filesystem::path resolveLinks(std::filesystem::path path)
{
    std::error_code error;
    // The hop limit ends a cycle of links, which would otherwise be followed forever.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops)
    {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        // A relative target counts from the folder of its link: /a/b pointing to c/d gives /a/c/d.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.lexically_normal();
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a result of 0 counts as failure, since it would otherwise
    // loop without progress.
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Size and modification time alone can be the same after a change. The change time also moves when
// the modification time is set back, and the inode differs once another file has been renamed over
// this one. Times are joined to nanoseconds: 2 s and 5 ns give 2000000005.
OvPresetFileStamp stampOf(const struct stat& info)
{
    OvPresetFileStamp stamp;
    stamp.exists = true;
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.device = static_cast<uint64_t>(info.st_dev);
    return stamp;
}

// Reads the whole of path into bytes, at most kPresetFileMaxBytes of it. False with out's unreadable flag
// and message set when the file exists but cannot be read or is too large; false alone when it is missing.
bool readBounded(const std::string& path, OvPresetFileContents& out)
{
    const auto refuse = [&](const std::string& why)
    {
        out.unreadable = true;
        out.message = why;
        return false;
    };
    // The fault hook fails the opening of an existing file as missing read permission would.
    errno = EACCES;
    // The hook is asked only when the stamp found a file, so a missing file stays a plain missing
    // file.
    const int fd =
        !out.stamp.exists || stepAllowed("read") ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
    {
        // A file that was there for the stamp but is gone now is reported as unreadable, not as
        // missing.
        if (errno == ENOENT && !out.stamp.exists)
            return false;
        return refuse(errnoText("cannot open", path));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return refuse("cannot read " + path + ": it is not a regular file");
    }
    // The stamp is taken again from the open descriptor, so that it describes the file whose bytes
    // are read even if the path was given another file in between.
    out.stamp = stampOf(info);
    const auto tooLarge = [&]
    {
        out.bytes = std::string();
        return refuse(path + " is larger than the " + std::to_string(kPresetFileMaxBytes / 1024) +
                      " KiB a preset file may hold");
    };
    if (info.st_size > kPresetFileMaxBytes)
    {
        ::close(fd);
        return tooLarge();
    }
    // One byte more than the limit tells a file that grew since its size was read.
    out.bytes.resize(static_cast<size_t>(info.st_size) + 1);
    size_t done = 0;
    for (;;)
    {
        // For a file of 100 bytes the buffer holds 101: the first read normally leaves one byte
        // free, and the next returns 0 and ends the loop. If the file grew and filled all 101, the
        // buffer becomes 203, but never more than one byte over the limit.
        if (done == out.bytes.size())
        {
            if (done > static_cast<size_t>(kPresetFileMaxBytes))
            {
                ::close(fd);
                return tooLarge();
            }
            out.bytes.resize(std::min(done * 2 + 1, static_cast<size_t>(kPresetFileMaxBytes) + 1));
        }
        const ssize_t n = ::read(fd, &out.bytes[done], out.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // The text is built before close, which could change errno.
            const std::string why = errnoText("cannot read", path);
            ::close(fd);
            out.bytes = std::string();
            return refuse(why);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.bytes.resize(done);
    return true;
}

} // namespace

bool OvPresetFileStamp::operator==(const OvPresetFileStamp& other) const
{
    // Two stamps of missing files are equal whatever their other fields hold.
    if (exists != other.exists)
        return false;
    return !exists || (size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs &&
                       inode == other.inode && device == other.device);
}

OvPresetFileStamp OvPresetFileGetStamp(const juce::File& file)
{
    // stat follows symbolic links, so the stamp is that of the target. Any failure, not just a
    // missing file, gives a stamp that says the file does not exist.
    struct stat info;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) == 0)
        return stampOf(info);
    return {};
}

bool OvPresetRecordsEqual(const PresetRecord* a, const PresetRecord* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // A null plug and an empty one count as the same, here and in OvPresetRecordKey.
    if (std::strcmp(PresetRecordGetName(a), PresetRecordGetName(b)) != 0 ||
        std::strcmp(a->plug != nullptr ? a->plug : "", b->plug != nullptr ? b->plug : "") != 0 ||
        a->version != b->version || a->numparam != b->numparam)
        return false;
    // The values are compared bit by bit: 0.0 and -0.0 differ, while a NaN equals a NaN of the
    // same bits. The key uses the same bytes, so both functions agree on what is unchanged.
    return a->numparam <= 0 ||
           std::memcmp(a->values, b->values, sizeof(float) * static_cast<size_t>(a->numparam)) == 0;
}

std::string OvPresetRecordKey(const PresetRecord* record)
{
    if (record == nullptr)
        return std::string();
    // The NUL after each string keeps the parts apart, so "ab" with "c" and "a" with "bc" give
    // different keys. Even a record with empty strings has a key that is not empty, unlike a null
    // record.
    std::string key = PresetRecordGetName(record);
    key += '\0';
    key += record->plug != nullptr ? record->plug : "";
    key += '\0';
    const int32_t counts[2] = {record->version, record->numparam};
    key.append(reinterpret_cast<const char*>(counts), sizeof(counts));
    if (record->numparam > 0)
        key.append(reinterpret_cast<const char*>(record->values),
                   sizeof(float) * static_cast<size_t>(record->numparam));
    return key;
}

// The pointers still belong to the segments and die with them. Their order is the file's order, on
// which OvPresetFileCompose relies when it fills the record segments one after another.
std::vector<const PresetRecord*> OvPresetFileContents::records() const
{
    std::vector<const PresetRecord*> out;
    for (const Segment& segment : segments)
        if (segment.record != nullptr)
            out.push_back(segment.record.get());
    return out;
}

void OvPresetFileRead(const juce::File& file, const ProductDesc& desc, OvPresetFileContents& out)
{
    out = OvPresetFileContents();
    // readBounded looks at this first stamp to tell a missing file from an unreadable one, so it
    // must be set before the call.
    out.stamp = OvPresetFileGetStamp(file);
    if (!readBounded(file.getFullPathName().toStdString(), out))
        return;
    out.opened = true;

    const char* const bytes = out.bytes.data();
    const size_t size = out.bytes.size();
    // The end of the line that starts at start (after its newline).
    const auto lineEnd = [&](size_t start)
    {
        const void* newline = std::memchr(bytes + start, '\n', size - start);
        return newline == nullptr ? size : static_cast<size_t>(static_cast<const char*>(newline) - bytes) + 1;
    };
    // Everything from start on is kept as text: the reader stopped there with message.
    const auto stopAt = [&](size_t start, std::string message)
    {
        out.readError = true;
        // This is the index that the remaining text is about to get, so it is taken before the
        // push.
        out.errorSegment = out.segments.size();
        out.message = std::move(message);
        OvPresetFileContents::Segment rest;
        rest.offset = start;
        rest.length = size - start;
        out.segments.push_back(std::move(rest));
    };

    int lineNumber = 1;
    // At the top of each round the segments cover exactly the bytes before start, and lineNumber
    // is the line that begins there.
    for (size_t start = 0; start < size;)
    {
        size_t end = lineEnd(start);
        OvPresetFileContents::Segment segment;
        segment.offset = start;
        if (!isHeaderLine(bytes + start, end - start, start == 0))
        {
            if (!isHarmlessLine(bytes + start, end - start, start == 0))
            {
                stopAt(start, readerMessage(bytes + start, end - start, lineNumber));
                return;
            }
            segment.length = end - start;
            out.segments.push_back(std::move(segment));
            start = end;
            ++lineNumber;
            continue;
        }
        const int firstLine = lineNumber++;
        while (end < size)
        {
            const size_t next = lineEnd(end);
            if (!isValueLine(bytes + end, next - end))
                break;
            end = next;
            ++lineNumber;
        }
        segment.length = end - start;

        OvPresetRecordPtr read(readSegment(bytes + start, segment.length));
        if (read == nullptr)
        {
            stopAt(start, readerMessage(bytes + start, segment.length, firstLine));
            return;
        }
        const char* plug = read->plug != nullptr ? read->plug : "";
        // A converted record is not marked asRead, because its bytes in the file are still in the
        // old form; composing writes it out anew. If the conversion gives null, the segment has no
        // record and is kept as text.
        if (const PresetConverter* converter = ProductDescFindConverter(&desc, plug))
        {
            segment.record.reset(converter->convert(read.get()));
        }
        else if (std::strcmp(plug, desc.name) == 0)
        {
            segment.record = std::move(read);
            segment.asRead = true;
        }
        // A record that belongs to another product arrives here with a null record: records()
        // leaves it out, and composing copies its bytes.
        out.segments.push_back(std::move(segment));
        start = end;
    }
}

std::string OvPresetFileCompose(const OvPresetFileContents& contents,
                                const std::vector<const PresetRecord*>& records)
{
    std::string text;
    bool lineOpen = false; // the text so far ends inside a line (a file's last line without its newline)
    const auto emit = [&](const char* data, size_t size)
    {
        if (size == 0)
            return;
        // A part that ended without a newline, such as a last line "; end", gets one before the
        // next part, which would otherwise run on in the same line.
        if (lineOpen)
            text += '\n';
        text.append(data, size);
        lineOpen = data[size - 1] != '\n';
    };

    // The records the file holds as read, by key, so that an unchanged one goes back as its own bytes.
    std::unordered_map<std::string, std::vector<size_t>> asRead;
    // Walking backwards puts the earliest segment at the back of each list. If segments 2 and 5
    // hold equal records, the list is 5, 2, and pop_back hands out 2 first. Each segment's bytes
    // are used once at most.
    for (size_t k = contents.segments.size(); k-- > 0;)
        if (contents.segments[k].record != nullptr && contents.segments[k].asRead)
            asRead[OvPresetRecordKey(contents.segments[k].record.get())].push_back(k);
    const auto emitRecord = [&](const PresetRecord* record)
    {
        const auto found = asRead.find(OvPresetRecordKey(record));
        if (found != asRead.end() && !found->second.empty())
        {
            const OvPresetFileContents::Segment& segment = contents.segments[found->second.back()];
            found->second.pop_back();
            emit(contents.data(segment), segment.length);
            return;
        }
        char* data = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&data, &size);
        if (stream == nullptr)
            return;
        const bool written = PresetTextWrite(stream, record);
        // The stream must be closed before data and size are used, as open_memstream settles them
        // on flush or close. The buffer then belongs to this function, hence the free.
        std::fclose(stream);
        if (written && data != nullptr)
            emit(data, size);
        std::free(data);
    };

    size_t next = 0;
    // After a read error, surplus records go in front of the text that stopped the reader; behind
    // it, the next reading would not reach them. Without an error this index is past the last
    // segment, and the loop at the end appends them.
    const size_t insertAt = contents.readError ? contents.errorSegment : contents.segments.size();
    for (size_t k = 0; k < contents.segments.size(); ++k)
    {
        if (k == insertAt)
            while (next < records.size())
                emitRecord(records[next++]);
        // Records fill the record segments in order. With A, B, C in the file and A, C given, A
        // takes the first place, C the second with its own old bytes, and the third place
        // vanishes; the text segments between them all stay.
        const OvPresetFileContents::Segment& segment = contents.segments[k];
        if (segment.record == nullptr)
            emit(contents.data(segment), segment.length);
        else if (next < records.size())
            emitRecord(records[next++]);
    }
    while (next < records.size())
        emitRecord(records[next++]);
    return text;
}

bool OvPresetFileWriteAtomically(const juce::File& file, const std::string& bytes, std::string& error)
{
    // Links are followed first, because rename would replace the link itself and leave its target
    // unchanged.
    const std::filesystem::path target = resolveLinks(file.getFullPathName().toStdString());
    const std::filesystem::path folder = target.parent_path();
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    // mkstemp overwrites the six X in place, so temp holds the real name afterwards.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();

    if (!stepAllowed("open"))
    {
        error = "cannot create a temporary file in " + folder.string();
        return false;
    }
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        error = errnoText("cannot create a temporary file in", folder.string());
        return false;
    }
    struct stat info;
    // mkstemp creates the file for its owner alone, so the permissions of the file being replaced
    // are carried over, or 0644 is used for a new one.
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    // Each step runs only if those before it succeeded, so error keeps the first failure. close is
    // the exception: it runs in every case.
    bool ok = true;
    if (!stepAllowed("write") || !writeAll(fd, bytes))
    {
        error = errnoText("cannot write", temp);
        ok = false;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with incomplete contents.
    if (ok && (!stepAllowed("sync") || ::fsync(fd) != 0))
    {
        error = errnoText("cannot sync", temp);
        ok = false;
    }
    if (::close(fd) != 0 && ok)
    {
        error = errnoText("cannot close", temp);
        ok = false;
    }
    // Others opening the path see either the whole old file or the whole new one. Until this step
    // succeeds the old file is untouched, so a failure only has the temporary file to remove.
    if (ok && (!stepAllowed("rename") || ::rename(temp.c_str(), target.c_str()) != 0))
    {
        error = errnoText("cannot rename the temporary file over", target.string());
        ok = false;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last through a crash. The new file is already in
    // place by then, so a failure here does not change the result.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

juce::File OvPresetFileCopyAside(const juce::File& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stampText[32];
    std::strftime(stampText, sizeof(stampText), "%Y-%m-%d %H-%M-%S", &local);
    // "User.txt" becomes "User (read error ...).txt", with the local date and time inside the
    // brackets.
    juce::File copy = file.getSiblingFile(file.getFileNameWithoutExtension() + " (read error " +
                                          juce::String(stampText) + ")" + file.getFileExtension());
    // A second copy made within the same second gets a number added instead of replacing the
    // first.
    copy = copy.getNonexistentSibling(false);
    if (!file.copyFileTo(copy))
        return {};
    return copy;
}

OvPresetFileLock::OvPresetFileLock(const juce::File& file, int timeoutMs)
{
    // The folder is locked, not the file, because each write puts a new file under the name and a
    // lock on the old one would no longer keep others out. Links are resolved as in the writer, so
    // both use the same folder.
    const std::filesystem::path folder = resolveLinks(file.getFullPathName().toStdString()).parent_path();
    // An flock lock belongs to this one opening of the folder, so two lock objects exclude each
    // other even within one process. O_CLOEXEC keeps a program started meanwhile from inheriting
    // the descriptor and holding the lock on.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_error = errnoText("cannot open the folder", folder.string());
    // The steady clock keeps the wait right when the system time is changed. The lock is tried
    // before the deadline is checked, so a timeout of 0 still makes one attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_fd >= 0)
    {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        {
            m_locked = true;
            break;
        }
        // A lock held elsewhere and an interrupted call are tried again until the deadline; any
        // other error ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            m_error = errnoText("cannot lock the folder", folder.string());
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            m_error = "the file is locked by another program";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Failure is not thrown: the object exists with m_locked still false and the reason in
    // m_error.
    if (!m_locked && OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "cannot take the lock of %s: %s", file.getFullPathName().toRawUTF8(), m_error.c_str());
}

OvPresetFileLock::~OvPresetFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock of this descriptor only
}

// An empty function allows all steps again. The hook is shared by the whole process and read
// without a mutex, so it must not be changed while another thread reads or writes a preset file.
void OvPresetFileSetFaultHook(std::function<bool(const char* step)> hook)
{
    faultHook() = std::move(hook);
}
