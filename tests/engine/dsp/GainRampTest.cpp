#include "engine/dsp/GainRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(int n, float value = 1.0f) : l(n, value), r(n, value) {}
    float* out[2];
    float* const* ptrs()
    {
        out[0] = l.data();
        out[1] = r.data();
        return out;
    }
};

const float* const* AsInput(float* const* p)
{
    return p;
}

} // namespace

TEST(GainRamp, FallsToHalfOver128SamplesAcrossTwoBlocks)
{
    GainRamp ramp;
    GainRampInit(&ramp, 2);
    GainRampSetGain(&ramp, 0.5f, true);
    Stereo ones(100), out(100);

    // Step -0.5/128 = -2^-8 is exact, so every gain below is exact in single precision.
    GainRampProcess(&ramp, AsInput(ones.ptrs()), out.ptrs(), 100);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(out.l[i], 1.0f - i * 0.00390625f) << i;
        EXPECT_EQ(out.r[i], out.l[i]);
    }
    EXPECT_EQ(ramp.gain, 1.0f - 100 * 0.00390625f);
    EXPECT_EQ(ramp.rampLeft, 28u);

    // The second block ends the ramp after 28 samples and continues at exactly 0.5.
    GainRampProcess(&ramp, AsInput(ones.ptrs()), out.ptrs(), 100);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(out.l[i], 1.0f - (100 + i) * 0.00390625f) << i;
    for (int i = 28; i < 100; ++i)
        EXPECT_EQ(out.l[i], 0.5f) << i;
    EXPECT_EQ(ramp.gain, 0.5f);
    EXPECT_EQ(ramp.rampLeft, 0u);
}

TEST(GainRamp, ResultDoesNotDependOnBlockCutsOrInPlace)
{
    const int n = 1000;
    std::vector<float> src(n);
    for (int i = 0; i < n; ++i)
        src[i] = static_cast<float>((i * 37) % 101) / 50.0f - 1.0f;

    auto run = [&](const std::vector<int>& pieces, bool inPlace)
    {
        GainRamp ramp;
        GainRampInit(&ramp, 1);
        GainRampSetLength(&ramp, 700); // 1/3 steps are inexact: drift would show
        GainRampSetGain(&ramp, 0.3f, true);
        std::vector<float> buf = src, out(n);
        int at = 0;
        for (int piece : pieces)
        {
            const float* in[1] = {buf.data() + at};
            float* o[1] = {inPlace ? buf.data() + at : out.data() + at};
            GainRampProcess(&ramp, in, o, piece);
            at += piece;
        }
        EXPECT_EQ(ramp.gain, 0.3f);
        return inPlace ? buf : out;
    };
    const std::vector<float> whole = run({n}, false);
    EXPECT_EQ(run({333, 333, 334}, false), whole);
    EXPECT_EQ(run({699, 1, 300}, false), whole);
    EXPECT_EQ(run({n}, true), whole);
}

TEST(GainRamp, SetGainCases)
{
    GainRamp ramp;
    GainRampInit(&ramp, 1);
    GainRampSetGain(&ramp, 0.0f, true); // running: 1 -> 0 over 128
    const float one[4] = {1, 1, 1, 1};
    float out[4];
    const float* in[1] = {one};
    float* o[1] = {out};
    GainRampProcess(&ramp, in, o, 4);
    const float midGain = ramp.gain;

    // Equal to the gain in force: the ramp keeps running toward its old target.
    GainRampSetGain(&ramp, midGain, true);
    EXPECT_EQ(ramp.rampLeft, 124u);
    EXPECT_EQ(ramp.target, 0.0f);

    // Length 0 while ramping: the requested gain lands and the ramp ends.
    GainRampSetLength(&ramp, 0);
    GainRampSetGain(&ramp, 0.8f, true);
    EXPECT_EQ(ramp.rampLeft, 0u);
    GainRampProcess(&ramp, in, o, 4);
    EXPECT_EQ(out[3], 0.8f);

    // Not ramped: immediate, cancelling any ramp.
    GainRampSetLength(&ramp, 64);
    GainRampSetGain(&ramp, 0.2f, true);
    GainRampSetGain(&ramp, 0.6f, false);
    EXPECT_EQ(ramp.rampLeft, 0u);
    EXPECT_EQ(ramp.gain, 0.6f);
}

TEST(GainRamp, ClampsChannelCountAtCreation)
{
    struct Case
    {
        int requested, kept;
    };
    for (const Case c : {Case{1, 1}, Case{8, 8}, Case{12, 8}, Case{-3, 0}})
    {
        GainRamp* ramp = GainRampCreate(c.requested);
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp->numChannels, c.kept);
        EXPECT_EQ(ramp->gain, 1.0f);
        EXPECT_EQ(ramp->rampLength, 128u);
        GainRampDestroy(ramp);
    }
}

