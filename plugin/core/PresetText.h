// The user preset text file: a sequence of records, each a header line
//     preset name = "Fast Gate", plug = Tarvex 6, version = 607, numparam = 10
// followed by its values, six to a line, printed with "%g" in the C locale.
// Lines starting with ';' are comments. The reader reads lines in pieces of at
// most 127 characters, so a header line, its newline included, must fit in 127.
//
// Names are UTF-8 bytes (convert from and to JUCE strings with fromUTF8 and
// toRawUTF8 only). The format has no escapes: a name with a double quote or a
// line break cannot be read back, so every name is passed through
// PresetNameSanitize where it enters the system, and the writer applies it too.
#pragma once

#include "plugin/core/PresetRecord.h"

#include <cstddef>
#include <cstdio>

// Length of the pieces the reader reads: a line holds at most this many characters, its newline included.
constexpr int kPresetLineMax = 127;
// Room of the reader's error message, its terminating zero included.
constexpr int kPresetMessageSize = 256;
// Largest value count the reader accepts in a header; a larger one ends the reading with an error.
constexpr int kPresetMaxParams = 4096;

// The longest name (in bytes) whose header line with this plug name, version and count still fits in a
// 127-character piece, newline included: 63 for "Tarvex 6", 607, 10. 0 when even an empty name does not fit.
size_t PresetNameMaxBytes(const char* plug, int version, int numparam);

// Copies name into out (outSize bytes) in a form the file can carry: a double quote becomes an apostrophe,
// every byte below 0x20 a blank, and the text is cut to at most maxBytes bytes (and outSize - 1) without
// splitting a UTF-8 sequence. Returns the length written; a null name gives "". Nothing for outSize 0.
size_t PresetNameSanitize(const char* name, char* out, size_t outSize, size_t maxBytes);

// Sanitises the record's name in place so that its header line fits (PresetNameMaxBytes of its plug name,
// version and count). Null or nameless records are left alone.
void PresetRecordSanitizeName(PresetRecord* record);

// Writes one record to an open text stream: the header line, then the values, six to a line. A non-finite
// value is written as defaults[k] when defaults is given (it must then hold at least the record's numparam
// values: a record read from a file may carry any count) and that is finite, else as 0, since the reader
// cannot read "nan" or "inf". The name is sanitised on the way out, a plug name loses commas, control bytes
// and double quotes, and a count above kPresetMaxParams is cut to it, so the file always reads back.
// Returns false on a write error or a null stream or record.
bool PresetTextWrite(FILE* stream, const PresetRecord* record, const float* defaults = nullptr);

// The key-value pairs of one header line.
struct PresetHeader
{
    char name[kPresetLineMax + 1];
    char plug[kPresetLineMax + 1];
    int version;
    int numparam; // 0 .. kPresetMaxParams
};

// Reads the key-value pairs of a header line from cursor (just after its keyword "preset") as PresetTextRead
// does: 1, or 0 with the reader's message for line lineNumber in message (kPresetMessageSize bytes, may be
// null). Missing keys keep their defaults (empty texts, 0); a negative numparam reads as 0.
int PresetTextReadHeader(const char* cursor, int lineNumber, PresetHeader* header, char* message);

// Reads every record of an open text stream and appends them to out. Returns 1 on success with message
// (kPresetMessageSize bytes, may be null) set to "", or 0 with the error text and its line number in
// message: "unknown command '%s', line %d", "expected '=', line %d", "unterminated string, line %d",
// "unexpected EOF, line %d", "numparam too large, line %d", "out of memory, line %d" or
// "read error, line %d". Records completed before an error stay in out and belong to the caller.
// A leading UTF-8 byte-order mark is skipped; a negative numparam reads as 0.
int PresetTextRead(FILE* stream, PresetRecordList* out, char* message);
