/*
 * Turns parameter values into display text and typed text back into values, driven by constant
 * descriptors. Format uses a descriptor's full-text callback if it has one, and otherwise joins
 * the results of FormatNumber and FormatUnit; Parse goes through the descriptor's parser or
 * ParseDefaultNumber. The callbacks share a few helpers: PrintNumber for bounded number output,
 * TruncClamped for turning a float into an index, and ScanLeading for reading one number. Choice
 * lists serve both directions, so a label shown for an index parses back to that index. Apart from
 * Init, which rewrites a descriptor, the functions keep no state between calls.
 */
#include "engine/fx/ParamFormat.h"

#include "engine/base/CLocale.h"
#include "engine/base/TextScanner.h"

#include <cstring>

namespace
{

// Scratch room for a text built from two 127-character parts (number, blank, unit) before it is cut.
constexpr int kScratchSize = 2 * kParamTextSize;

// Prints one number with format in the C locale into dst of size bytes; "" when size is too small.
void PrintNumber(char* dst, int size, const char* format, double value)
{
    if (size <= 0)
        return;
    char scratch[kScratchSize];
    // A negative result means the text cannot be relied on, so it becomes empty before the copy.
    if (CLocaleFormat(scratch, sizeof scratch, format, value) < 0)
        scratch[0] = '\0';
    CopyTextBounded(dst, scratch, size);
}

// The printf format of a descriptor, with "%g" when there is none.
const char* NumberFormatOf(const ParamFormat* fmt)
{
    // An empty format falls back to "%g" here because callers such as FormatPercent have a number
    // to print in any case; FormatNumber treats an empty format as "no number" instead.
    return fmt != nullptr && fmt->printfFormat[0] != '\0' ? fmt->printfFormat : "%g";
}

// Truncates value towards zero after clamping it in float to lo..hi, so a NaN or a huge value never reaches
// the integer conversion; NaN gives lo.
int TruncClamped(float value, int lo, int hi)
{
    // Written as a negated >= because every comparison with NaN is false, so NaN lands here along
    // with values below lo.
    if (!(value >= static_cast<float>(lo)))
        return lo;
    if (value >= static_cast<float>(hi))
        return hi;
    // Only values from lo up to just below hi get this far, so the cast cannot overflow: with
    // 0..3, 2.7 gives 2, while 3.5 has already returned 3.
    return static_cast<int>(value);
}

char FoldCase(char c)
{
    // Only A to Z change ('K' becomes 'k'); digits, blanks and bytes outside ASCII pass through.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII comparison ignoring case (independent of the locale's character classes).
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    }
    // The loop stops at the end of the shorter text, so they are equal only if both ended: "On"
    // against "Only" compares the zero with 'l' and fails.
    return *a == *b;
}

// One number from the start of text (after white space) in *value; cursor is left after it. False, with
// *value 0, when there is none.
bool ScanLeading(const char*& cursor, double* value)
{
    *value = 0.0;
    if (cursor == nullptr)
        return false;
    TextScanner scanner;
    return scanner.ScanDouble(cursor, value);
}

// Skips " \t\n\r" and tells whether a run of c (either case) follows.
bool SuffixFollows(const char* cursor, char c)
{
    while (IsSpaceChar(*cursor))
        ++cursor;
    // Only the text's character is folded, so c must be passed in lower case.
    return FoldCase(*cursor) == c;
}

// The position in each list is the parameter value, so reordering entries changes what existing
// values mean. FormatKneeName and FormatLookahead also rely on fixed positions, such as "Off" at
// 0.
const ParamChoice kGateKneeItems[] = {{12.0f, "Soft"}, {6.0f, "Medium"}, {0.0f, "Hard"}};
const ParamChoice kGateLookItems[] = {{0.0f, "Off"}, {1.0f, "1 ms"}, {2.0f, "2 ms"}, {5.0f, "5 ms"}};
const ParamChoice kLearnTimeItems[] = {{0.05f, "50 msec"}, {0.1f, "100 msec"}, {0.2f, "200 msec"},
                                       {0.5f, "500 msec"}, {1.0f, "1 sec"},    {2.0f, "2 sec"},
                                       {5.0f, "5 sec"},    {0.0f, "Manual"}};

