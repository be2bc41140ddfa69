// Helpers of the preset tests: write records to text and read text through a stream.
#pragma once

#include "plugin/core/PresetText.h"

#include <cstdio>
#include <string>

// The text PresetTextWrite produces for record (with optional defaults for non-finite values).
inline std::string WrittenText(const PresetRecord* record, const float* defaults = nullptr)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr)
        return "";
    PresetTextWrite(stream, record, defaults);
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

// Reads text through PresetTextRead into list; message receives the error text.
inline int ReadText(const std::string& text, PresetRecordList* list, char* message)
{
    PresetRecordListInit(list);
    // fmemopen of an empty buffer is refused on some C libraries: read an empty file from /dev/null.
    FILE* stream = text.empty() ? std::fopen("/dev/null", "r")
                                : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (stream == nullptr)
        return -1;
    const int result = PresetTextRead(stream, list, message);
    std::fclose(stream);
    return result;
}
