#include "engine/fx/FxUIParam.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/fx/FxParam.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace
{

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A free-standing row over a parameter with the given range, as the effect context builds them.
struct Row
{
    FxParam param;
    FxUIParam row;

    Row(float min, float max, float defaultValue, int flags, const ParamFormat* format = &FmtDb,
        float power = 1.0f)
    {
        param.InitRange(min, max, defaultValue);
        row.Init("row", format, flags, &param);
        row.power = power;
    }
};

struct MappingCase
{
    const char* what;
    float min, max;
    int flags;
    float power;
    float plain;
    float normalized;
};

TEST(FxUIParam, MapsPlainAndNormalisedValuesBothWays)
{
    const MappingCase cases[] = {
        {"linear 0..10", 0, 10, 0, 1, 2.5f, 0.25f},
        // Gate thresh: (-40 + 72) / 72.
        {"Gate thresh", -72, 0, 0, 1, -40, 0.444444f},
        // Logarithmic: ln(x / min) / ln(max / min).
        {"log 20..20000", 20, 20000, FxUIParamLogarithmic, 1, 632.456f, 0.5f},
        {"Gate att", 0.1f, 1000, FxUIParamLogarithmic, 1, 2, 0.325257f},  // ln 20 / ln 10000
        {"Gate att mid", 0.1f, 1000, FxUIParamLogarithmic, 1, 10, 0.5f},  // 0.1 x sqrt(10000)
        {"Gate rel", 1, 2000, FxUIParamLogarithmic, 1, 30, 0.447473f},    // ln 30 / ln 2000
        {"Gate ratio", 1, 50, FxUIParamLogarithmic, 1, 7.0710678f, 0.5f}, // sqrt(50)
        {"Gate look", 0, 3, FxUIParamStepped | FxUIParamChangesLatency, 1, 2, 0.666667f},
        // Skewed by power 2: the normalised value is the square root of the linear one.
        {"power 2", 0, 1, 0, 2, 0.25f, 0.5f},
    };
    for (const MappingCase& c : cases)
    {
        Row r(c.min, c.max, c.min, c.flags, &FmtDb, c.power);
        EXPECT_NEAR(r.row.Normalize(c.plain), c.normalized, 1e-6f) << c.what;
        EXPECT_NEAR(r.row.Denormalize(c.normalized), c.plain, 1e-4f * std::fabs(c.plain) + 1e-6f) << c.what;
    }
}

TEST(FxUIParam, MappingClampsAndNeverYieldsNaN)
{
    Row linear(0, 10, 0, 0);
    EXPECT_EQ(linear.row.Normalize(-3), 0.0f);
    EXPECT_EQ(linear.row.Normalize(12), 1.0f);
    EXPECT_EQ(linear.row.Normalize(kNaN), 0.0f);
    EXPECT_EQ(linear.row.Denormalize(kNaN), 0.0f); // a NaN is taken as 0, the minimum
    EXPECT_EQ(linear.row.Denormalize(-1), 0.0f);
    EXPECT_EQ(linear.row.Denormalize(2), 10.0f);
    EXPECT_EQ(linear.row.Clamp(kNaN), 0.0f);

    // A skewed row clamps before the power, so a value below the range gives 0, not the NaN of a
    // fractional power of a negative number.
    Row skewed(1, 5, 1, 0, &FmtDb, 3.0f);
    EXPECT_EQ(skewed.row.Normalize(-10), 0.0f);
    EXPECT_EQ(skewed.row.Normalize(kNaN), 0.0f);

    // A logarithmic row with a non-positive limit maps everything to 0 in both directions.
    Row badLog(0, 100, 0, FxUIParamLogarithmic);
    EXPECT_EQ(badLog.row.Normalize(50), 0.0f);
    EXPECT_EQ(badLog.row.Denormalize(0.5f), 0.0f);
    Row log(20, 20000, 20, FxUIParamLogarithmic);
    EXPECT_EQ(log.row.Normalize(0), 0.0f);
    EXPECT_EQ(log.row.Normalize(-5), 0.0f);
    EXPECT_EQ(log.row.Normalize(kNaN), 0.0f);
}

TEST(FxUIParam, SteppedRowsRoundHalvesAwayFromZero)
{
    Row stepped(0, 3, 0, FxUIParamStepped);
    EXPECT_EQ(stepped.row.Denormalize(0.5f), 2.0f);  // 1.5 rounds up
    EXPECT_EQ(stepped.row.Denormalize(0.49f), 1.0f); // 1.47
    Row negative(-3, 0, 0, FxUIParamStepped);
    EXPECT_EQ(negative.row.Denormalize(0.5f), -1.0f); // -3 + round(1.5)
    // Logarithmic rows are not rounded even when stepped.
    Row logStepped(1, 50, 1, FxUIParamLogarithmic | FxUIParamStepped);
    EXPECT_NEAR(logStepped.row.Denormalize(0.5f), 7.0710678f, 1e-4f);
}

struct Recorder
{
    int calls = 0;
    float last = 0.0f;
    float overwrite = kNaN; // when set, the callback writes this into the row's value
};

void RecordingCallback(FxUIParam* row, void* context, float value)
{
    Recorder* recorder = static_cast<Recorder*>(context);
    ++recorder->calls;
    recorder->last = value;
    if (!std::isnan(recorder->overwrite))
        row->value = recorder->overwrite;
}

TEST(FxUIParam, SetValueClampsCallsBackAndHandsTheValueOver)
{
    FxParam param;
    param.InitRange(0, 10, 0);
    FxUIParam row;
    Recorder recorder;
    row.InitWithCallback("r", &FmtDb, 0, &param, &recorder, RecordingCallback);

    row.SetValue(12);
    EXPECT_EQ(row.GetValue(), 10.0f);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.last, 10.0f);
    EXPECT_TRUE(param.TakePending());
    EXPECT_EQ(param.pendingValue.load(), 10.0f);
    EXPECT_EQ(param.value, 0.0f); // the row never touches the DSP value

    // The same value again: no callback, no hand-off.
    row.SetValue(10);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_FALSE(param.TakePending());

    // A NaN is clamped to the minimum like any other value outside the range.
    row.SetValue(kNaN);
    EXPECT_EQ(row.GetValue(), 0.0f);
    EXPECT_EQ(recorder.calls, 2);
    EXPECT_TRUE(param.TakePending());

    // The hand-off carries the value as the callback left it.
    recorder.overwrite = 3.0f;
    row.SetValue(5);
    EXPECT_EQ(recorder.last, 5.0f);
    EXPECT_TRUE(param.TakePending());
    EXPECT_EQ(param.pendingValue.load(), 3.0f);
}