// Row order is the parameter value here too, and kNumFilterTypes must match the number of names
// because it bounds both the clamp and the search.
const char* const kFilterTypeNames[] = {"P-metric", "Lo Shelf", "Hi Shelf", "Vint LS", "Vint HS", "Lopass",
                                        "Hipass",   "Notch",    "Bandp",    "Res LS",  "Res HS"};
constexpr int kNumFilterTypes = 11;

// A choice index typed as a name of the list, else as a number.
float ParseChoice(const ParamChoiceList& list, const char* text)
{
    // Labels go first because their digits are not indices: "5 ms" in the lookahead list is index
    // 3, while the number parse would give 5. A bare "2" matches no label and becomes index 2.
    const int index = ParamChoiceFind(list, text);
    return index >= 0 ? static_cast<float>(index) : ParseDefaultNumber(text);
}

} // namespace

// Each count must equal its array's length; the label and value lookups clamp to it and nothing
// else checks the bounds.
const ParamChoiceList kGateKneeChoices = {kGateKneeItems, 3};
const ParamChoiceList kGateLookChoices = {kGateLookItems, 4};
const ParamChoiceList kLearnTimeChoices = {kLearnTimeItems, 8};

// Assigning a freshly built descriptor also clears unitText. Only the string pointers are stored,
// so both strings must outlive the descriptor.
void ParamFormat::Init(const char* newUnit, const char* newPrintfFormat, ParamFormatTextFn newNumberText,
                       ParamFormatTextFn newFullText, ParamFormatParseFn newParse)
{
    *this = ParamFormat(newUnit, newPrintfFormat, newNumberText, newFullText, newParse);
}

void ParamFormat::Format(const ParamFormat* fmt, float value, char* dst)
{
    if (fmt == nullptr)
    {
        PrintNumber(dst, kParamTextSize, "%g", value);
        return;
    }
    if (fmt->fullText != nullptr)
    {
        fmt->fullText(fmt, value, dst, kParamTextSize);
        // Forces a zero into the last byte, so the text is terminated even if a callback filled
        // all 128 bytes.
        dst[kParamTextSize - 1] = '\0';
        return;
    }
    char number[kParamTextSize];
    char unit[kParamTextSize];
    FormatNumber(fmt, value, number);
    FormatUnit(fmt, value, unit);
    if (unit[0] == '\0')
    {
        CopyParamText(dst, number);
        return;
    }
    // Number, blank and unit can reach 255 characters: join them in a scratch buffer, then cut to 127.
    char joined[kScratchSize];
    // The longest case is 127 + 1 + 127 characters plus the zero, 256 bytes, which is exactly
    // kScratchSize.
    const size_t numberLength = std::strlen(number);
    const size_t unitLength = std::strlen(unit);
    CopyBytes(joined, number, numberLength);
    joined[numberLength] = ' ';
    CopyBytes(joined + numberLength + 1, unit, unitLength);
    joined[numberLength + 1 + unitLength] = '\0';
    CopyParamText(dst, joined);
}

void ParamFormat::FormatNumber(const ParamFormat* fmt, float value, char* dst)
{
    if (fmt != nullptr && fmt->numberText != nullptr)
    {
        fmt->numberText(fmt, value, dst, kParamTextSize);
        dst[kParamTextSize - 1] = '\0';
        return;
    }
    // A descriptor with an empty format has no number part, whereas a null descriptor passes this
    // test and prints with "%g".
    if (fmt != nullptr && fmt->printfFormat[0] == '\0')
    {
        dst[0] = '\0';
        return;
    }
    PrintNumber(dst, kParamTextSize, NumberFormatOf(fmt), value);
}

void ParamFormat::FormatUnit(const ParamFormat* fmt, float value, char* dst)
{
    if (fmt != nullptr && fmt->unitText != nullptr)
    {
        fmt->unitText(fmt, value, dst, kParamTextSize);
        dst[kParamTextSize - 1] = '\0';
        return;
    }
    CopyParamText(dst, fmt != nullptr ? fmt->unit : "");
}

