/*
 * Checks the vector helpers and the sample-rate lookup on inputs small enough to work out by hand,
 * mostly with exact equality. Each test builds its own buffers, and several pass one buffer
 * through successive calls, so an expected value there depends on the calls before it. The
 * finite-copy test also changes the processor's floating-point control register, inside a scope
 * held by a DenormalGuard.
 */
#include "engine/dsp/VecMath.h"
#include "engine/dsp/SampleRates.h"

#include <gtest/gtest.h>

#include "engine/fx/DenormalGuard.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

TEST(VecMath, CopyHandlesOverlapInBothDirections)
{
    std::vector<float> up = {1, 2, 3, 4, 5, 6};
    VecCopy(up.data() + 2, up.data(), 4); // source below destination: copies backwards
    // A forward copy would overwrite 3 and 4 before reading them and give 1, 2, 1, 2, 1, 2.
    EXPECT_EQ(up, (std::vector<float>{1, 2, 1, 2, 3, 4}));
    std::vector<float> down = {1, 2, 3, 4, 5, 6};
    // Here the direction must be forward: copying from the end would give 5, 6, 5, 6, 5, 6.
    VecCopy(down.data(), down.data() + 2, 4);
    EXPECT_EQ(down, (std::vector<float>{3, 4, 5, 6, 5, 6}));
}

TEST(VecMath, ElementRoutinesTakeDestinationThenSourcesThenCountThenScalars)
{
    const std::vector<float> a = {1, -2, 3, -4, 5};
    std::vector<float> d(5, 1.0f);

    VecCopyScaled(d.data(), a.data(), 5, 2.0f);
    EXPECT_EQ(d, (std::vector<float>{2, -4, 6, -8, 10}));
    VecCopyScaledPlain(d.data(), a.data(), 5, -1.0f);
    EXPECT_EQ(d, (std::vector<float>{-1, 2, -3, 4, -5}));
    VecScale(d.data(), 5, 0.5f);
    EXPECT_EQ(d, (std::vector<float>{-0.5f, 1, -1.5f, 2, -2.5f}));
    VecScaleSimd(d.data(), 5, 2.0f);
    VecMul(d.data(), a.data(), 5);
    // The two scalings cancel to -1, 2, -3, 4, -5, and the product with a then makes every element
    // negative, e.g. 2 * -2 = -4.
    EXPECT_EQ(d, (std::vector<float>{-1, -4, -9, -16, -25}));
    VecAdd(d.data(), a.data(), 5);
    VecAccumulate(d.data(), a.data(), 5);
    // Both calls add a onto d, so each element moves by twice a: -4 + 2 * -2 = -8.
    EXPECT_EQ(d, (std::vector<float>{1, -8, -3, -24, -15}));
    VecClear(d.data(), 5);
    EXPECT_EQ(d, std::vector<float>(5, 0.0f));

    // Ramp from 1 in steps of -0.25 (exact in binary): 1, 0.75, 0.5, 0.25, 0; returns -0.25.
    EXPECT_EQ(VecScaleRamp(d.data(), std::vector<float>(5, 4.0f).data(), 5, 1.0f, -0.25f), -0.25f);
    // The returned -0.25 is the gain a sixth element would get, 1 - 5 * 0.25, so a following block
    // can carry on the ramp from it.
    EXPECT_EQ(d, (std::vector<float>{4, 3, 2, 1, 0}));
}

