/*
 * Checks the cascaded second-order filter against a plain double-precision model that runs the
 * same coefficient sets one sample at a time. The tests create a cascade for a number of channels
 * and sections, load a set, push noise through it in blocks and compare the output with the model
 * by exact equality, with no tolerance. Loading clears the filter states while processing carries
 * them from call to call, so results must not depend on how the signal is cut up. The remaining
 * tests cover the state before a load, the limit on active sections and running out of memory.
 */
#include "engine/effects/SosCascade.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The section formula written out once more, sample by sample in double precision.
std::vector<float> Reference(const SosCoefSet& set, const std::vector<float>& x)
{
    // One pair of delays per section, starting at zero, so the result is comparable only with a
    // cascade whose states were just cleared.
    std::vector<double> w1(set.numSections, 0.0), w2(set.numSections, 0.0);
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (int s = 0; s < set.numSections; ++s)
        {
            // w is the section's input less its feedback; w1 and w2 hold the w of one and two
            // samples ago. The leading coefficients are taken as 1 and are not stored.
            const double w = v - set.den[s][0] * w1[s] - set.den[s][1] * w2[s];
            v = w + set.num[s][0] * w1[s] + set.num[s][1] * w2[s];
            // w2 must take the old w1 before w1 is overwritten, or both delays would hold the same
            // sample.
            w2[s] = w1[s];
            w1[s] = w;
        }
        // The gain is applied once, after the last section, and only here is the value rounded to
        // float.
        y[i] = (float)(v * set.gain);
    }
    return y;
}

TEST(SosCascade, StartsSilentAndPassesWithThePassThroughSet)
{
    SosCascade* cascade = SosCascadeCreate(2, 5);
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->activeSections, 5);
    const std::vector<float> x = testsig::Noise(300, 0.5f, 3);
    // Filled with ones so that silence has to be written by the call and cannot be left over from
    // the buffer.
    std::vector<float> left(300, 1.0f), right(300, 1.0f);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {left.data(), right.data()};
    SosCascadeProcess(cascade, in, out, 300);
    EXPECT_EQ(testsig::PeakAbs(left), 0.0f); // gain 0 until a set is loaded
    SosCascadeLoadAlt(cascade, &SosPassThrough);
    EXPECT_EQ(cascade->activeSections, 1);
    SosCascadeProcess(cascade, in, out, 300);
    EXPECT_EQ(left, x);
    EXPECT_EQ(right, x);
    SosCascadeDestroy(cascade);
}

TEST(SosCascade, RunsTheSectionsInSeriesWhateverTheCallSizes)
{
    const SosCoefSet& set = BandLimitDesigns[0].table.lowpass[100];
    const std::vector<float> x = testsig::Noise(3000, 0.5f, 7);
    const std::vector<float> expected = Reference(set, x);

    SosCascade* cascade = SosCascadeCreate(1, 5);
    ASSERT_NE(cascade, nullptr);
    for (size_t callSize : {3000, 1, 37, 512})
    {
        SosCascadeLoad(cascade, &set); // zeroes the states: every pass starts from silence
        std::vector<float> y = x;      // in place
        for (size_t pos = 0; pos < y.size(); pos += callSize)
        {
            float* p[1] = {y.data() + pos};
            // The last call takes what remains: with 37 frames a call, 81 calls cover 2997 and the
            // last one handles 3.
            SosCascadeProcess(cascade, p, p, (int)std::min(callSize, y.size() - pos));
        }
        EXPECT_EQ(y, expected) << callSize;
    }
    SosCascadeDestroy(cascade);
}