float ParamFormat::Parse(const ParamFormat* fmt, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    if (fmt != nullptr && fmt->parse != nullptr)
        return fmt->parse(fmt, text);
    return ParseDefaultNumber(text);
}

void CopyParamText(char* dst, const char* src)
{
    CopyTextBounded(dst, src, kParamTextSize);
}

void CopyTextBounded(char* dst, const char* src, int size)
{
    if (size <= 0)
        return;
    int i = 0;
    if (src != nullptr)
    {
        // Stops one short of size to keep room for the zero: size 4 turns "Medium" into "Med", and
        // size 1 leaves just the zero.
        for (; i < size - 1 && src[i] != '\0'; ++i)
            dst[i] = src[i];
    }
    dst[i] = '\0';
}

float ParseDefaultNumber(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* cursor = std::strpbrk(text, "+-0123456789.");
    if (cursor == nullptr)
        return 0.0f;
    double value = 0.0;
    // The result can be ignored because ScanLeading leaves value at 0 when it finds no number.
    ScanLeading(cursor, &value);
    return NarrowToFloat(value);
}

void FormatOnOff(const ParamFormat*, float value, char* dst, int size)
{
    // NaN fails the comparison and reads "Off".
    CopyTextBounded(dst, value >= 0.5f ? "On" : "Off", size);
}

void FormatNumber5(const ParamFormat*, float value, char* dst, int size)
{
    // Each threshold is half a unit of the last printed digit below the next power of ten, so a value that
    // would round up into the next decade is already printed with one decimal fewer.
    const double v = value;
    // 9.99996 is past the first threshold and prints as "10.000"; with four decimals it would
    // round up to "10.0000", one digit too many.
    const char* format = v < 9.99995   ? "%.4f"
                         : v < 99.9995 ? "%.3f"
                         : v < 999.995 ? "%.2f"
                         : v < 9999.95 ? "%.1f"
                                       : "%.0f";
    PrintNumber(dst, size, format, v);
}

void FormatNumber3(const ParamFormat*, float value, char* dst, int size)
{
    const double v = value;
    // Same scheme with three digits: 9.996 takes "%.1f" and prints "10.0", not "10.00".
    const char* format = v < 9.995 ? "%.2f" : v < 99.95 ? "%.1f" : "%.0f";
    PrintNumber(dst, size, format, v);
}

void FormatFreqKhz(const ParamFormat*, float value, char* dst, int size)
{
    // The unit changes with the value, so it is part of the format and this has to be a full-text
    // callback; as a number callback it would get the descriptor's "Hz" added again.
    if (value < 1000.0f)
        PrintNumber(dst, size, "%.0f Hz", value);
    else
        PrintNumber(dst, size, value < 10000.0f ? "%.2f kHz" : "%.1f kHz", value / 1000.0f);
}

void FormatTimeMsNumber(const ParamFormat*, float value, char* dst, int size)
{
    // The steps must match those in FormatTimeMs, otherwise the number alone and the full text
    // would show different precision for one value.
    PrintNumber(dst, size, value < 1.0f ? "%.2f" : value < 10.0f ? "%.1f" : "%.0f", value);
}

void FormatTimeMs(const ParamFormat*, float value, char* dst, int size)
{
    PrintNumber(dst, size, value < 1.0f ? "%.2f ms" : value < 10.0f ? "%.1f ms" : "%.0f ms", value);
}

void FormatSecAsMs(const ParamFormat* fmt, float value, char* dst, int size)
{
    // Scales in double and leaves the unit to the descriptor: 0.25 with "%.0f" gives "250", and
    // Format adds "ms".
    PrintNumber(dst, size, NumberFormatOf(fmt), static_cast<double>(value) * 1000.0);
}

void FormatPercent(const ParamFormat* fmt, float value, char* dst, int size)
{
    PrintNumber(dst, size, NumberFormatOf(fmt), static_cast<double>(value) * 100.0);
}