TEST(VecMath, MultiChannelCopySkipsSelfCopies)
{
    std::vector<float> a = {1, 2, 3}, b = {4, 5, 6}, c = {0, 0, 0};
    // Channel 0 has the same buffer as source and destination, channel 1 has separate ones.
    float* dst[2] = {a.data(), c.data()};
    const float* src[2] = {a.data(), b.data()};
    MultiVecCopy(dst, src, 2, 3);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(c, b);
    // With the shared buffer, adding doubles a, while c already equals b and becomes 2 * b.
    MultiVecAdd(dst, src, 2, 3);
    EXPECT_EQ(a, (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(c, (std::vector<float>{8, 10, 12}));
    MultiVecClear(dst, 2, 3);
    EXPECT_EQ(a, std::vector<float>(3, 0.0f));
    EXPECT_EQ(c, std::vector<float>(3, 0.0f));
}

TEST(VecMath, FiniteCopyZeroesNaNAndInfinitiesAndKeepsEveryFiniteBitPattern)
{
    // Bit patterns: every finite one comes out as it went in (signed zeros, denormals, the largest
    // and smallest normals), every NaN (quiet, signalling, negative) and both infinities as +0; with
    // denormals-are-zero on as well, since the plug-in processes under it.
    struct Case
    {
        // Held as integers because a NaN never equals itself and -0 compares equal to +0 as
        // floats.
        uint32_t in;
        uint32_t out;
    };
    const Case cases[] = {
        {0x00000000u, 0x00000000u}, {0x80000000u, 0x80000000u}, // +0, -0
        {0x00000001u, 0x00000001u}, {0x807fffffu, 0x807fffffu}, // denormals
        {0x00800000u, 0x00800000u}, {0x7f7fffffu, 0x7f7fffffu}, // smallest normal, largest finite
        {0xff7fffffu, 0xff7fffffu}, {0x3f800000u, 0x3f800000u}, // -largest finite, 1
        {0x7f800000u, 0x00000000u}, {0xff800000u, 0x00000000u}, // +Inf, -Inf
        {0x7fc00000u, 0x00000000u}, {0x7f800001u, 0x00000000u}, // quiet NaN, signalling NaN
        {0xffffffffu, 0x00000000u},                             // negative NaN
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    for (const bool denormalsOff : {false, true})
    {
        std::vector<float> src(n), dst(n, 5.0f), inPlace(n);
        for (int i = 0; i < n; ++i)
            std::memcpy(&src[i], &cases[i].in, sizeof(float));
        inPlace = src;
        {
            DenormalGuard guard;
            // Clears the denormal bits after the guard is constructed, so that this pass copies
            // with denormals in effect.
            if (!denormalsOff)
                WriteMxcsr(ReadMxcsr() & ~DenormalsOffBits());
            VecCopyFinite(dst.data(), src.data(), n);
            float* channel[1] = {inPlace.data()};
            MultiVecCopyFinite(channel, channel, 1, n);
        }
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits, inPlaceBits;
            std::memcpy(&bits, &dst[i], sizeof bits);
            std::memcpy(&inPlaceBits, &inPlace[i], sizeof inPlaceBits);
            EXPECT_EQ(bits, cases[i].out) << std::hex << cases[i].in;
            EXPECT_EQ(inPlaceBits, cases[i].out) << std::hex << cases[i].in << " in place";
        }
    }
}

TEST(VecMath, ScalarHelpers)
{
    EXPECT_EQ(NegPart(-3.0f), 3.0f);
    // Positive input clamps to zero, so the result is max(-x, 0).
    EXPECT_EQ(NegPart(2.0f), 0.0f); // not an absolute value
    const float z[4] = {3, 4, -1, 2};
    float power[2];
    // Input is interleaved pairs, one power for each: 3 * 3 + 4 * 4 = 25, then 1 + 4 = 5.
    PowerSpectrumPairs(power, z, 2);
    EXPECT_EQ(power[0], 25.0f);
    EXPECT_EQ(power[1], 5.0f);
    EXPECT_EQ(ComplexPower(z + 2), 5.0f);
    // Tested through the sign bit, since -0.0 == 0.0 would hold even if nothing had been negated.
    EXPECT_TRUE(std::signbit(NegateDoubleBits(0.0)));
    EXPECT_EQ(NegateDoubleBits(-2.5), 2.5);

    Vec2 v = {3, 4};
    // Returns the length from before the scaling and normalises in place.
    EXPECT_EQ(Vec2Normalize(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    Vec2 zero = {0, 0};
    // A zero vector stays zero and reports length 0; dividing by its length would give NaN.
    EXPECT_EQ(Vec2Normalize(&zero), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(Vec2Distance(Vec2{1, 1}, Vec2{4, 5}), 5.0f);
    const Vec2 p = Vec2Perp(Vec2Add(Vec2Scale(Vec2{1, 2}, 2.0f), Vec2{0, 1})); // (2, 5) -> (5, -2)
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, -2.0f);
    EXPECT_EQ(Square(-3.0f), 9.0f);
}

TEST(VecMath, AllocReturnsZeroedVector)
{
    float* v = VecAlloc(16);
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], 0.0f);
    VecFree(v);
    // A zero count gives null too, so null alone does not mean that memory ran out.
    EXPECT_EQ(VecAlloc(0), nullptr);
}

TEST(SampleRateIndex, FindsTheNearestStandardRate)
{
    struct Case
    {
        float rate;
        int index;
    };
    // Rates outside the range clamp to index 0 or 10, and NaN goes to 0. Ties go down at the low
    // end as well: 9512.5 is half-way between 8000 and 11025.
    const Case cases[] = {
        {44100, 5}, {48000, 6},   {46050, 5}, // the exact midpoint of 44.1 and 48 kHz takes the lower
        {46051, 6}, {7000, 0},    {0, 0},     {-5, 0},     {250000, 10}, {192000, 10},
        {8000, 0},  {9512.5f, 0}, {9513, 1},  {100000, 8}, {NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleRateIndex(c.rate), c.index) << c.rate;
}