TEST(GainRamp, ApplyRampStepsWithoutEndTest)
{
    GainRamp ramp;
    GainRampInit(&ramp, 1);
    ramp.step = 0.25f;
    ramp.gain = 0.0f;
    const float one[6] = {1, 1, 1, 1, 1, 1};
    float out[6];
    const float* in[1] = {one};
    float* o[1] = {out};
    GainRampApplyRamp(&ramp, in, o, 6);
    EXPECT_EQ(out[5], 1.25f); // passes 1: no end test
    EXPECT_EQ(ramp.gain, 1.5f);
    GainRampApply(&ramp, in, o, 6);
    EXPECT_EQ(out[0], 1.5f);
}

TEST(GainRamp, RenderGivesTheFactorsProcessApplies)
{
    // Two twin ramps re-aimed alike: one renders its gains, the other multiplies ones; the
    // curves must agree bit for bit across ramp ends, re-aims and pieces of every size.
    GainRamp rendered, processed;
    GainRampInit(&rendered, 1);
    GainRampInit(&processed, 1);
    GainRampSetLength(&rendered, 72);
    GainRampSetLength(&processed, 72);
    const std::vector<float> ones(300, 1.0f);
    std::vector<float> a(300), b(300);
    const float targets[] = {0.3f, 0.3f, 1.7e-7f, 1.0f, 0.55f};
    for (int round = 0; round < 5; ++round)
    {
        GainRampSetGain(&rendered, targets[round], true);
        GainRampSetGain(&processed, targets[round], true);
        for (int n : {1, 50, 3, 300})
        {
            GainRampRender(&rendered, a.data(), n);
            const float* in[1] = {ones.data()};
            float* out[1] = {b.data()};
            GainRampProcess(&processed, in, out, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)])
                    << round << " " << n << " " << i;
            ASSERT_EQ(rendered.gain, processed.gain);
            ASSERT_EQ(rendered.rampLeft, processed.rampLeft);
        }
    }
}

TEST(GainRamp, RenderPairGivesTheFactorsOfTwoSingleRenders)
{
    // A pair of ramps rendered into one interleaved buffer against twins rendered one by one:
    // both ramping (with different ramp lengths, so one lands first), one ramping, neither, a
    // -0 gain held; factors and ramp states must agree bit for bit for pieces of every size.
    GainRamp a, b, singleA, singleB;
    for (GainRamp* r : {&a, &b, &singleA, &singleB})
        GainRampInit(r, 1);
    GainRampSetLength(&a, 72);
    GainRampSetLength(&singleA, 72);
    GainRampSetLength(&b, 40);
    GainRampSetLength(&singleB, 40);
    struct Aim
    {
        float first, second; // targets; NAN leaves that ramp alone
    };
    const Aim aims[] = {{0.3f, 0.7f}, {0.3f, 0.1f}, {NAN, 1.0f}, {1.7e-7f, NAN}, {NAN, NAN}, {-0.0f, 0.5f}};
    std::vector<float> pairs(600), ga(300), gb(300);
    int round = 0;
    for (const Aim& aim : aims)
    {
        if (aim.first == aim.first)
        {
            GainRampSetGain(&a, aim.first, aim.first != 0.0f);
            GainRampSetGain(&singleA, aim.first, aim.first != 0.0f); // -0 lands at once
        }
        if (aim.second == aim.second)
        {
            GainRampSetGain(&b, aim.second, true);
            GainRampSetGain(&singleB, aim.second, true);
        }
        for (int n : {1, 50, 3, 7, 300})
        {
            GainRampRenderPair(&a, &b, pairs.data(), n);
            GainRampRender(&singleA, ga.data(), n);
            GainRampRender(&singleB, gb.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const size_t k = static_cast<size_t>(i);
                ASSERT_EQ(std::signbit(pairs[2 * k]), std::signbit(ga[k])) << round << " " << n << " " << i;
                ASSERT_EQ(pairs[2 * k], ga[k]) << round << " " << n << " " << i;
                ASSERT_EQ(pairs[2 * k + 1], gb[k]) << round << " " << n << " " << i;
            }
            ASSERT_EQ(a.gain, singleA.gain);
            ASSERT_EQ(a.rampLeft, singleA.rampLeft);
            ASSERT_EQ(b.gain, singleB.gain);
            ASSERT_EQ(b.rampLeft, singleB.rampLeft);
        }
        ++round;
    }
}
