/*
 * Checks the signal that a band limiter takes away, which is built as the sum of two filtered
 * halves, each scaled by its own gain. The halves mirror the limiter: a high-pass at the low-pass
 * cutoff carries what lies above the band, and a low-pass at the high-pass cutoff carries what
 * lies below it. Switching a half on or off works on its gain, while its filter set is chosen by
 * frequency, so the tests look at the ramps and the crossfaders separately.
 */
#include "engine/effects/BandLimitResidual.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

void Render(BandLimitResidual* residual, const std::vector<float>& x, std::vector<float>& y, size_t from,
            size_t to, size_t callSize = 700)
{
    // Input and output are separate buffers here, written at matching positions, so y must reach
    // at least to the end of the range. With 700 a call, 2000 samples go through as 700, 700 and
    // 600.
    for (size_t pos = from; pos < to; pos += callSize)
    {
        const float* in[1] = {x.data() + pos};
        float* out[1] = {y.data() + pos};
        BandLimitResidualProcess(residual, in, out, (int)std::min(callSize, to - pos));
    }
}

TEST(BandLimitResidual, StartsSilentWithBothHalvesOff)
{
    // Both halves hold the pass-through at first; their gains start at 0, so the residual is
    // silence rather than the two pass-throughs summed (twice the input).
    BandLimitResidual* residual = BandLimitResidualCreate(2, kRate);
    ASSERT_NE(residual, nullptr);
    const std::vector<float> x = testsig::Noise(2000, 0.5f, 8);
    // The outputs are filled with 1 so that silence has to be written by the call and cannot be
    // left over from the buffers.
    std::vector<float> left(2000, 1.0f), right(2000, 1.0f);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {left.data(), right.data()};
    BandLimitResidualProcess(residual, in, out, 2000);
    for (size_t i = 0; i < 2000; ++i)
    {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
    BandLimitResidualDestroy(residual);
}

TEST(BandLimitResidual, CarriesWhatTheBandLimiterRemoves)
{
    struct Case
    {
        bool highpassHalf; // the half following the low-pass ("BW Lo"), else the one following "BW Hi"
        float cutoff;
        double freq;
        bool carried;
    };
    // A carried tone must come out at full level and an in-band tone at -85 dB or less. The second
    // limit also proves the unused half silent, since its pass-through would otherwise let the
    // 1000 Hz tone through at full level.
    const Case cases[] = {
        {true, 8000.0f, 12000.0, true}, // above the low-pass: removed there, carried here
        {true, 8000.0f, 1000.0, false}, // in the band
        {false, 40.0f, 25.0, true},     // below the high-pass
        {false, 40.0f, 1000.0, false},
    };
    for (const Case& c : cases)
    {
        BandLimitResidual* residual = BandLimitResidualCreate(1, kRate);
        ASSERT_NE(residual, nullptr);
        if (c.highpassHalf)
        {
            BandLimitPairSetFreq(&residual->sections, BandLimitHighpass, c.cutoff, false);
            BandLimitResidualSetOn(residual, BandLimitHighpass, true, false);
        }
        else
        {
            BandLimitPairSetFreq(&residual->sections, BandLimitLowpass, c.cutoff, false);
            BandLimitResidualSetOn(residual, BandLimitLowpass, true, false);
        }
        const std::vector<float> x = testsig::Sine(96000, c.freq, kRate, 0.5f);
        std::vector<float> y(x.size());
        Render(residual, x, y, 0, x.size());
        const double gain = testsig::ToneGainDb(x, y, c.freq, kRate, 72000);
        if (c.carried)
            EXPECT_NEAR(gain, 0.0, 0.1) << c.cutoff << " " << c.freq;
        else
            EXPECT_LE(gain, -85.0) << c.cutoff << " " << c.freq;
        BandLimitResidualDestroy(residual);
    }
}

TEST(BandLimitResidual, HalfSwitchedOffKeepsItsSetAndFadesOutOver128Samples)
{
    BandLimitResidual* residual = BandLimitResidualCreate(1, kRate);
    ASSERT_NE(residual, nullptr);
    BandLimitPairSetFreq(&residual->sections, BandLimitHighpass, 8000.0f, false);
    BandLimitResidualSetOn(residual, BandLimitHighpass, true, false);
    // A 12000 Hz tone lies in the pass band of the 8000 Hz high-pass, so the half is clearly
    // audible before it is switched off.
    const std::vector<float> x = testsig::Sine(4000, 12000.0, kRate, 0.5f);
    std::vector<float> y(x.size());
    Render(residual, x, y, 0, 2000);
    BandLimitResidualSetOn(residual, BandLimitHighpass, false, true);
    // Read before any further rendering, so the full ramp is still to come.
    EXPECT_EQ(residual->highpassGain->rampLeft, 128u);
    // The set of index 128 must stay while the gain falls; a pass-through in its place would put
    // the unfiltered input into the residual during the fade.
    EXPECT_EQ(residual->sections.highpass.fader->current->gain, BandLimitDesigns[0].table.highpass[128].gain);
    Render(residual, x, y, 2000, 4000);
    EXPECT_GT(testsig::PeakAbs(y, 2000, 2100), 0.1f); // fading
    // The ramp covers samples 2000 to 2127, so from 2128 on the output must be exactly zero, not
    // merely quiet.
    EXPECT_EQ(testsig::PeakAbs(y, 2128), 0.0f);
    // Even after the fade the half still holds its filter, which shows that silence comes from the
    // gain alone.
    EXPECT_FALSE(SosCrossfaderIsPassThrough(residual->sections.highpass.fader));
    BandLimitResidualDestroy(residual);
}

// The count is 1 + 2 x 10 + 2 + 1 = 24, and a new allocation in creation changes it.
TEST(BandLimitResidual, CreationFailsCleanlyWhenMemoryIsShort)
{
    // Record, two one-channel crossfaders of 10 allocations each, two ramps, one buffer.
    EXPECT_EQ(
        ExpectCreateFailsCleanly([] { return BandLimitResidualCreate(1, kRate); }, BandLimitResidualDestroy),
        24);
}

} // namespace