TEST(SosCascade, EveryChannelIsFilteredAsIfAlone)
{
    // Channels are run in pairs where they can: three channels (a pair and one alone) with sets of
    // 3, 4 and 5 sections must each give the channel's own reference.
    for (int k : {0, 20, 140})
    {
        const SosCoefSet& set = BandLimitDesigns[0].table.highpass[k];
        SosCascade* cascade = SosCascadeCreate(3, 5);
        ASSERT_NE(cascade, nullptr);
        SosCascadeLoad(cascade, &set);
        std::vector<float> x[3], y[3];
        const float* in[3];
        float* out[3];
        for (int c = 0; c < 3; ++c)
        {
            // A different seed per channel, so mixed-up channels or shared states would show as a
            // mismatch.
            x[c] = testsig::Noise(2000, 0.5f, 50u + (uint32_t)c);
            y[c].assign(2000, 0.0f);
            in[c] = x[c].data();
            out[c] = y[c].data();
        }
        // Split as 700 and 1300 frames with no load between, so each channel's states must survive
        // the call.
        SosCascadeProcess(cascade, in, out, 700);
        for (int c = 0; c < 3; ++c)
        {
            in[c] += 700;
            out[c] += 700;
        }
        SosCascadeProcess(cascade, in, out, 1300);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(y[c], Reference(set, x[c])) << k << " " << c;
        SosCascadeDestroy(cascade);
    }
}

TEST(SosCascade, ChannelPairsMatchTheReferenceOverOddCallsInPlaceAndOut)
{
    // Calls whose lengths leave every remainder of four frames, so the four-frame steps and the
    // frame-by-frame tail both run and hand their states to each other.
    const int lengths[] = {1, 2, 3, 5, 4, 7, 130, 6, 513, 9};
    for (int k : {0, 20, 60, 100, 140})
        for (bool inPlace : {true, false})
        {
            const SosCoefSet& set = BandLimitDesigns[0].table.highpass[k];
            SCOPED_TRACE(testing::Message() << "set " << k << ", " << set.numSections << " sections, "
                                            << (inPlace ? "in place" : "out of place"));
            SosCascade* cascade = SosCascadeCreate(2, 5);
            ASSERT_NE(cascade, nullptr);
            // The set's first section alone, then all of them.
            for (int sections : {1, set.numSections})
            {
                // A copy, because the section count is changed and the design table must stay as
                // it is.
                SosCoefSet part = set;
                part.numSections = sections;
                SosCascadeLoad(cascade, &part);
                std::vector<float> x[2], y[2];
                for (int c = 0; c < 2; ++c)
                {
                    x[c] = testsig::Noise(680, 0.5f, 60u + (uint32_t)c);
                    y[c].assign(680, 9.0f);
                }
                // Worked out before processing, since the in-place run overwrites x.
                const std::vector<float> expected[2] = {Reference(part, x[0]), Reference(part, x[1])};
                int pos = 0;
                for (int n : lengths)
                {
                    const float* in[2] = {x[0].data() + pos, x[1].data() + pos};
                    float* out[2] = {(inPlace ? x[0] : y[0]).data() + pos,
                                     (inPlace ? x[1] : y[1]).data() + pos};
                    SosCascadeProcess(cascade, in, out, n);
                    pos += n;
                }
                // The lengths must add up to the whole buffer, otherwise the comparison below
                // would include samples that were never processed.
                ASSERT_EQ(pos, 680);
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(inPlace ? x[c] : y[c], expected[c]) << sections << " sections, channel " << c;
            }
            SosCascadeDestroy(cascade);
        }
}

TEST(SosCascade, SectionCountsStayWithinTheAllocation)
{
    SosCascade* cascade = SosCascadeCreate(1, 3);
    ASSERT_NE(cascade, nullptr);
    SosCascadeLoad(cascade, &BandLimitDesigns[0].table.lowpass[100]); // a 5-section set
    EXPECT_EQ(cascade->activeSections, 3);
    // A request above the allocated 3 is held at 3, while the smaller request below is taken as
    // given.
    SosCascadeSetSections(cascade, 9);
    EXPECT_EQ(cascade->activeSections, 3);
    SosCascadeSetSections(cascade, 2);
    EXPECT_EQ(cascade->activeSections, 2);
    SosCascadeDestroy(cascade);
}

// With two channels that makes 1 + 1 + 2 = 4, so creation must return null with 0 to 3 allocations
// allowed and succeed with 4.
TEST(SosCascade, CreationFailsCleanlyWhenMemoryIsShort)
{
    // Record, coefficients, one state array per channel.
    EXPECT_EQ(ExpectCreateFailsCleanly([] { return SosCascadeCreate(2, 5); }, SosCascadeDestroy), 4);
}

} // namespace
