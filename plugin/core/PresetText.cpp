#include "plugin/core/PresetText.h"

#include "engine/base/CLocale.h"
#include "engine/base/TextScanner.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{

const char* const kHeaderFormat = "preset name = \"%s\", plug = %s, version = %d, numparam = %d\n";
constexpr int kValuesPerLine = 6;

// Length of the header line (newline included) for these parts.
size_t HeaderLength(const char* name, const char* plug, int version, int numparam)
{
    const int n = CLocaleFormat(nullptr, 0, kHeaderFormat, name, plug, version, numparam);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The largest length <= limit at which text (of length length) can be cut without splitting a UTF-8
// sequence: a cut never lands on a continuation byte.
size_t Utf8CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// Copies a plug name into out (kPresetLineMax + 1 bytes) in the form an unquoted header value can carry:
// commas and bytes below 0x20 become blanks, double quotes apostrophes (the reader takes a value that starts
// with a quote, after white space, as a quoted one), and the text is cut
// so that the header line with an empty name fits in a piece.
void SanitizePlug(const char* plug, int version, int numparam, char* out)
{
    if (plug == nullptr)
        plug = "";
    const size_t fixed = HeaderLength("", "", version, numparam);
    const size_t room = fixed < static_cast<size_t>(kPresetLineMax) ? kPresetLineMax - fixed : 0;
    const size_t length = Utf8CutLength(plug, std::strlen(plug), room);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(plug[i]);
        out[i] = c < 0x20 || c == ',' ? ' ' : c == '"' ? '\'' : plug[i];
    }
    out[length] = '\0';
}

// Formats an error into message (may be null) and returns 0, the reader's failure result.
int Fail(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Fail(char* message, const char* format, ...)
{
    if (message != nullptr)
    {
        va_list args;
        va_start(args, format);
        if (CLocaleFormatV(message, kPresetMessageSize, format, args) < 0)
            message[0] = '\0';
        va_end(args);
    }
    return 0;
}

// The leading decimal integer of text as atoi reads it, but without overflow: clamped to the int range.
int LeadingInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Reads the next piece of at most kPresetLineMax characters into line and counts it.
bool ReadPiece(FILE* stream, char* line, int* lineNumber)
{
    if (std::fgets(line, kPresetLineMax + 1, stream) == nullptr)
        return false;
    ++*lineNumber;
    return true;
}

// Copies the scanner's token (at most 127 characters) into dst of kPresetLineMax + 1 bytes.
void CopyToken(char* dst, const TextScanner& scanner)
{
    std::memcpy(dst, scanner.Token(), static_cast<size_t>(scanner.TokenLength()) + 1);
}

void SkipWhiteSpace(const char*& cursor)
{
    while (IsSpaceChar(*cursor))
        ++cursor;
}

} // namespace

size_t PresetNameMaxBytes(const char* plug, int version, int numparam)
{
    const size_t length = HeaderLength("", plug != nullptr ? plug : "", version, numparam);
    return length < static_cast<size_t>(kPresetLineMax) ? kPresetLineMax - length : 0;
}

size_t PresetNameSanitize(const char* name, char* out, size_t outSize, size_t maxBytes)
{
    if (outSize == 0)
        return 0;
    if (name == nullptr)
        name = "";
    const size_t limit = maxBytes < outSize - 1 ? maxBytes : outSize - 1;
    const size_t length = Utf8CutLength(name, std::strlen(name), limit);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        out[i] = c == '"' ? '\'' : c < 0x20 ? ' ' : name[i];
    }
    out[length] = '\0';
    return length;
}

void PresetRecordSanitizeName(PresetRecord* record)
{
    if (record == nullptr || record->name == nullptr)
        return;
    // Sanitising never lengthens the name, so it can be done in place.
    const size_t room = PresetNameMaxBytes(record->plug, record->version, record->numparam);
    PresetNameSanitize(record->name, record->name, std::strlen(record->name) + 1, room);
}