TEST(FxUIParam, SetValueLogsEvenWhenNothingChanged)
{
    Row r(-72, 0, -40, 0, &FmtDbCut);
    LogCapture log(4);
    r.row.SetValue(-40);
    EXPECT_TRUE(log.contains("row -40.0 dB"));
    LogCapture quiet(3);
    r.row.SetValue(-30);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST(FxUIParam, SetValueFormatsNoTextWhileTheLogHasNoSink)
{
    // At the most verbose level a set (on the audio thread, for host automation) would format the
    // row's texts for a line that nothing receives.
    static int formatted;
    formatted = 0;
    const ParamFormat counting("dB", "", [](const ParamFormat*, float, char* dst, int size)
                               {
                                   ++formatted;
                                   std::snprintf(dst, (size_t)size, "n");
                               });
    Row r(-72, 0, -40, 0, &counting);
    const int savedLevel = OvLogGetLevel();
    OvLogSetLevel(OvLogLevelDetailed);
    ASSERT_FALSE(OvLogHasSink());
    r.row.SetValue(-30);
    EXPECT_EQ(formatted, 0);
    {
        LogCapture log(5);
        r.row.SetValue(-20);
        EXPECT_TRUE(log.contains("row n dB"));
    }
    OvLogSetLevel(savedLevel);
}

TEST(FxUIParam, RowWithoutParamUpdatesItselfOnly)
{
    FxUIParam row;
    Recorder recorder;
    row.InitWithCallback("free", &FmtDb, 0, nullptr, &recorder, RecordingCallback);
    EXPECT_EQ(row.GetMax(), 1.0f);
    row.SetValue(0.5f);
    EXPECT_EQ(row.GetValue(), 0.5f);
    EXPECT_EQ(recorder.calls, 1);
}

TEST(FxUIParam, SoftPickupWaitsForTheControlToMeetTheValue)
{
    FxParam param;
    param.InitRange(0, 1, 0.6f);
    FxUIParam row;
    row.Init("soft", &FmtDb, FxUIParamSoftPickup, &param);
    EXPECT_EQ(row.pickupState, PickupUndecided);
    row.SetNormalized(0.2f); // below: the control must come up to 0.6 - 1/256
    row.SetNormalized(0.4f);
    EXPECT_EQ(row.GetValue(), 0.6f);
    EXPECT_EQ(row.pickupState, PickupBelow);
    row.SetNormalized(0.597f); // 0.597 >= 0.6 - 0.00390625
    EXPECT_EQ(row.pickupState, PickupTracking);
    EXPECT_EQ(row.GetValue(), 0.597f);
    row.SetNormalized(0.1f); // tracking from now on
    EXPECT_EQ(row.GetValue(), 0.1f);

    // From above the control must come down to the value plus the window.
    row.Init("soft", &FmtDb, FxUIParamSoftPickup, &param);
    row.SetNormalized(0.9f);
    EXPECT_EQ(row.GetValue(), 0.6f);
    EXPECT_EQ(row.pickupState, PickupAbove);
    row.SetNormalized(0.603f);
    EXPECT_EQ(row.GetValue(), 0.603f);

    // Rows without the flag track at once.
    Row hard(0, 1, 0.6f, 0);
    hard.row.SetNormalized(0.2f);
    EXPECT_EQ(hard.row.GetValue(), 0.2f);
}

TEST(FxUIParam, TextsGoThroughTheRowsFormat)
{
    Row att(0.1f, 1000, 0.1f, FxUIParamLogarithmic, &FmtTimeMs);
    char text[kParamTextSize];
    att.row.GetText(text);
    EXPECT_STREQ(text, "0.10 ms");
    att.row.ValueToNumberText(0.1f, text);
    EXPECT_STREQ(text, "0.10"); // the host's number text agrees with the editor's
    att.row.GetUnitText(text);
    EXPECT_STREQ(text, "ms");

    Row ratio(1, 50, 1, FxUIParamLogarithmic, &FmtRatio);
    ratio.row.ValueToText(ratio.row.Denormalize(0.5f), text);
    EXPECT_STREQ(text, "1:7.1");

    Row limited(5, 10, 5, 0, &FmtDb);
    EXPECT_EQ(limited.row.TextToValue("abc"), 5.0f); // no number gives 0, clamped to the minimum
    EXPECT_EQ(limited.row.TextToValue("12 dB"), 10.0f);
    Row knee(0, 2, 0, FxUIParamStepped, &FmtKneeTable);
    EXPECT_EQ(knee.row.TextToValue("Medium"), 1.0f);

    FxUIParam unnamed;
    unnamed.GetName(text);
    EXPECT_STREQ(text, "");
    unnamed.GetText(text); // no format: the plain number
    EXPECT_STREQ(text, "0");
}

TEST(FxUIParam, OwnedNameIsFreedOnce)
{
    AllocCounter counter;
    {
        FxUIParam row;
        char* name = static_cast<char*>(MemAlloc(12));
        std::strcpy(name, "Floor L 1");
        row.Init(name, &FmtDb, FxUIParamOwnedName, nullptr);
        char text[kParamTextSize];
        row.GetName(text);
        EXPECT_STREQ(text, "Floor L 1");
        row.FreeName();
        EXPECT_STREQ(row.name, "");
        EXPECT_EQ(row.GetFlags() & FxUIParamOwnedName, 0);
        EXPECT_EQ(counter.frees(), 1);
    } // the destructor frees nothing more
    EXPECT_EQ(counter.frees(), 1);
    {
        FxUIParam row;
        row.Init(static_cast<char*>(MemAlloc(4)), &FmtDb, FxUIParamOwnedName, nullptr);
    }
    EXPECT_EQ(counter.frees(), counter.allocations());
}

TEST(FxUIParam, InitAndBindCopyTheParametersRange)
{
    FxParam a;
    a.InitRange(-72, 0, -30);
    FxUIParam row;
    row.Init("Gate thresh", &FmtDbCut, 0, &a);
    EXPECT_EQ(row.GetValue(), -30.0f);
    EXPECT_EQ(row.GetMin(), -72.0f);
    EXPECT_EQ(row.GetMax(), 0.0f);
    EXPECT_EQ(row.GetDefault(), -30.0f);
    row.SetDefault(-40);
    EXPECT_EQ(row.GetDefault(), -40.0f);

    FxParam b;
    b.InitRange(1, 2000, 5);
    row.Bind(&b);
    EXPECT_EQ(row.param, &b);
    EXPECT_EQ(row.GetValue(), 5.0f);
    EXPECT_EQ(row.GetMax(), 2000.0f);
}

} // namespace
