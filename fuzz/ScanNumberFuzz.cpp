// libFuzzer target for the number scanner and every value format: any bytes
// as typed text, parsed by each descriptor, and the parsed value (or the first
// four bytes as a float, NaN and infinities included) formatted by each.
// Texts must stay within 127 characters and the scanner within its input.
//
// Build as described in PresetTextReadFuzz.cpp; run: build-fuzz/fuzz/ScanNumberFuzz -max_len=512
#include "engine/base/TextScanner.h"
#include "engine/fx/ParamFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

const ParamFormat* const kFormats[] = {
    &FmtLearnTime,  &FmtLookahead,  &FmtKneeName,   &FmtKneeTable, &FmtScale,       &FmtFreqKhz,
    &FmtTimeMs,     &FmtFreq3,      &FmtTimeMsInt,  &FmtOnOff,     &FmtOctaves,     &FmtDbCut,
    &FmtFreq5,      &FmtDb,         &FmtInteger,    &FmtRatio,     &FmtOffBypassOn, &FmtSec1,
    &FmtPercent,    &FmtScaleFirst, &FmtSec3,       &FmtPlain3,    &FmtCents,       &FmtFilterType,
    &FmtRatioToOne, &FmtSecAsMs,    &FmtPercentInt, &FmtWidth,     &FmtDegrees,
};

void CheckText(const char* text)
{
    Check(std::memchr(text, '\0', kParamTextSize) != nullptr, "text terminated within 128 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);

    TextScanner scanner;
    const char* cursor = begin;
    while (*cursor != '\0')
    {
        const char* before = cursor;
        double value = 0.0;
        const bool found = scanner.ScanDouble(cursor, &value);
        Check(cursor >= before && cursor <= end, "cursor stays in the text");
        Check(scanner.TokenLength() <= TextScanner::kCapacity - 1, "token within 127 characters");
        if (!found && cursor == before)
            ++cursor; // step over a character that starts no number
    }
    cursor = begin;
    while (*cursor != '\0')
    {
        scanner.NextWord(cursor);
        Check(cursor <= end, "word cursor stays in the text");
        if (*cursor != '\0')
            ++cursor;
    }

    float raw = 0.0f;
    if (size >= sizeof raw)
        std::memcpy(&raw, data, sizeof raw);
    char out[kParamTextSize];
    for (const ParamFormat* fmt : kFormats)
    {
        const float parsed = ParamFormat::Parse(fmt, begin);
        for (float value : {parsed, raw})
        {
            ParamFormat::Format(fmt, value, out);
            CheckText(out);
            ParamFormat::FormatNumber(fmt, value, out);
            CheckText(out);
        }
    }
    return 0;
}
