// libFuzzer target for the preset text reader: any bytes as a preset file.
// Checks that reading never fails the invariants the preset manager relies on
// and that whatever was read, written back, reads back whole.
//
// Build (clang): CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARVEX_BUILD_FUZZERS=ON
//   -DTARVEX_BUILD_PLUGIN=OFF -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF
//   -DTARVEX_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
// (the last two instrument the libraries too, so the fuzzer sees coverage inside the reader).
// Run: build-fuzz/fuzz/PresetTextReadFuzz -max_len=4096 corpus/
#include "plugin/core/PresetText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

int ReadBuffer(const char* data, size_t size, PresetRecordList* list, char* message)
{
    PresetRecordListInit(list);
    FILE* stream = size > 0 ? fmemopen(const_cast<char*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (stream == nullptr)
        return -1;
    const int result = PresetTextRead(stream, list, message);
    std::fclose(stream);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PresetRecordList list;
    char message[kPresetMessageSize];
    std::memset(message, 'X', sizeof message);
    const int result = ReadBuffer(reinterpret_cast<const char*>(data), size, &list, message);
    if (result < 0)
        return 0;
    Check(result == 0 || result == 1, "result is 0 or 1");
    Check(std::memchr(message, '\0', sizeof message) != nullptr, "message terminated");
    int count = 0;
    const PresetRecord* last = nullptr;
    for (const PresetRecord* r = list.head; r != nullptr; r = r->next, ++count)
    {
        Check(r->name != nullptr && r->plug != nullptr, "texts present");
        Check(r->numparam >= 0 && r->numparam <= kPresetMaxParams, "count in range");
        Check(r->numparam == 0 || r->values != nullptr, "values present");
        last = r;
    }
    Check(list.tail == last, "tail is the last record");

    char* saved = nullptr;
    size_t savedSize = 0;
    FILE* out = open_memstream(&saved, &savedSize);
    if (out != nullptr)
    {
        for (const PresetRecord* r = list.head; r != nullptr; r = r->next)
            PresetTextWrite(out, r);
        std::fclose(out);
        PresetRecordList again;
        char againMessage[kPresetMessageSize];
        Check(ReadBuffer(saved, savedSize, &again, againMessage) == 1, "a written file reads back");
        Check(PresetRecordListCount(&again) == count, "every written record reads back");
        PresetRecordListFree(&again);
        std::free(saved);
    }
    PresetRecordListFree(&list);
    return 0;
}