void FormatUnitFirst(const ParamFormat* fmt, float value, char* dst, int size)
{
    // The unit is copied as text, never used as part of a printf format.
    char number[kParamTextSize];
    PrintNumber(number, kParamTextSize, NumberFormatOf(fmt), value);
    char joined[kScratchSize];
    const char* unit = fmt != nullptr ? fmt->unit : "";
    // Capping the unit at 127 characters keeps unit, number and zero within 255 bytes, inside the
    // 256 of joined.
    const size_t unitLength = std::strlen(unit) < kParamTextSize - 1 ? std::strlen(unit) : kParamTextSize - 1;
    const size_t numberLength = std::strlen(number);
    CopyBytes(joined, unit, unitLength);
    CopyBytes(joined + unitLength, number, numberLength);
    joined[unitLength + numberLength] = '\0';
    CopyTextBounded(dst, joined, size);
}

void FormatOffBypassOn(const ParamFormat*, float value, char* dst, int size)
{
    // The clamp range reaches one step past the named values on both sides, so 3 and above, like
    // negatives and NaN, read "Off" instead of sticking to "On".
    const int i = TruncClamped(value, -1, 3);
    CopyTextBounded(dst, i == 1 ? "Bypass" : i == 2 ? "On" : "Off", size);
}

void FormatWidth(const ParamFormat*, float value, char* dst, int size)
{
    // Exact comparison works since 0, 0.5 and 1 have exact float forms, and ParseWidth returns
    // just these for the three words. Other values print as a percentage of 200: 0.75 gives
    // "150%".
    if (value == 0.0f)
        CopyTextBounded(dst, "mono", size);
    else if (value == 0.5f)
        CopyTextBounded(dst, "stereo", size);
    else if (value == 1.0f)
        CopyTextBounded(dst, "max", size);
    else
        PrintNumber(dst, size, "%.0f%%", static_cast<double>(value) * 200.0);
}

void FormatFilterType(const ParamFormat*, float value, char* dst, int size)
{
    // Out-of-range values show the nearest end: 20 gives row 10, "Res HS", and NaN gives row 0.
    CopyTextBounded(dst, FilterTypeName(TruncClamped(value, 0, kNumFilterTypes - 1)), size);
}

void FormatLookahead(const ParamFormat*, float value, char* dst, int size)
{
    // Indices outside 1..3 (after truncation) read "Off".
    const int i = TruncClamped(value, -1, kGateLookChoices.count);
    // The upper clamp is count, not count - 1, so a value of 7 becomes 4, fails the range test and
    // reads "Off" instead of "5 ms".
    CopyTextBounded(dst, ParamChoiceLabel(kGateLookChoices, i >= 1 && i < kGateLookChoices.count ? i : 0),
                    size);
}

void FormatKnee(const ParamFormat*, float value, char* dst, int size)
{
    // Clamps at both ends, so -3 reads "Soft"; FormatKneeName shows "Hard" for the same value.
    CopyTextBounded(dst, ParamChoiceLabel(kGateKneeChoices, ParamChoiceIndex(kGateKneeChoices, value)), size);
}

void FormatKneeName(const ParamFormat*, float value, char* dst, int size)
{
    // Truncated 0 and 1 name the soft and medium knees; everything else, negative values too, is hard.
    const int i = TruncClamped(value, -1, 2);
    CopyTextBounded(dst, ParamChoiceLabel(kGateKneeChoices, i == 0 || i == 1 ? i : 2), size);
}

void FormatLearnTime(const ParamFormat*, float value, char* dst, int size)
{
    CopyTextBounded(dst, ParamChoiceLabel(kLearnTimeChoices, ParamChoiceIndex(kLearnTimeChoices, value)),
                    size);
}

float ParseOnOff(const ParamFormat*, const char* text)
{
    // The whole text has to match, so "1" or "on" followed by a blank gives 0.
    return text != nullptr && EqualsIgnoringCase(text, "ON") ? 1.0f : 0.0f;
}

float ParseFreq(const ParamFormat*, const char* text)
{
    double value = 0.0;
    // The scan moves text past the number, which is why the suffix test below can start from text.
    // A null text also returns here, before SuffixFollows would dereference it.
    if (!ScanLeading(text, &value))
        return 0.0f;
    // Kilohertz typed as "2k", "2 K" or a plain number below 20 ("15" means 15000 Hz).
    if (SuffixFollows(text, 'k') || value < 20.0)
        value *= 1000.0;
    return NarrowToFloat(value);
}

