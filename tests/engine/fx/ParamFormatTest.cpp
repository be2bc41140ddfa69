/*
 * Checks how ParamFormat turns values into text and typed text back into values. Tables of
 * descriptors, inputs and expected results run once for each locale that the fixture installs, and
 * a round trip then feeds the output of Format into Parse. The plain tests after it run in
 * whatever locale is current and cover the cuts at the buffer size, the choice lists and null
 * arguments. Formatting writes into caller-owned buffers of kParamTextSize characters.
 */
#include "engine/fx/ParamFormat.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace
{

// NaN compares false with every number, so these rows show which branch a formatter ends in:
// FmtKneeTable gives its first label, FmtKneeName its last and FmtLookahead gives Off.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Text(const ParamFormat& fmt, float value)
{
    char dst[kParamTextSize];
    ParamFormat::Format(&fmt, value, dst);
    return dst;
}

std::string NumberText(const ParamFormat& fmt, float value)
{
    char dst[kParamTextSize];
    ParamFormat::FormatNumber(&fmt, value, dst);
    return dst;
}

// Every table runs in the C locale and under a decimal-comma locale, as a host may set it: the texts and
// the parsed values must not change.
class ParamFormatInLocale : public ::testing::TestWithParam<const char*>
{
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so no table is compared
    // under a locale that is absent or has the wrong decimal sign.
    void SetUp() override
    {
        // Comes first because snprintf below takes its decimal sign from the global locale.
        guard.reset(new GlobalLocaleGuard(GetParam()));
        if (!guard->Active())
            GTEST_SKIP() << MissingLocaleMessage(GetParam());
        if (std::string(GetParam()) != "C")
        {
            char plain[16];
            // 1.5 is exact in binary, so only the decimal sign can differ. A locale that printed
            // 1.5 would let the tables pass without testing the comma.
            std::snprintf(plain, sizeof plain, "%.1f", 1.5);
            ASSERT_STREQ(plain, "1,5") << "the test locale must have a decimal comma";
        }
    }
    void TearDown() override { guard.reset(); }

    std::unique_ptr<GlobalLocaleGuard> guard;
};

INSTANTIATE_TEST_SUITE_P(Locales, ParamFormatInLocale, ::testing::Values("C", kDecimalCommaLocale));

struct FormatCase
{
    const ParamFormat* fmt;
    float value;
    // Stays null in the round-trip rows, which must not compare it: a std::string compared with a
    // null pointer is undefined.
    const char* expected;
};

// Many rows sit just beside a switch point, where rounding and the choice of format could
// disagree. 9999 is still below 10000 and so takes two decimals: 9.999 prints as 10.00 kHz, while
// 10000 prints as 10.0 kHz.
TEST_P(ParamFormatInLocale, FormatsEveryDescriptor)
{
    // Some rows scale before printing: FmtWidth shows 0.75 as 0.75 * 200 = 150%, FmtPercent 0.5 as
    // 50 and FmtSecAsMs 0.25 as 250. Index rows differ outside their list: FmtLearnTime clamps 99
    // to its last label, but FmtLookahead and FmtOffBypassOn return to Off.
    const FormatCase cases[] = {
        // The kHz switch depends on the value, not on the printed text.
        {&FmtFreqKhz, 440.0f, "440 Hz"},
        {&FmtFreqKhz, 999.4f, "999 Hz"},
        {&FmtFreqKhz, 999.6f, "1000 Hz"},
        {&FmtFreqKhz, 1000.0f, "1.00 kHz"},
        {&FmtFreqKhz, 1500.0f, "1.50 kHz"},
        {&FmtFreqKhz, 9999.0f, "10.00 kHz"},
        {&FmtFreqKhz, 10000.0f, "10.0 kHz"},
        {&FmtFreqKhz, 12000.0f, "12.0 kHz"},
        {&FmtTimeMs, 0.1f, "0.10 ms"},
        {&FmtTimeMs, 0.999f, "1.00 ms"},
        {&FmtTimeMs, 1.0f, "1.0 ms"},
        {&FmtTimeMs, 5.0f, "5.0 ms"},
        {&FmtTimeMs, 10.0f, "10 ms"},
        // 9.99996 lies above the 9.99995 threshold, so it is printed with three decimals, not as 10.0000.
        {&FmtFreq5, 9.99996f, "10.000 Hz"},
        {&FmtFreq5, 60.0f, "60.000 Hz"},
        {&FmtFreq5, 120.0f, "120.00 Hz"},
        {&FmtFreq5, 10000.0f, "10000 Hz"},
        {&FmtFreq5, -1.0f, "-1.0000 Hz"}, // negative values take the first format
        {&FmtFreq3, 2.0f, "2.00 Hz"},
        {&FmtFreq3, 9.996f, "10.0 Hz"},
        {&FmtFreq3, 25.0f, "25.0 Hz"},
        {&FmtFreq3, 150.0f, "150 Hz"},
        {&FmtOnOff, 0.5f, "On"},
        {&FmtOnOff, 0.49f, "Off"},
        {&FmtOnOff, kNaN, "Off"},
        {&FmtDb, -6.0f, "-6.0 dB"},
        {&FmtDbCut, -30.0f, "-30.0 dB"},
        {&FmtScale, 1.0f, "1.000 x"},
        {&FmtOctaves, 0.25f, "0.250 oct"},
        {&FmtInteger, 4.0f, "4"},
        {&FmtTimeMsInt, 250.0f, "250 ms"},
        {&FmtRatio, 4.0f, "1:4.0"},
        {&FmtRatio, 7.0711f, "1:7.1"},
        {&FmtLookahead, 0.0f, "Off"},
        {&FmtLookahead, 1.0f, "1 ms"},
        {&FmtLookahead, 2.0f, "2 ms"},
        {&FmtLookahead, 3.0f, "5 ms"},
        {&FmtLookahead, 3.9f, "5 ms"}, // truncated to 3
        {&FmtLookahead, 4.0f, "Off"},
        {&FmtLookahead, -1.0f, "Off"},
        {&FmtLookahead, 1e30f, "Off"},
        {&FmtLookahead, kNaN, "Off"},
        {&FmtKneeTable, 0.0f, "Soft"},
        {&FmtKneeTable, 1.0f, "Medium"},
        {&FmtKneeTable, 2.7f, "Hard"},
        {&FmtKneeTable, -1.0f, "Soft"}, // clamped to the list
        {&FmtKneeTable, kNaN, "Soft"},
        {&FmtKneeName, 0.0f, "Soft"},
        {&FmtKneeName, 1.0f, "Medium"},
        {&FmtKneeName, -1.0f, "Hard"}, // everything but 0 and 1 is the hard knee
        {&FmtKneeName, 5.0f, "Hard"},
        {&FmtKneeName, kNaN, "Hard"},
        {&FmtLearnTime, 0.0f, "50 msec"},
        {&FmtLearnTime, 3.0f, "500 msec"},
        {&FmtLearnTime, 7.0f, "Manual"},
        {&FmtLearnTime, 99.0f, "Manual"},
        {&FmtLearnTime, -3.0f, "50 msec"},
        {&FmtOffBypassOn, 0.0f, "Off"},
        {&FmtOffBypassOn, 1.7f, "Bypass"},
        {&FmtOffBypassOn, 2.0f, "On"},
        {&FmtOffBypassOn, 3.0f, "Off"},
        {&FmtOffBypassOn, kNaN, "Off"},
        {&FmtSec1, 1.5f, "1.5 sec"},
        {&FmtPercent, 0.5f, "50 %"},
        {&FmtScaleFirst, 1.5f, "x1.50"},
        {&FmtSec3, 1.5f, "1.500 sec"},
        {&FmtPlain3, 0.5f, "0.500"},
        {&FmtCents, 12.5f, "12.5 cents"},
        {&FmtFilterType, 0.0f, "P-metric"},
        {&FmtFilterType, 7.0f, "Notch"},
        {&FmtFilterType, 42.0f, "Res HS"},
        {&FmtFilterType, kNaN, "P-metric"},
        {&FmtRatioToOne, 4.0f, "4.0:1"},
        {&FmtSecAsMs, 0.25f, "250 ms"},
        {&FmtPercentInt, 50.0f, "50 %"},
        {&FmtWidth, 0.0f, "mono"},
        {&FmtWidth, 0.5f, "stereo"},
        {&FmtWidth, 1.0f, "max"},
        {&FmtWidth, 0.75f, "150%"},
        {&FmtDegrees, 90.0f, "90 deg"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Text(*c.fmt, c.value), c.expected) << "value " << c.value;
}

// FormatNumber must choose the same decimals as Format for the same value, so 0.1, 5 and 50 step
// through two, one and no decimals.
TEST_P(ParamFormatInLocale, NumberTextLeavesTheUnitOutAndMatchesTheFullText)
{
    // The host shows the number text beside the unit; it must agree with the editor's full text.
    EXPECT_EQ(NumberText(FmtTimeMs, 0.1f), "0.10");
    EXPECT_EQ(NumberText(FmtTimeMs, 5.0f), "5.0");
    EXPECT_EQ(NumberText(FmtTimeMs, 50.0f), "50");
    EXPECT_EQ(NumberText(FmtDb, -6.0f), "-6.0");
    EXPECT_EQ(NumberText(FmtRatio, 7.0711f), "1:7.1");
    // 3 selects the label 5 ms; its ms belongs to the label and is no unit, so it stays.
    EXPECT_EQ(NumberText(FmtLookahead, 3.0f), "5 ms");
    EXPECT_EQ(NumberText(FmtOnOff, 1.0f), "On");

    char unit[kParamTextSize];
    ParamFormat::FormatUnit(&FmtDb, 0.0f, unit);
    EXPECT_STREQ(unit, "dB");
    // The buffer still holds dB from the call above, so the empty result also proves that
    // FormatUnit writes the terminator for a row without a unit.
    ParamFormat::FormatUnit(&FmtOnOff, 0.0f, unit);
    EXPECT_STREQ(unit, "");
}

struct ParseCase
{
    const ParamFormat* fmt;
    const char* text;
    // 0 is also the result for text that holds no usable number, so abc and a typed 0 cannot be
    // told apart.
    float expected;
};

// Suffixes scale the number to the row's own unit: 0.2s gives 0.2 * 1000 = 200 in the millisecond
// row FmtTimeMs, while a bare 20 stays 20. FmtDbCut drops the typed sign, so 24, -24 and +24 all
// give -24.
TEST_P(ParamFormatInLocale, ParsesTypedTexts)
{
    // Labels must be tried before the number: 5 ms in FmtLookahead is entry 3, and reading the
    // number first would give 5. FmtOnOff has no such fallback, so 1 gives 0 there.
    const ParseCase cases[] = {
        {&FmtFreqKhz, "1.5k", 1500.0f},
        {&FmtFreqKhz, "1.5 kHz", 1500.0f},
        {&FmtFreqKhz, "2 K", 2000.0f},
        {&FmtFreqKhz, "15", 15000.0f}, // below 20 means kilohertz
        {&FmtFreqKhz, "440", 440.0f},
        {&FmtFreqKhz, "abc", 0.0f},
        {&FmtTimeMs, "0.2s", 200.0f},
        {&FmtTimeMs, "0.2 sec", 200.0f},
        {&FmtTimeMs, "20", 20.0f},
        {&FmtTimeMs, "2 ms", 2.0f},
        {&FmtTimeMsInt, "1.5 S", 1500.0f},
        {&FmtOnOff, "on", 1.0f},
        {&FmtOnOff, "ON", 1.0f},
        {&FmtOnOff, "yes", 0.0f},
        {&FmtOnOff, "1", 0.0f},
        {&FmtDbCut, "24", -24.0f},
        {&FmtDbCut, "-24", -24.0f},
        {&FmtDbCut, "+24", -24.0f},
        {&FmtDbCut, "0", 0.0f},
        {&FmtRatio, "1:2.5", 2.5f},
        {&FmtRatio, "3", 3.0f},
        {&FmtRatio, "1:", 0.0f},
        // The default parse skips what precedes the number and ignores what follows it.
        {&FmtDb, "gain -3.5 dB", -3.5f},
        {&FmtDb, "12 dB", 12.0f},
        {&FmtDb, "1e3", 1000.0f},
        {&FmtDb, "2E-2", 0.02f},
        {&FmtDb, "5e", 0.0f},
        {&FmtDb, ".", 0.0f},
        {&FmtDb, "1..5", 1.0f}, // the longest valid prefix of the token
        {&FmtDb, "--5", 0.0f},
        {&FmtDb, "+5", 5.0f},
        {&FmtDb, "", 0.0f},
        // Choice rows read their own labels back (any case), then fall back to the number.
        {&FmtKneeTable, "Soft", 0.0f},
        {&FmtKneeTable, "Medium", 1.0f},
        {&FmtKneeTable, "hard", 2.0f},
        {&FmtKneeTable, " Medium ", 1.0f},
        {&FmtKneeTable, "2", 2.0f},
        {&FmtKneeName, "HARD", 2.0f},
        {&FmtLookahead, "Off", 0.0f},
        {&FmtLookahead, "5 ms", 3.0f},
        {&FmtLookahead, "2 MS", 2.0f},
        {&FmtLearnTime, "Manual", 7.0f},
        {&FmtLearnTime, "1 sec", 4.0f},
        {&FmtLearnTime, "500 msec", 3.0f},
        {&FmtOffBypassOn, "bypass", 1.0f},
        {&FmtOffBypassOn, "On", 2.0f},
        {&FmtOffBypassOn, "x", 0.0f},
        {&FmtWidth, "stereo", 0.5f},
        {&FmtWidth, "MAX", 1.0f},
        {&FmtWidth, "foo", 0.0f},
        {&FmtWidth, "150%", 0.75f},
        {&FmtWidth, "400", 1.0f}, // clamped to 200 %
        {&FmtWidth, "-5", 0.0f},
        {&FmtFilterType, "notch", 7.0f},
        {&FmtFilterType, "Res HS", 10.0f},
        {&FmtFilterType, "zzz", 0.0f},
        {&FmtSecAsMs, "250", 0.25f},
        {&FmtPercent, "50", 0.5f},
    };
    // Float comparison leaves room for a few rounding steps, as 0.2 * 1000 need not hit 200
    // exactly.
    for (const ParseCase& c : cases)
        EXPECT_FLOAT_EQ(ParamFormat::Parse(c.fmt, c.text), c.expected) << "text '" << c.text << "'";
}

// The values are chosen so that their text loses nothing: 1500 prints as 1.50 kHz and reads back
// as 1500, whereas 999.4 would print as 999 Hz and come back as 999.
TEST_P(ParamFormatInLocale, EveryRowTextParsesBackToItsValue)
{
    // A host's text-to-value of the plug-in's own text must give the value back.
    const FormatCase values[] = {
        {&FmtFreqKhz, 440.0f, nullptr},   {&FmtFreqKhz, 1500.0f, nullptr}, {&FmtFreqKhz, 12000.0f, nullptr},
        {&FmtTimeMs, 0.5f, nullptr},      {&FmtTimeMs, 5.0f, nullptr},     {&FmtTimeMs, 50.0f, nullptr},
        {&FmtTimeMsInt, 250.0f, nullptr}, {&FmtDb, -6.5f, nullptr},        {&FmtDbCut, -30.0f, nullptr},
        {&FmtRatio, 4.0f, nullptr},       {&FmtScale, 1.5f, nullptr},      {&FmtOctaves, 0.25f, nullptr},
        {&FmtFreq5, 60.0f, nullptr},      {&FmtFreq3, 25.0f, nullptr},     {&FmtInteger, 4.0f, nullptr},
        {&FmtOnOff, 0.0f, nullptr},       {&FmtOnOff, 1.0f, nullptr},
    };
    for (const FormatCase& c : values)
        EXPECT_FLOAT_EQ(ParamFormat::Parse(c.fmt, Text(*c.fmt, c.value).c_str()), c.value)
            << Text(*c.fmt, c.value);

    struct ChoiceRow
    {
        const ParamFormat* fmt;
        // A count one too high fails, as entry 4 of FmtLookahead prints Off and parses to 0; one
        // too low leaves the last label untested.
        int count;
    };
    const ChoiceRow choices[] = {{&FmtKneeTable, 3}, {&FmtKneeName, 3},    {&FmtLookahead, 4},
                                 {&FmtLearnTime, 8}, {&FmtOffBypassOn, 3}, {&FmtFilterType, 11}};
    for (const ChoiceRow& row : choices)
    {
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(ParamFormat::Parse(row.fmt, Text(*row.fmt, static_cast<float>(i)).c_str()), i)
                << Text(*row.fmt, static_cast<float>(i));
    }
}

TEST(ParamFormat, FullTextIsCutTo127Characters)
{
    // A number of 127 characters and a unit of 127 characters join into 255; the text keeps the first 127.
    const std::string longUnit(127, 'u');
    ParamFormat wide("", "");
    wide.Init(longUnit.c_str(), "%.120f", nullptr, nullptr, nullptr);
    char dst[kParamTextSize];
    ParamFormat::Format(&wide, 1.0f, dst);
    const std::string text = dst;
    // Fatal, because substr(122) throws on a text shorter than that.
    ASSERT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 5), "1.000");
    // "1." and 120 decimals are 122 characters, then the blank, then four characters of the unit.
    EXPECT_EQ(text.substr(122), " uuuu");
}

