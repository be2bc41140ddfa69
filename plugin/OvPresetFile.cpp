#include "plugin/OvPresetFile.h"

#include "engine/base/OvLog.h"
#include "engine/base/TextScanner.h"
#include "plugin/core/PresetText.h"
#include "plugin/core/ProductDesc.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* const kTag = "OvPresetMgr";

std::recursive_mutex& presetFileProcessMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::function<bool(const char*)>& faultHook()
{
    static std::function<bool(const char*)> hook;
    return hook;
}

bool stepAllowed(const char* step)
{
    const auto& hook = faultHook();
    return !hook || hook(step);
}

// Whether the line is a record's header line: its first word is "preset".
bool isHeaderLine(const std::string& line, bool first)
{
    const char* cursor = line.c_str();
    if (first && std::strncmp(cursor, "\xEF\xBB\xBF", 3) == 0)
        cursor += 3;
    if (*cursor == ';')
        return false;
    TextScanner scanner;
    return std::strcmp(scanner.NextWord(cursor), "preset") == 0;
}

// Whether the line carries values of the record above it: its first non-blank character starts a number.
bool isValueLine(const std::string& line)
{
    const size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && std::strchr("+-.0123456789", line[at]) != nullptr;
}

// Reads the records of text with the preset reader; 1 on success, else 0 with message set.
int readText(const std::string& text, PresetRecordList* out, char* message)
{
    FILE* stream = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (stream == nullptr)
    {
        std::snprintf(message, kPresetMessageSize, "out of memory");
        return 0;
    }
    const int result = PresetTextRead(stream, out, message);
    std::fclose(stream);
    return result;
}

// Counts the numbers the reader would take from the value lines of a record segment (after its header).
int countValues(const std::string& segment)
{
    int count = 0;
    size_t start = segment.find('\n');
    TextScanner scanner;
    while (start != std::string::npos && start + 1 < segment.size())
    {
        const size_t end = segment.find('\n', start + 1);
        const std::string line =
            segment.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
        const char* cursor = line.c_str();
        float value = 0.0f;
        while (scanner.ScanFloat(cursor, &value))
            ++count;
        start = end;
    }
    return count;
}

// One record read from a record segment, or null (with message) when the reader cannot read it. A record
// whose values run out is read with the values that are there: its count becomes theirs.
PresetRecord* readSegment(const std::string& segment, char* message)
{
    PresetRecordList list;
    PresetRecordListInit(&list);
    if (readText(segment, &list, message) == 1 && PresetRecordListCount(&list) == 1)
    {
        PresetRecord* record = list.head;
        record->next = nullptr;
        return record;
    }
    PresetRecordListFree(&list);
    if (std::strncmp(message, "unexpected EOF", 14) != 0)
        return nullptr;
    // Too few values: read it again with zeros behind them, then keep only the count that was there.
    const int available = countValues(segment);
    std::string padded = segment;
    if (!padded.empty() && padded.back() != '\n')
        padded += '\n';
    for (int i = 0; i < kPresetMaxParams; ++i)
        padded += (i % 64 == 63) ? "0\n" : "0 ";
    // The zeros the record does not take read as text after it and end the reading with an error; the
    // record completed before that is the one wanted.
    char ignored[kPresetMessageSize];
    PresetRecordListInit(&list);
    readText(padded, &list, ignored);
    if (PresetRecordListCount(&list) == 1)
    {
        PresetRecord* record = list.head;
        record->next = nullptr;
        if (available < record->numparam)
            record->numparam = available;
        return record;
    }
    PresetRecordListFree(&list);
    return nullptr;
}

