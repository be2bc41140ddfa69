#include "engine/effects/SosCrossfader.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const SosCoefSet& Lowpass(int k)
{
    return BandLimitDesigns[0].table.lowpass[k];
}

// x through a fresh cascade holding set.
std::vector<float> Filtered(const SosCoefSet& set, const std::vector<float>& x)
{
    SosCascade* cascade = SosCascadeCreate(1, 5);
    SosCascadeLoad(cascade, &set);
    std::vector<float> y(x.size());
    const float* in[1] = {x.data()};
    float* out[1] = {y.data()};
    SosCascadeProcess(cascade, in, out, (int)x.size());
    SosCascadeDestroy(cascade);
    return y;
}

// Processes x[from, to) in place in calls of callSize.
void Render(SosCrossfader* fader, std::vector<float>& x, size_t from, size_t to, size_t callSize = 4096)
{
    for (size_t pos = from; pos < to; pos += callSize)
    {
        float* p[1] = {x.data() + pos};
        SosCrossfaderProcess(fader, p, p, (int)std::min(callSize, to - pos));
    }
}

TEST(SosCrossfader, StartsAsPassThroughAndTakesAnImmediateSetAtOnce)
{
    SosCrossfader* fader = SosCrossfaderCreate(1, 5);
    ASSERT_NE(fader, nullptr);
    EXPECT_TRUE(SosCrossfaderIsPassThrough(fader));
    EXPECT_EQ(fader->length, 512);
    const std::vector<float> x = testsig::Noise(2000, 0.5f, 11);
    std::vector<float> y(x.size());
    const float* in[1] = {x.data()};
    float* out[1] = {y.data()};
    SosCrossfaderProcess(fader, in, out, 2000);
    EXPECT_EQ(y, x);

    SosCrossfaderSetCoefs(fader, &Lowpass(90), false);
    EXPECT_FALSE(SosCrossfaderIsPassThrough(fader));
    EXPECT_EQ(fader->samplesLeft, 0);
    SosCrossfaderProcess(fader, in, out, 2000);
    EXPECT_EQ(y, Filtered(Lowpass(90), x));
    SosCrossfaderDestroy(fader);
}

TEST(SosCrossfader, CrossfadeRunsItsLengthThenTheNewSetAlone)
{
    SosCrossfader* fader = SosCrossfaderCreate(1, 5);
    ASSERT_NE(fader, nullptr);
    SosCrossfaderSetLength(fader, 480);
    const std::vector<float> x = testsig::Noise(3000, 0.5f, 5);
    std::vector<float> y = x;
    SosCrossfaderSetCoefs(fader, &Lowpass(128), true);
    EXPECT_EQ(fader->samplesLeft, 480);
    Render(fader, y, 0, 479, 479);
    EXPECT_EQ(fader->samplesLeft, 1);
    Render(fader, y, 479, 3000, 1000);
    EXPECT_EQ(fader->samplesLeft, 0);
    // Sample 0 is all old set (the pass-through), from sample 480 on only the new set is heard,
    // which started from silence with the crossfade.
    const std::vector<float> filtered = Filtered(Lowpass(128), x);
    EXPECT_EQ(y[0], x[0]);
    EXPECT_NE(y[240], x[240]);
    EXPECT_NE(y[240], filtered[240]);
    for (size_t i = 480; i < x.size(); ++i)
        ASSERT_EQ(y[i], filtered[i]) << i;
    SosCrossfaderDestroy(fader);
}

TEST(SosCrossfader, ChangesDuringACrossfadeWaitAndTheLastOneWins)
{
    SosCrossfader* fader = SosCrossfaderCreate(1, 5);
    ASSERT_NE(fader, nullptr);
    SosCrossfaderSetLength(fader, 480);
    std::vector<float> x = testsig::Noise(2000, 0.5f, 9);
    SosCrossfaderSetCoefs(fader, &Lowpass(100), true);
    Render(fader, x, 0, 100);
    SosCrossfaderSetCoefs(fader, &Lowpass(110), true);
    SosCrossfaderSetCoefs(fader, &Lowpass(120), true);
    EXPECT_EQ(fader->samplesLeft, 380); // the first crossfade runs on
    EXPECT_TRUE(fader->changePending);
    Render(fader, x, 100, 480);
    EXPECT_EQ(fader->samplesLeft, 0);
    // The waiting change starts with the next chunk: another 480 samples.
    Render(fader, x, 480, 481);
    EXPECT_EQ(fader->samplesLeft, 479);
    EXPECT_EQ(fader->pendingSet, &Lowpass(120));
    EXPECT_EQ(fader->next->gain, Lowpass(120).gain);
    SosCrossfaderDestroy(fader);
}

TEST(SosCrossfader, OneCallEqualsManySmallCallsAcrossCrossfades)
{
    // 3000 samples in one call run chunks of 1024, 1024 and 952; the changes land at the same
    // samples whatever the call sizes, so the outputs agree bit for bit.
    const std::vector<float> x = testsig::Noise(9000, 0.5f, 13);
    std::vector<float> reference;
    for (size_t callSize : {3000, 1, 37, 1024, 1500})
    {
        SosCrossfader* fader = SosCrossfaderCreate(1, 5);
        ASSERT_NE(fader, nullptr);
        SosCrossfaderSetLength(fader, 480);
        std::vector<float> y = x;
        SosCrossfaderSetCoefs(fader, &Lowpass(80), true);
        Render(fader, y, 0, 3000, callSize);
        SosCrossfaderSetCoefs(fader, &Lowpass(140), true);
        Render(fader, y, 3000, 6000, callSize);
        SosCrossfaderSetPassThrough(fader, true);
        Render(fader, y, 6000, 9000, callSize);
        EXPECT_TRUE(SosCrossfaderIsPassThrough(fader));
        if (reference.empty())
            reference = y;
        else
            EXPECT_EQ(y, reference) << callSize;
        SosCrossfaderDestroy(fader);
    }
}

TEST(SosCrossfader, CreationFailsCleanlyWhenMemoryIsShort)
{
    // Record, two cascades of 4 allocations each (record, coefficients, two state arrays), two ramps,
    // two scratch buffers.
    EXPECT_EQ(ExpectCreateFailsCleanly([] { return SosCrossfaderCreate(2, 5); }, SosCrossfaderDestroy), 13);
}

} // namespace