bool PresetTextWrite(FILE* stream, const PresetRecord* record, const float* defaults)
{
    if (stream == nullptr || record == nullptr)
        return false;
    const int count = record->numparam < 0                  ? 0
                      : record->numparam > kPresetMaxParams ? kPresetMaxParams
                                                            : record->numparam;
    char plug[kPresetLineMax + 1];
    SanitizePlug(record->plug, record->version, count, plug);
    char name[kPresetLineMax + 1];
    PresetNameSanitize(record->name, name, sizeof name, PresetNameMaxBytes(plug, record->version, count));

    CLocaleScope cLocale;
    bool ok = std::fprintf(stream, kHeaderFormat, name, plug, record->version, count) >= 0;
    for (int i = 0; i < count; ++i)
    {
        float value = record->values != nullptr ? record->values[i] : 0.0f;
        if (!std::isfinite(value))
            value = defaults != nullptr && std::isfinite(defaults[i]) ? defaults[i] : 0.0f;
        const bool lastOfLine = (i + 1) % kValuesPerLine == 0 || i + 1 == count;
        ok = std::fprintf(stream, "%g%s", static_cast<double>(value), lastOfLine ? "\n" : " ") >= 0 && ok;
    }
    return ok;
}

int PresetTextReadHeader(const char* cursor, int lineNumber, PresetHeader* header, char* message)
{
    if (message != nullptr)
        message[0] = '\0';
    header->name[0] = '\0';
    header->plug[0] = '\0';
    header->version = 0;
    header->numparam = 0;
    TextScanner scanner;
    int numparam = 0;
    for (;;)
    {
        SkipWhiteSpace(cursor);
        if (*cursor == '\0')
            break;
        // A key ends at white space, so it must be followed by a blank before its '='.
        char key[kPresetLineMax + 1];
        scanner.NextWord(cursor);
        CopyToken(key, scanner);
        SkipWhiteSpace(cursor);
        if (*cursor != '=')
            return Fail(message, "expected '=', line %d", lineNumber);
        ++cursor;
        SkipWhiteSpace(cursor);
        if (*cursor == '"')
        {
            ++cursor;
            scanner.AcceptUntil(cursor, "\"");
            if (*cursor != '"')
                return Fail(message, "unterminated string, line %d", lineNumber);
            ++cursor;
        }
        else
        {
            scanner.AcceptUntil(cursor, ",\r\n");
        }
        if (*cursor == ',')
            ++cursor;
        const char* value = scanner.Token();
        if (std::strcmp(key, "name") == 0)
            CopyToken(header->name, scanner);
        else if (std::strcmp(key, "plug") == 0)
            CopyToken(header->plug, scanner);
        else if (std::strcmp(key, "version") == 0)
            header->version = LeadingInt(value);
        else if (std::strcmp(key, "numparam") == 0)
            numparam = LeadingInt(value);
    }
    if (numparam < 0)
        numparam = 0;
    if (numparam > kPresetMaxParams)
        return Fail(message, "numparam too large, line %d", lineNumber);
    header->numparam = numparam;
    return 1;
}

int PresetTextRead(FILE* stream, PresetRecordList* out, char* message)
{
    if (message != nullptr)
        message[0] = '\0';
    if (stream == nullptr || out == nullptr)
        return Fail(message, "read error, line %d", 0);

    char line[kPresetLineMax + 1];
    int lineNumber = 0;
    TextScanner scanner;
    while (ReadPiece(stream, line, &lineNumber))
    {
        const char* cursor = line;
        if (lineNumber == 1 && std::strncmp(cursor, "\xEF\xBB\xBF", 3) == 0)
            cursor += 3;
        if (*cursor == ';')
            continue;
        const char* word = scanner.NextWord(cursor);
        if (*word == '\0')
            continue;
        if (std::strcmp(word, "preset") != 0)
            return Fail(message, "unknown command '%s', line %d", word, lineNumber);

        PresetHeader header;
        if (PresetTextReadHeader(cursor, lineNumber, &header, message) == 0)
            return 0;
        const int numparam = header.numparam;
        PresetRecord* record = PresetRecordCreate(header.name, header.plug, header.version, numparam);
        if (record == nullptr)
            return Fail(message, "out of memory, line %d", lineNumber);
        int count = 0;
        while (count < numparam)
        {
            if (!ReadPiece(stream, line, &lineNumber))
            {
                PresetRecordFree(record);
                if (std::ferror(stream))
                    return Fail(message, "read error, line %d", lineNumber);
                return Fail(message, "unexpected EOF, line %d", lineNumber);
            }
            // The numbers of a line are read until the first text that does not start a number.
            const char* values = line;
            while (count < numparam && scanner.ScanFloat(values, &record->values[count]))
                ++count;
        }
        PresetRecordListAppend(out, record);
    }
    if (std::ferror(stream))
        return Fail(message, "read error, line %d", lineNumber);
    return 1;
}