TEST(ParamFormat, NumberTokenIsCut127CharactersBeforeConversion)
{
    // "0." and 130 zeros and a 1: cut to 127 characters the 1 is lost and the number reads 0.
    const std::string tiny = "0." + std::string(130, '0') + "1";
    EXPECT_EQ(ParamFormat::Parse(&FmtDb, tiny.c_str()), 0.0f);
    // The cut leaves 1. and 125 fives, far more digits than a float holds, so the result is the
    // same as for the full text.
    const std::string fraction = "1." + std::string(200, '5');
    EXPECT_FLOAT_EQ(ParamFormat::Parse(&FmtDb, fraction.c_str()), 1.5555556f);
}

// ParamChoiceValue and ParamChoiceIndex clamp to the list: 99 reads the last entry, -5 the first,
// and 7.0 gives 3, the last index of kGateLookChoices.
TEST(ParamFormat, ChoiceListsHoldTheChainsValues)
{
    EXPECT_EQ(ParamChoiceValue(kGateKneeChoices, 0), 12.0f);
    EXPECT_EQ(ParamChoiceValue(kGateKneeChoices, 2), 0.0f);
    EXPECT_EQ(ParamChoiceValue(kGateLookChoices, 3), 5.0f);
    EXPECT_EQ(ParamChoiceValue(kLearnTimeChoices, 7), 0.0f); // "Manual"
    EXPECT_EQ(ParamChoiceValue(kLearnTimeChoices, 99), 0.0f);
    EXPECT_FLOAT_EQ(ParamChoiceValue(kLearnTimeChoices, -5), 0.05f);
    EXPECT_EQ(ParamChoiceIndex(kGateKneeChoices, 2.7f), 2);
    EXPECT_EQ(ParamChoiceIndex(kGateLookChoices, 7.0f), 3);
    EXPECT_EQ(ParamChoiceIndex(kGateLookChoices, -1.0f), 0);
    EXPECT_EQ(ParamChoiceIndex(kGateLookChoices, kNaN), 0);
    // A text that is no label gives -1 rather than a clamped index. Test for it before using the
    // result, since ParamChoiceValue takes a negative index as the first entry.
    EXPECT_EQ(ParamChoiceFind(kGateLookChoices, "3 ms"), -1);
}

TEST(ParamFormat, NullArgumentsGiveEmptyOrZero)
{
    char dst[kParamTextSize];
    ParamFormat::Format(nullptr, 2.5f, dst);
    EXPECT_STREQ(dst, "2.5");
    EXPECT_EQ(ParamFormat::Parse(&FmtDb, nullptr), 0.0f);
    EXPECT_EQ(ParamFormat::Parse(&FmtFreqKhz, nullptr), 0.0f);
    // dst still holds 2.5 here, so an empty result shows that the terminator was written.
    CopyParamText(dst, nullptr);
    EXPECT_STREQ(dst, "");
    char small[4];
    // The size counts the terminator: 4 leaves room for three characters.
    CopyTextBounded(small, "Medium", sizeof small);
    EXPECT_STREQ(small, "Med");
}

} // namespace
