// The chain's parameter table, its registration order, the index lists and the latency formula.
#include "engine/effects/RestFxParams.h"
#include "engine/effects/RestFx.h"
#include "tests/support/RestFxTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

TEST(RestFxParams, EntriesCarryTheirRowsRangesAndDefaults)
{
    struct Case
    {
        int index;
        int row;
        const char* rowName;
        float min, max, defaultValue;
    };
    // A sample of every kind of entry: switches, gains, module settings, list indices, band families
    // (first and last of each), with the values of the chain's parameter table.
    const Case cases[] = {
        {0, 0, "Enable", 0, 1, 1},
        {1, 1, "Gain", -12, 12, 0},
        {2, 2, "Mon gain", -12, 12, 0},
        {5, 18, "Fennet Enable", 0, 1, 0},
        {8, 28, "Fennet mon gain", -12, 12, 0},
        {10, 21, "Click thresh", 4, 20, 10},
        {11, 22, "Click time", 0.5f, 10, 2},
        {14, 25, "Onset bypass", 0, 1, 1},
        {16, 29, "Grisol enable", 0, 1, 0},
        {17, 30, "Grisol mon", 0, 1, 0},
        {23, 38, "Noise auto attack", 0, 1, 1},
        {24, 34, "Noise release", 0, 1000, 100},
        {27, 37, "Noise learn time", 0, 7, 3},
        {28, 41, "Floor L %d", -160, 0, -60},
        {58, 71, "Floor L %d", -160, 0, -60},
        {59, 72, "Floor R %d", -160, 0, -60},
        {89, 102, "Floor R %d", -160, 0, -60},
        {90, 114, "AmtScale %d", 0, 2, 1},
        {100, 124, "AmtScale %d", 0, 2, 1},
        {101, 103, "ThrScale %d", 0, 2, 1},
        {112, 125, "AttScale %d", 0, 2, 1},
        {133, 146, "RelScale %d", 0, 2, 1},
        {134, 148, "Tarvex mon", 0, 1, 0},
        {135, 156, "Tarvex mon gain", -12, 12, 0},
        {136, 154, "Gate knee", 0, 2, 1},
        {137, 153, "Gate look", 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const RestFxParamSpec& spec = RestFxParamSpecAt(c.index);
        EXPECT_EQ(spec.row, c.row);
        EXPECT_STREQ(spec.rowName, c.rowName);
        EXPECT_EQ(spec.min, c.min);
        EXPECT_EQ(spec.max, c.max);
        EXPECT_EQ(spec.defaultValue, c.defaultValue);
        EXPECT_NE(spec.callback, nullptr);
    }
}

// An entry whose row names the generic SetSetting callback only works through its line in the
// settings table: an entry without one would be ignored, and a line that reached past its family
// would take over an entry with a callback of its own.
TEST(RestFxParams, ExactlyTheEntriesThatHandTheirValueOnHaveASettingsLine)
{
    int handedOn = 0;
    for (int i = 0; i < kRestFxNumParams; ++i)
    {
        SCOPED_TRACE(i);
        const bool viaTable = RestFxParamSpecAt(i).callback == RestFx::SetSetting;
        EXPECT_EQ(RestFxTestAccess::HasSetting(i), viaTable);
        handedOn += viaTable ? 1 : 0;
    }
    // 7 gains, 12 module settings, 2 x 31 floors and 4 x 11 band-curve points.
    EXPECT_EQ(handedOn, 7 + 12 + 62 + 44);
}

TEST(RestFxParams, RowsAreDistinctAndLeaveOutTheModuleOwnedRows)
{
    // Rows 5-17 belong to the hum module and 147, 149-152 and 155 to the gate itself.
    std::set<int> rows;
    for (int i = 0; i < kRestFxNumParams; ++i)
        rows.insert(RestFxParamRow(i));
    EXPECT_EQ(rows.size(), (size_t)kRestFxNumParams);
    for (int row : {5, 17, 147, 149, 150, 151, 152, 155})
        EXPECT_EQ(rows.count(row), 0u) << row;
    EXPECT_EQ(RestFxParamRow(-1), -1);
    EXPECT_EQ(RestFxParamRow(kRestFxNumParams), -1);
}

TEST(RestFxParams, RegistrationOrderSwapsNoiseSwitchesAndInterleavesBandCurves)
{
    std::set<int> seen;
    for (int k = 0; k < kRestFxNumParams; ++k)
        seen.insert(RestFxRegistrationIndex(k));
    EXPECT_EQ(seen.size(), (size_t)kRestFxNumParams); // a permutation of the table

    EXPECT_EQ(RestFxRegistrationIndex(15), 15);
    EXPECT_EQ(RestFxRegistrationIndex(16), kRestFxNoiseSectionMon);
    EXPECT_EQ(RestFxRegistrationIndex(17), kRestFxNoiseSectionEnable);
    EXPECT_EQ(RestFxRegistrationIndex(28), kRestFxFloorLFirst);
    EXPECT_EQ(RestFxRegistrationIndex(59), kRestFxFloorRFirst);
    // After the 62 floors (positions 28..89) come the band curves, band by band.
    const int band2[] = {91, 102, 113, 124}; // amount, threshold, attack, release of band 2
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(RestFxRegistrationIndex(90 + 4 + j), band2[j]);
    EXPECT_EQ(RestFxRegistrationIndex(133), kRestFxRelScaleFirst + 10);
    EXPECT_EQ(RestFxRegistrationIndex(134), kRestFxGateMon);
    EXPECT_EQ(RestFxRegistrationIndex(137), kRestFxGateLook);
    EXPECT_EQ(RestFxRegistrationIndex(138), -1);
}

TEST(RestFxParams, ChainRegistersTheTableInOrderThenBypassDelay)
{
    RestFx fx(48000.0f, 2);
    ASSERT_EQ(fx.params.Count(), kRestFxNumParams + 1);
    for (int k = 0; k < kRestFxNumParams; ++k)
    {
        const int index = RestFxRegistrationIndex(k);
        ASSERT_EQ(fx.params.Get(k), fx.GetParam(index)) << k;
        EXPECT_STREQ(fx.GetParam(index)->name, "");
        EXPECT_EQ(fx.GetParam(index)->value, RestFxParamSpecAt(index).defaultValue);
    }
    FxParam* bypass = fx.params.Get(kRestFxNumParams);
    EXPECT_EQ(bypass, fx.GetBypassDelayParam());
    EXPECT_STREQ(bypass->name, "Bypass delay");
    EXPECT_EQ(bypass->min, 0.0f);
    EXPECT_EQ(bypass->max, (float)fx.GetMaxLatency());
    EXPECT_EQ(bypass->value, 0.0f);
    EXPECT_EQ(fx.GetParam(-1), nullptr);
    EXPECT_EQ(fx.GetParam(kRestFxNumParams), nullptr);
}

TEST(RestFxParams, ChainLatencyCountsTheGateLookahead)
{
    struct Case
    {
        float rate;
        int expected[4]; // look 0..3 = 0, 1, 2, 5 ms, truncated to whole samples
    };
    const Case cases[] = {
        {48000.0f, {0, 48, 96, 240}}, {44100.0f, {0, 44, 88, 220}}, {96000.0f, {0, 96, 192, 480}}};
    for (const Case& c : cases)
    {
        RestFx fx(c.rate, 2);
        for (int look = 0; look < 4; ++look)
        {
            EXPECT_EQ(fx.ChainLatency(false, false, false, true, look), c.expected[look])
                << c.rate << " " << look;
            EXPECT_EQ(fx.ChainLatency(false, false, false, false, look), 0); // the gate off counts nothing
        }
        EXPECT_EQ(fx.ChainLatency(false, false, false, true, 7), c.expected[3]);
        EXPECT_EQ(fx.ChainLatency(false, false, false, true, -1), 0);
        // The largest report is the bypass delay's range.
        EXPECT_EQ(fx.GetMaxLatency(), fx.ChainLatency(true, true, true, true, 3));
    }
}

TEST(RestFxParams, ChainLatencyAddsTheClickCrackleAndNoiseStages)
{
    struct Case
    {
        float rate;
        int click, crack, noise, all; // all: every stage and a 5 ms lookahead
    };
    // Click: 0.5 ms window + 10 ms (24 + 480 at 48 kHz, 22 + 441 at 44.1 kHz); crackle: the rate's
    // lookahead and repair filter delay; noise: frame + hop (512 + 128, 512 + 128 at 44.1 kHz too);
    // all: their sum + 240 resp. 220 samples of lookahead.
    const Case cases[] = {{48000.0f, 504, 144, 640, 1528}, {44100.0f, 463, 132, 640, 1455}};
    for (const Case& c : cases)
    {
        RestFx fx(c.rate, 2);
        EXPECT_EQ(fx.ChainLatency(true, false, false, false, 0), c.click) << c.rate;
        EXPECT_EQ(fx.ChainLatency(false, true, false, false, 0), c.crack) << c.rate;
        EXPECT_EQ(fx.ChainLatency(false, false, true, false, 0), c.noise) << c.rate;
        EXPECT_EQ(fx.ChainLatency(true, true, true, true, 3), c.all) << c.rate;
        EXPECT_EQ(fx.GetMaxLatency(), c.all) << c.rate;
        EXPECT_EQ(fx.GetBypassDelayParam()->max, (float)c.all) << c.rate;
    }
}
