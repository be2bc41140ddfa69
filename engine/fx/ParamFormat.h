// Value formats of the parameter rows: how a plain value becomes the text that
// hosts and the editor show ("-6.0 dB", "1:4.0", "2 ms", "Soft") and how a
// typed text becomes a value again ("1.5k", "0.2s", "-12").
//
// A descriptor is constant static data shared by every instance and thread.
// Every text is at most 127 characters in a caller's buffer of 128 bytes, and
// every number is formatted and parsed in the C locale.
#pragma once

struct ParamFormat;

// Size of every parameter text buffer; a text holds at most kParamTextSize - 1 characters.
constexpr int kParamTextSize = 128;

// Writes the text of value into dst (size bytes, always 128): at most size - 1 characters and a zero.
using ParamFormatTextFn = void (*)(const ParamFormat* fmt, float value, char* dst, int size);
// Turns a text into a plain value (not clamped; the row clamps).
using ParamFormatParseFn = float (*)(const ParamFormat* fmt, const char* text);

struct ParamFormat
{
    ParamFormatTextFn unitText;   // produces the unit part; null = use unit
    ParamFormatTextFn numberText; // produces the number part; null = use printfFormat
    ParamFormatTextFn fullText;   // produces the whole text; when set, the parts are not used for it
    ParamFormatParseFn parse;     // text to value; null = the default number parse
    const char* unit;             // unit string, "" for none
    const char* printfFormat;     // printf format of the number, "" for none

    // A descriptor with no unit callback; null texts become "".
    constexpr ParamFormat(const char* unit_, const char* printfFormat_,
                          ParamFormatTextFn numberText_ = nullptr, ParamFormatTextFn fullText_ = nullptr,
                          ParamFormatParseFn parse_ = nullptr)
        : unitText(nullptr), numberText(numberText_), fullText(fullText_), parse(parse_),
          unit(unit_ != nullptr ? unit_ : ""), printfFormat(printfFormat_ != nullptr ? printfFormat_ : "")
    {
    }

    // Sets every field of existing memory as the constructor does.
    void Init(const char* unit, const char* printfFormat, ParamFormatTextFn numberText,
              ParamFormatTextFn fullText, ParamFormatParseFn parse);

    // The full text of value into dst (128 bytes): the full-text callback, else number, a blank and the
    // unit (the number alone when the unit is empty), cut to 127 characters. A null fmt prints "%g".
    static void Format(const ParamFormat* fmt, float value, char* dst);
    // The number part of value into dst (128 bytes): the number callback, else printfFormat, cut to 127.
    static void FormatNumber(const ParamFormat* fmt, float value, char* dst);
    // The unit part for value into dst (128 bytes): the unit callback, else unit, cut to 127; "" for null
    // fmt.
    static void FormatUnit(const ParamFormat* fmt, float value, char* dst);
    // Text to plain value: the parse callback, else the default number parse; 0 for a null text or no number.
    static float Parse(const ParamFormat* fmt, const char* text);
};

// Copies at most 127 characters of src into dst (128 bytes) and terminates; a null src gives "".
void CopyParamText(char* dst, const char* src);
// Copies src into dst until size - 1 characters are written or the zero is copied; always terminated
// (nothing when size <= 0); a null src gives "".
void CopyTextBounded(char* dst, const char* src, int size);
// The default number parse: drops what comes before the first of "+-0123456789.", scans one number and
// converts it in the C locale ("gain -3.5 dB" gives -3.5, "1..5" gives 1, "--5" gives 0); 0 without one.
float ParseDefaultNumber(const char* text);

// Formatters (numberText or fullText callbacks). Each writes at most size - 1 characters and a zero.
void FormatOnOff(const ParamFormat* fmt, float value, char* dst, int size);   // "On" at >= 0.5, else "Off"
void FormatNumber5(const ParamFormat* fmt, float value, char* dst, int size); // five significant digits
void FormatNumber3(const ParamFormat* fmt, float value, char* dst, int size); // three significant digits
void FormatFreqKhz(const ParamFormat* fmt, float value, char* dst,
                   int size); // "999 Hz", "1.00 kHz", "12.0 kHz"
void FormatTimeMs(const ParamFormat* fmt, float value, char* dst, int size); // "0.50 ms", "5.0 ms", "50 ms"
void FormatTimeMsNumber(const ParamFormat* fmt, float value, char* dst,
                        int size);                                              // FormatTimeMs without unit
void FormatSecAsMs(const ParamFormat* fmt, float value, char* dst, int size);   // seconds shown as ms
void FormatPercent(const ParamFormat* fmt, float value, char* dst, int size);   // value x 100
void FormatUnitFirst(const ParamFormat* fmt, float value, char* dst, int size); // unit then number: "x1.50"
void FormatOffBypassOn(const ParamFormat* fmt, float value, char* dst,
                       int size);                                           // 1 "Bypass", 2 "On", else "Off"
void FormatWidth(const ParamFormat* fmt, float value, char* dst, int size); // "mono", "stereo", "max", "%"
void FormatFilterType(const ParamFormat* fmt, float value, char* dst, int size); // filter-type display name
void FormatLookahead(const ParamFormat* fmt, float value, char* dst,
                     int size);                                            // "Off", "1 ms", "2 ms", "5 ms"
void FormatKnee(const ParamFormat* fmt, float value, char* dst, int size); // gate knee label, clamped
void FormatKneeName(const ParamFormat* fmt, float value, char* dst,
                    int size); // 0 "Soft", 1 "Medium", else "Hard"
