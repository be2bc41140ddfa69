/*
 * Drives the band-limit filter through its C-style calls and checks both the rendered samples and
 * the internal state of its two sections. A test creates a filter, picks a cutoff with
 * BandLimitPairSetFreq, engages a section with BandLimitFilterSetOn, and then renders in place.
 * The last argument of those two setters matters to the expected values: with false the new set is
 * current at once, with true during playback it arrives through a crossfade that advances as
 * samples are processed. State checks therefore depend on exactly how many samples were rendered
 * before them.
 */
#include "engine/effects/BandLimitFilter.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// Processes x[from, to) in place in calls of callSize.
void Render(BandLimitFilter* filter, std::vector<float>& x, size_t from, size_t to, size_t callSize = 512)
{
    // The last call takes what remains: 4000 samples at a callSize of 37 make 108 full calls and
    // one of 4. A callSize of 0 would never advance pos.
    for (size_t pos = from; pos < to; pos += callSize)
    {
        float* p[1] = {x.data() + pos};
        BandLimitFilterProcess(filter, p, p, (int)std::min(callSize, to - pos));
    }
}

// Gain in dB of a steady tone through the filter, measured over the last half second of two.
double ToneGain(BandLimitFilter* filter, double freq)
{
    // At 48 kHz, 96000 samples are two seconds and the measurement starts at 72000, so the
    // filter's settling is left out of the gain.
    const std::vector<float> x = testsig::Sine(96000, freq, kRate, 0.5f);
    std::vector<float> y = x;
    // The reset comes before rendering so that a tone does not begin with filter state left by
    // earlier input.
    BandLimitPairReset(&filter->sections);
    Render(filter, y, 0, y.size());
    return testsig::ToneGainDb(x, y, freq, kRate, 72000);
}

TEST(BandLimitFilter, StartsPassingTheInputAndSwitchesOnAtOnceBeforePlayback)
{
    BandLimitFilter* filter = BandLimitFilterCreate(2, kRate);
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(BandLimitFilterIsPassThrough(filter));
    EXPECT_EQ(filter->sections.lowpass.fader->length, 480); // 10 ms
    // The outputs start as zeros and are compared for exact equality, so both channels must have
    // been written and the pass-through may not alter a sample.
    const std::vector<float> x = testsig::Noise(1000, 0.5f, 2);
    std::vector<float> left(1000), right(1000);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {left.data(), right.data()};
    BandLimitFilterProcess(filter, in, out, 1000);
    EXPECT_EQ(left, x);
    EXPECT_EQ(right, x);

    BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, 8000.0f, false);
    BandLimitFilterSetOn(filter, BandLimitLowpass, true, false);
    EXPECT_EQ(filter->sections.lowpass.index, 128);
    EXPECT_FALSE(BandLimitFilterIsPassThrough(filter));
    // Checked without rendering in between: no crossfade is running and the five-section set is
    // already the current one.
    EXPECT_EQ(filter->sections.lowpass.fader->samplesLeft, 0);
    EXPECT_EQ(filter->sections.lowpass.fader->current->activeSections, 5);
    BandLimitFilterDestroy(filter);
}

TEST(BandLimitFilter, LowpassAndHighpassKeepThePassBandAndStopTheRest)
{
    struct Case
    {
        bool lowpass;
        float cutoff;
        double freq;
        bool passes;
    };
    // The stop-band tones sit close to the edge on purpose: 1.24 x 8127 is about 10077 Hz, so
    // 10100 Hz is just inside it.
    const Case cases[] = {
        // Low-pass at 8000 Hz (table index 128, 8127 Hz): its stop band begins at about 1.24 x 8127.
        {true, 8000.0f, 1000.0, true},
        {true, 8000.0f, 7000.0, true},
        {true, 8000.0f, 10100.0, false},
        {true, 8000.0f, 12000.0, false},
        {true, 8000.0f, 20000.0, false},
        // High-pass at 40 Hz (index 36): stop band below about 40 / 1.24 = 32 Hz.
        {false, 40.0f, 25.0, false},
        {false, 40.0f, 1000.0, true},
        {false, 40.0f, 15000.0, true},
    };
    for (const Case& c : cases)
    {
        // A new filter per case leaves the other section off, so the measured gain belongs to the
        // one section under test.
        BandLimitFilter* filter = BandLimitFilterCreate(1, kRate);
        ASSERT_NE(filter, nullptr);
        if (c.lowpass)
        {
            BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, c.cutoff, false);
            BandLimitFilterSetOn(filter, BandLimitLowpass, true, false);
        }
        else
        {
            BandLimitPairSetFreq(&filter->sections, BandLimitHighpass, c.cutoff, false);
            BandLimitFilterSetOn(filter, BandLimitHighpass, true, false);
        }
        const double gain = ToneGain(filter, c.freq);
        // The stop-band limit of -85 dB is a factor of about 0.000056, which leaves at most
        // 0.00003 of the 0.5 amplitude tone.
        if (c.passes)
            EXPECT_NEAR(gain, 0.0, 0.1) << c.cutoff << " " << c.freq; // the 0.1 dB ripple
        else
            EXPECT_LE(gain, -85.0) << c.cutoff << " " << c.freq;
        BandLimitFilterDestroy(filter);
    }
}