float ParseTimeMs(const ParamFormat*, const char* text)
{
    double value = 0.0;
    // As in ParseFreq, text now points behind the number: "0.2s" finds the 's' and gives 200,
    // while "2 ms" finds 'm' first.
    if (!ScanLeading(text, &value))
        return 0.0f;
    // Seconds typed as "2s" or "2 sec"; "2 ms" stays 2.
    if (SuffixFollows(text, 's'))
        value *= 1000.0;
    return NarrowToFloat(value);
}

float ParseDbCut(const ParamFormat*, const char* text)
{
    double value = 0.0;
    ScanLeading(text, &value);
    // "30" and "-30" both give -30, so a cut can be typed without its sign.
    return NarrowToFloat(value > 0.0 ? -value : value);
}

float ParseAfterColon(const ParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* colon = std::strchr(text, ':');
    // Without a colon the scan covers the whole text, so "1:4.0" and "4" both give 4.
    const char* cursor = colon != nullptr ? colon + 1 : text;
    double value = 0.0;
    ScanLeading(cursor, &value);
    return NarrowToFloat(value);
}

float ParseMsAsSec(const ParamFormat*, const char* text)
{
    double value = 0.0;
    ScanLeading(text, &value);
    // The inverse of FormatSecAsMs: "250" gives 0.25.
    return NarrowToFloat(value / 1000.0);
}

float ParsePercent(const ParamFormat*, const char* text)
{
    double value = 0.0;
    ScanLeading(text, &value);
    return NarrowToFloat(value / 100.0);
}

float ParseOffBypassOn(const ParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    if (EqualsIgnoringCase(text, "Bypass"))
        return 1.0f;
    if (EqualsIgnoringCase(text, "On"))
        return 2.0f;
    return 0.0f;
}

float ParseWidth(const ParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    if (IsWord(text))
    {
        if (EqualsIgnoringCase(text, "stereo"))
            return 0.5f;
        if (EqualsIgnoringCase(text, "max"))
            return 1.0f;
        return 0.0f; // "mono" and any other word
    }
    double value = 0.0;
    ScanLeading(text, &value);
    // The limits are those of the 0..1 width scale: "250" is held at 200 and gives 1, and "100"
    // gives 0.5, which FormatWidth shows as "stereo".
    value = value < 0.0 ? 0.0 : value > 200.0 ? 200.0 : value;
    return static_cast<float>(value / 200.0);
}

float ParseFilterType(const ParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // Needs the full name in any case: "lo shelf" gives 1. An unknown name gives 0, the same
    // result as "P-metric".
    for (int i = 0; i < kNumFilterTypes; ++i)
    {
        if (EqualsIgnoringCase(text, kFilterTypeNames[i]))
            return static_cast<float>(i);
    }
    return 0.0f;
}

float ParseLookahead(const ParamFormat*, const char* text)
{
    return ParseChoice(kGateLookChoices, text);
}

float ParseKnee(const ParamFormat*, const char* text)
{
    // A typed number is taken as an index, not as a width in dB: "1" selects "Medium".
    return ParseChoice(kGateKneeChoices, text);
}

float ParseLearnTime(const ParamFormat*, const char* text)
{
    return ParseChoice(kLearnTimeChoices, text);
}

int ParamChoiceIndex(const ParamChoiceList& list, float value)
{
    // Needs a list with at least one entry, as do the two lookups below, since the last valid
    // index is count - 1.
    return TruncClamped(value, 0, list.count - 1);
}

const char* ParamChoiceLabel(const ParamChoiceList& list, int index)
{
    return list.items[index < 0 ? 0 : index >= list.count ? list.count - 1 : index].label;
}

float ParamChoiceValue(const ParamChoiceList& list, int index)
{
    return list.items[index < 0 ? 0 : index >= list.count ? list.count - 1 : index].value;
}