std::string errnoText(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The file a path names after following symbolic links (a link to a missing file gives that file).
std::filesystem::path resolveLinks(std::filesystem::path path)
{
    std::error_code error;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops)
    {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.lexically_normal();
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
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

} // namespace

bool OvPresetFileStamp::operator==(const OvPresetFileStamp& other) const
{
    if (exists != other.exists)
        return false;
    return !exists || (size == other.size && modifiedNs == other.modifiedNs && inode == other.inode &&
                       device == other.device);
}

OvPresetFileStamp OvPresetFileGetStamp(const juce::File& file)
{
    OvPresetFileStamp stamp;
    struct stat info;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        stamp.exists = true;
        stamp.size = static_cast<int64_t>(info.st_size);
        stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.inode = static_cast<uint64_t>(info.st_ino);
        stamp.device = static_cast<uint64_t>(info.st_dev);
    }
    return stamp;
}

bool OvPresetRecordsEqual(const PresetRecord* a, const PresetRecord* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (std::strcmp(PresetRecordGetName(a), PresetRecordGetName(b)) != 0 ||
        std::strcmp(a->plug != nullptr ? a->plug : "", b->plug != nullptr ? b->plug : "") != 0 ||
        a->numparam != b->numparam)
        return false;
    return a->numparam == 0 ||
           std::memcmp(a->values, b->values, sizeof(float) * static_cast<size_t>(a->numparam)) == 0;
}

PresetRecord* OvPresetFileNormaliseRecord(const PresetRecord* source, const ProductDesc& desc,
                                          const float* minimum, const float* maximum, const float* fallback)
{
    if (source == nullptr)
        return nullptr;
    const int version = desc.numProductInfo > 0 ? desc.productInfo[0].version : 0;
    PresetRecord* record = PresetRecordCreate(source->name, desc.name, version, desc.numParams);
    if (record == nullptr)
        return nullptr;
    const float* factory0 = desc.numFactoryPresets > 0 ? desc.factoryPresets[0].values : nullptr;
    for (int i = 0; i < desc.numParams; ++i)
    {
        float value = i < source->numparam ? source->values[i] : (factory0 != nullptr ? factory0[i] : 0.0f);
        if (!std::isfinite(value))
            value = fallback != nullptr ? fallback[i] : (factory0 != nullptr ? factory0[i] : 0.0f);
        if (minimum != nullptr && maximum != nullptr)
            value = std::min(std::max(value, minimum[i]), maximum[i]);
        record->values[i] = value;
    }
    PresetRecordSanitizeName(record);
    return record;
}

std::vector<const PresetRecord*> OvPresetFileContents::records() const
{
    std::vector<const PresetRecord*> out;
    for (const Segment& segment : segments)
        if (segment.record != nullptr)
            out.push_back(segment.record.get());
    return out;
}