TEST(BandLimitFilter, ChangesWhilePlayingCrossfadeOverTenMillisecondsOneAfterAnother)
{
    BandLimitFilter* filter = BandLimitFilterCreate(1, kRate);
    ASSERT_NE(filter, nullptr);
    BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, 8000.0f, false);
    std::vector<float> x = testsig::Noise(4000, 0.5f, 4);
    Render(filter, x, 0, 256);
    // On while processing: from the pass-through to the 5-section set of index 128 over 480 samples.
    BandLimitFilterSetOn(filter, BandLimitLowpass, true, true);
    // The whole length is still left because SetOn only starts the crossfade; rendering is what
    // counts it down.
    EXPECT_EQ(filter->sections.lowpass.fader->samplesLeft, 480);
    EXPECT_EQ(filter->sections.lowpass.fader->next->activeSections, 5);
    Render(filter, x, 256, 256 + 100);
    // A cutoff change 100 samples in waits for the first crossfade to end.
    BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, 4000.0f, true);
    // The index moves to the new cutoff immediately, although the audio still fades towards the
    // set of index 128. The 100 rendered samples leave 480 - 100 = 380.
    EXPECT_EQ(filter->sections.lowpass.index, 116);
    EXPECT_EQ(filter->sections.lowpass.fader->samplesLeft, 380);
    EXPECT_TRUE(filter->sections.lowpass.fader->changePending);
    // One call of exactly 380 samples ends the first crossfade on its last sample. The waiting
    // change does not start at that point, so samplesLeft reads 0.
    Render(filter, x, 356, 736, 380);
    EXPECT_EQ(filter->sections.lowpass.fader->samplesLeft, 0);
    // The next sample starts the second crossfade and is already part of it, hence 480 - 1 = 479.
    Render(filter, x, 736, 737, 1);
    EXPECT_EQ(filter->sections.lowpass.fader->samplesLeft, 479);
    // Frequencies on the same tabulated cutoff change nothing.
    Render(filter, x, 737, 1300);
    // The 563 samples just rendered exceed the 479 that were left, so no crossfade is running when
    // this request arrives.
    BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, 4010.0f, true);
    EXPECT_FALSE(filter->sections.lowpass.fader->changePending);
    // The requested frequency is stored as given, even where the table index stays the same.
    EXPECT_EQ(filter->sections.lowpass.freq, 4010.0f);
    BandLimitFilterDestroy(filter);
}

TEST(BandLimitFilter, OneCallEqualsManySmallCalls)
{
    const std::vector<float> x = testsig::Noise(12000, 0.5f, 21);
    std::vector<float> reference;
    // The first size exceeds the 4000-sample stretches, so Render clips it to one call per
    // stretch, and that run becomes the reference. The changes fall at samples 0, 4000 and 8000
    // for each size, so exact equality requires filter state and crossfade progress to carry over
    // between calls.
    for (size_t callSize : {12000, 1, 37, 256, 1100})
    {
        BandLimitFilter* filter = BandLimitFilterCreate(1, kRate);
        ASSERT_NE(filter, nullptr);
        std::vector<float> y = x;
        BandLimitPairSetFreq(&filter->sections, BandLimitHighpass, 100.0f, false);
        BandLimitFilterSetOn(filter, BandLimitHighpass, true, true);
        Render(filter, y, 0, 4000, callSize);
        // Both sections change at the same sample here. The low-pass is given no frequency and
        // runs on the one it has from creation.
        BandLimitFilterSetOn(filter, BandLimitLowpass, true, true);
        BandLimitPairSetFreq(&filter->sections, BandLimitHighpass, 300.0f, true);
        Render(filter, y, 4000, 8000, callSize);
        BandLimitFilterSetOn(filter, BandLimitHighpass, false, true);
        Render(filter, y, 8000, 12000, callSize);
        if (reference.empty())
            reference = y;
        else
            EXPECT_EQ(y, reference) << callSize;
        BandLimitFilterDestroy(filter);
    }
}

TEST(BandLimitFilter, ReloadTakesTheSetsOfTheStoredFrequenciesAgain)
{
    BandLimitFilter* filter = BandLimitFilterCreate(1, kRate);
    ASSERT_NE(filter, nullptr);
    BandLimitPairSetFreq(&filter->sections, BandLimitHighpass, 40.0f, false);
    BandLimitFilterSetOn(filter, BandLimitHighpass, true, false);
    // The low-pass gets a frequency but is not switched on, so the reload must find its index
    // without engaging it.
    BandLimitPairSetFreq(&filter->sections, BandLimitLowpass, 8000.0f, false);
    BandLimitFilterReload(filter);
    EXPECT_EQ(filter->sections.highpass.index, 36);
    EXPECT_EQ(filter->sections.lowpass.index, 128);
    // Comparing the gain with table row 36 shows that the crossfader holds that set, which the
    // index alone would not prove.
    EXPECT_EQ(filter->sections.highpass.fader->current->gain, BandLimitDesigns[0].table.highpass[36].gain);
    EXPECT_TRUE(SosCrossfaderIsPassThrough(filter->sections.lowpass.fader)); // still off
    BandLimitFilterDestroy(filter);
}

// The expected count is 1 + 2 x 10 = 21 and has to follow any change in the number of allocations
// made by creation.
TEST(BandLimitFilter, CreationFailsCleanlyWhenMemoryIsShort)
{
    // Record and two one-channel crossfaders of 10 allocations each.
    EXPECT_EQ(
        ExpectCreateFailsCleanly([] { return BandLimitFilterCreate(1, kRate); }, BandLimitFilterDestroy), 21);
}

} // namespace