int ParamChoiceFind(const ParamChoiceList& list, const char* text)
{
    if (text == nullptr)
        return -1;
    while (IsSpaceChar(*text))
        ++text;
    // Trailing blanks are left out by shortening length, so the caller's text is not modified.
    size_t length = std::strlen(text);
    while (length > 0 && IsSpaceChar(text[length - 1]))
        --length;
    for (int i = 0; i < list.count; ++i)
    {
        const char* label = list.items[i].label;
        // Equal lengths rule out prefix matches and keep label[k] in bounds below: " 5 MS " trims
        // to four characters and matches "5 ms".
        if (std::strlen(label) != length)
            continue;
        size_t k = 0;
        while (k < length && FoldCase(text[k]) == FoldCase(label[k]))
            ++k;
        if (k == length)
            return i;
    }
    return -1;
}

const char* FilterTypeName(int i)
{
    return kFilterTypeNames[i < 0 ? 0 : i >= kNumFilterTypes ? kNumFilterTypes - 1 : i];
}

// These constants are visible to other files only because the header declares them extern; a const
// at namespace scope is otherwise local to its file. Descriptors with an empty unit and format
// rely on their number callback for the entire text.
const ParamFormat FmtLearnTime("", "", FormatLearnTime, nullptr, ParseLearnTime);
const ParamFormat FmtLookahead("", "", FormatLookahead, nullptr, ParseLookahead);
const ParamFormat FmtKneeName("", "", FormatKneeName, nullptr, ParseKnee);
const ParamFormat FmtKneeTable("", "", FormatKnee, nullptr, ParseKnee);
const ParamFormat FmtScale("x", "%.3f");
// Full text and parts differ here: 1500 formats as "1.50 kHz", but its number part is "1500" and
// its unit "Hz".
const ParamFormat FmtFreqKhz("Hz", "%.0f", nullptr, FormatFreqKhz, ParseFreq);
// The number text (host lanes) uses the same precision steps as the full text, so 0.1 ms reads "0.10".
const ParamFormat FmtTimeMs("ms", "%.0f", FormatTimeMsNumber, FormatTimeMs, ParseTimeMs);
const ParamFormat FmtFreq3("Hz", "%.3f", FormatNumber3);
const ParamFormat FmtTimeMsInt("ms", "%.0f", nullptr, nullptr, ParseTimeMs);
const ParamFormat FmtOnOff("", "", FormatOnOff, nullptr, ParseOnOff);
const ParamFormat FmtOctaves("oct", "%.3f");
const ParamFormat FmtDbCut("dB", "%.1f", nullptr, nullptr, ParseDbCut);
const ParamFormat FmtFreq5("Hz", "%.3f", FormatNumber5);
const ParamFormat FmtDb("dB", "%.1f");
const ParamFormat FmtInteger("", "%.0f");
// Needs its own parser because the default one would stop at the leading 1 of "1:4.0";
// FmtRatioToOne can use the default since its ratio comes first.
const ParamFormat FmtRatio("", "1:%.1f", nullptr, nullptr, ParseAfterColon);

const ParamFormat FmtOffBypassOn("", "", FormatOffBypassOn, nullptr, ParseOffBypassOn);
const ParamFormat FmtSec1("sec", "%.1f");
// Formatter and parser must stay a pair, one multiplying by 100 and the other dividing.
// FmtPercentInt does neither, as its value is already in percent.
const ParamFormat FmtPercent("%", "%.0f", FormatPercent, nullptr, ParsePercent);
// The default parse drops the leading 'x', so the displayed "x1.50" reads back as 1.5.
const ParamFormat FmtScaleFirst("x", "%.2f", nullptr, FormatUnitFirst);
const ParamFormat FmtSec3("sec", "%.3f");
const ParamFormat FmtPlain3("", "%.3f");
const ParamFormat FmtCents("cents", "%.1f");
const ParamFormat FmtFilterType("", "", FormatFilterType, nullptr, ParseFilterType);
const ParamFormat FmtRatioToOne("", "%.1f:1");
const ParamFormat FmtSecAsMs("ms", "%.0f", FormatSecAsMs, nullptr, ParseMsAsSec);
const ParamFormat FmtPercentInt("%", "%.0f");
// FormatWidth brings its own formats and percent sign, so "%.0f" is not used for the text and the
// unit stays empty.
const ParamFormat FmtWidth("", "%.0f", FormatWidth, nullptr, ParseWidth);
const ParamFormat FmtDegrees("deg", "%.0f");