void OvPresetFileRead(const juce::File& file, const ProductDesc& desc, const OvPresetValueLimits& limits,
                      OvPresetFileContents& out)
{
    out = OvPresetFileContents();
    out.stamp = OvPresetFileGetStamp(file);
    std::string bytes;
    {
        FILE* stream = std::fopen(file.getFullPathName().toRawUTF8(), "rb");
        if (stream == nullptr)
            return;
        char buffer[8192];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), stream)) > 0)
            bytes.append(buffer, n);
        const bool failed = std::ferror(stream) != 0;
        std::fclose(stream);
        if (failed)
        {
            out.readError = true;
            out.message = "read error";
            return;
        }
    }
    out.opened = true;

    // Physical lines, each with its newline.
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();)
    {
        const size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, next - start));
        start = next;
    }

    const bool clamp = static_cast<int>(limits.minimum.size()) >= desc.numParams &&
                       static_cast<int>(limits.maximum.size()) >= desc.numParams &&
                       static_cast<int>(limits.fallback.size()) >= desc.numParams;
    for (size_t i = 0; i < lines.size();)
    {
        OvPresetFileContents::Segment segment;
        if (!isHeaderLine(lines[i], i == 0))
        {
            segment.raw = lines[i++];
            // Comment and blank lines (after a leading byte-order mark) are no error; any other text is one
            // the reader would stop at.
            const size_t start = i == 1 && segment.raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
            const size_t at = segment.raw.find_first_not_of(" \t\r\n", start);
            const bool harmless = at == std::string::npos || (at == start && segment.raw[start] == ';');
            if (!harmless && !out.readError)
            {
                out.readError = true;
                out.message = "unknown text, line " + std::to_string(i);
            }
            out.segments.push_back(std::move(segment));
            continue;
        }
        const size_t firstLine = i;
        segment.raw = lines[i++];
        while (i < lines.size() && isValueLine(lines[i]))
            segment.raw += lines[i++];

        char message[kPresetMessageSize] = "";
        OvPresetRecordPtr read(readSegment(segment.raw, message));
        if (read == nullptr)
        {
            if (!out.readError)
            {
                out.readError = true;
                out.message =
                    std::string(message) + " (in the record at line " + std::to_string(firstLine + 1) + ")";
            }
            out.segments.push_back(std::move(segment));
            continue;
        }
        const char* plug = read->plug != nullptr ? read->plug : "";
        OvPresetRecordPtr own;
        if (const PresetConverter* converter = ProductDescFindConverter(&desc, plug))
            own.reset(converter->convert(read.get()));
        else if (std::strcmp(plug, desc.name) == 0)
            own = std::move(read);
        if (own != nullptr)
            segment.record.reset(OvPresetFileNormaliseRecord(
                own.get(), desc, clamp ? limits.minimum.data() : nullptr,
                clamp ? limits.maximum.data() : nullptr, clamp ? limits.fallback.data() : nullptr));
        out.segments.push_back(std::move(segment));
    }
}

std::string OvPresetFileCompose(const OvPresetFileContents& contents,
                                const std::vector<const PresetRecord*>& records)
{
    std::string text;
    size_t next = 0;
    auto appendRecord = [&](const PresetRecord* record)
    {
        char* data = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&data, &size);
        if (stream == nullptr)
            return false;
        const bool written = PresetTextWrite(stream, record);
        std::fclose(stream);
        if (written && data != nullptr)
            text.append(data, size);
        std::free(data);
        return written;
    };
    for (const OvPresetFileContents::Segment& segment : contents.segments)
    {
        if (segment.record == nullptr)
        {
            text += segment.raw;
            continue;
        }
        if (next < records.size())
            appendRecord(records[next++]);
    }
    if (next < records.size() && !text.empty() && text.back() != '\n')
        text += '\n';
    while (next < records.size())
        appendRecord(records[next++]);
    return text;
}

bool OvPresetFileWriteAtomically(const juce::File& file, const std::string& bytes, std::string& error)
{
    const std::filesystem::path target = resolveLinks(file.getFullPathName().toStdString());
    const std::filesystem::path folder = target.parent_path();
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
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    bool ok = true;
    if (!stepAllowed("write") || !writeAll(fd, bytes))
    {
        error = errnoText("cannot write", temp);
        ok = false;
    }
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
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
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
    juce::File copy = file.getSiblingFile(file.getFileNameWithoutExtension() + " (read error " +
                                          juce::String(stampText) + ")" + file.getFileExtension());
    copy = copy.getNonexistentSibling(false);
    if (!file.copyFileTo(copy))
        return {};
    return copy;
}

OvPresetFileLock::OvPresetFileLock(const juce::File& file) : m_processLock(presetFileProcessMutex())
{
    const juce::String name =
        "Orvell presets " + juce::String::toHexString(file.getFullPathName().hashCode64()) + ".lock";
    m_fileLock = std::make_unique<juce::InterProcessLock>(name);
    m_locked = m_fileLock->enter(2000);
    if (!m_locked && OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "cannot take the lock of %s", file.getFullPathName().toRawUTF8());
}

OvPresetFileLock::~OvPresetFileLock()
{
    if (m_locked)
        m_fileLock->exit();
}

void OvPresetFileSetFaultHook(std::function<bool(const char* step)> hook)
{
    faultHook() = std::move(hook);
}