void FormatLearnTime(const ParamFormat* fmt, float value, char* dst, int size); // learn-time label, clamped

// Parsers (parse callbacks). "Scan" means one number from the start of the text; no number gives 0.
float ParseOnOff(const ParamFormat* fmt, const char* text);       // 1 for "on" (any case), else 0
float ParseFreq(const ParamFormat* fmt, const char* text);        // Hz; x 1000 after 'k' or below 20
float ParseTimeMs(const ParamFormat* fmt, const char* text);      // ms; x 1000 after 's'
float ParseDbCut(const ParamFormat* fmt, const char* text);       // dB, a positive number is negated
float ParseAfterColon(const ParamFormat* fmt, const char* text);  // the number after the first ':'
float ParseMsAsSec(const ParamFormat* fmt, const char* text);     // ms typed, seconds stored
float ParsePercent(const ParamFormat* fmt, const char* text);     // percent typed, fraction stored
float ParseOffBypassOn(const ParamFormat* fmt, const char* text); // "Off" 0, "Bypass" 1, "On" 2, else 0
float ParseWidth(const ParamFormat* fmt, const char* text); // "mono" 0, "stereo" 0.5, "max" 1, or % / 200
float ParseFilterType(const ParamFormat* fmt, const char* text); // filter-type row index, else 0
float ParseLookahead(const ParamFormat* fmt, const char* text);  // option name to index, else the number
float ParseKnee(const ParamFormat* fmt, const char* text);       // knee label to index, else the number
float ParseLearnTime(const ParamFormat* fmt, const char* text);  // learn-time label to index, else the number

// One choice of an index-valued parameter: the value the index stands for and the label shown for it.
struct ParamChoice
{
    float value;
    const char* label;
};

// A read-only list of choices.
struct ParamChoiceList
{
    const ParamChoice* items;
    int count;
};

// The index a parameter value picks: truncated towards zero and clamped to 0..count - 1 (NaN gives 0).
int ParamChoiceIndex(const ParamChoiceList& list, float value);
// The label of choice index, the index clamped to the list.
const char* ParamChoiceLabel(const ParamChoiceList& list, int index);
// The value of choice index, the index clamped to the list.
float ParamChoiceValue(const ParamChoiceList& list, int index);
// The index of the choice whose label equals text ignoring case and surrounding white space; -1 when none.
int ParamChoiceFind(const ParamChoiceList& list, const char* text);

// Gate knee width in dB by index: 12 "Soft", 6 "Medium", 0 "Hard" (also the noise module's knee names).
extern const ParamChoiceList kGateKneeChoices;
// Gate lookahead in ms by index: 0 "Off", 1 "1 ms", 2 "2 ms", 5 "5 ms".
extern const ParamChoiceList kGateLookChoices;
// Noise learn time in seconds by index: 0.05 "50 msec" ... 5 "5 sec", 0 "Manual" (manual mode).
extern const ParamChoiceList kLearnTimeChoices;

// The display name of filter-type row i (0..10); a negative i gives the first, above 10 the last.
const char* FilterTypeName(int i);

// The descriptors of the parameter rows.
extern const ParamFormat FmtLearnTime; // learn-time label
extern const ParamFormat FmtLookahead; // "Off", "1 ms", "2 ms", "5 ms"
extern const ParamFormat FmtKneeName;  // "Soft", "Medium", "Hard"; other values "Hard"
extern const ParamFormat FmtKneeTable; // the gate knee label, index clamped
extern const ParamFormat FmtScale;     // "1.000 x"
extern const ParamFormat FmtFreqKhz;   // "440 Hz", "1.50 kHz", "12.0 kHz"
extern const ParamFormat FmtTimeMs;    // "0.50 ms", "5.0 ms", "50 ms"
extern const ParamFormat FmtFreq3;     // "2.00 Hz", "25.0 Hz", "150 Hz"
extern const ParamFormat FmtTimeMsInt; // "250 ms"
extern const ParamFormat FmtOnOff;     // "On", "Off"
extern const ParamFormat FmtOctaves;   // "0.250 oct"
extern const ParamFormat FmtDbCut;     // "-30.0 dB", typed cuts are negated
extern const ParamFormat FmtFreq5;     // "60.000 Hz", "120.00 Hz"
extern const ParamFormat FmtDb;        // "-6.0 dB"
extern const ParamFormat FmtInteger;   // "4"
extern const ParamFormat FmtRatio;     // "1:4.0"

// Further stock descriptors (no row of this product uses them).
extern const ParamFormat FmtOffBypassOn; // "Off", "Bypass", "On"
extern const ParamFormat FmtSec1;        // "1.5 sec"
extern const ParamFormat FmtPercent;     // fraction shown as "50 %"
extern const ParamFormat FmtScaleFirst;  // "x1.50"
extern const ParamFormat FmtSec3;        // "1.500 sec"
extern const ParamFormat FmtPlain3;      // "0.500"
extern const ParamFormat FmtCents;       // "12.5 cents"
extern const ParamFormat FmtFilterType;  // "P-metric", "Lo Shelf", ...
extern const ParamFormat FmtRatioToOne;  // "4.0:1"
extern const ParamFormat FmtSecAsMs;     // seconds shown as "250 ms"
extern const ParamFormat FmtPercentInt;  // "50 %" of a value already in percent
extern const ParamFormat FmtWidth;       // "mono", "stereo", "max", "150%"
extern const ParamFormat FmtDegrees;     // "90 deg"
