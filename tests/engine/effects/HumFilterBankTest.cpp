#include "engine/effects/HumFilterBank.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;

// x[from, to) through the bank into y, in calls of callSize.
void Render(HumFilterBank* bank, const std::vector<float>& x, std::vector<float>& y, size_t from, size_t to,
            size_t callSize = 256)
{
    for (size_t pos = from; pos < to; pos += callSize)
    {
        const float* in[1] = {x.data() + pos};
        float* out[1] = {y.data() + pos};
        HumFilterBankProcess(bank, in, out, (int)std::min(callSize, to - pos));
    }
}

// Gain in dB of a tone through the bank over 0.6 to 1 s (a 0.1 octave notch at 50 Hz is 3.5 Hz
// wide: its transient has decayed by more than 50 dB after 0.6 s).
double SettledGain(HumFilterBank* bank, double freq)
{
    HumFilterBankReset(bank);
    const std::vector<float> x = testsig::Sine(48000, freq, kRate, 0.5f);
    std::vector<float> y(x.size());
    Render(bank, x, y, 0, x.size());
    return testsig::ToneGainDb(x, y, freq, kRate, 28800);
}

TEST(HumFilterBank, NotchesTheFirstHarmonicsAndLeavesTheRest)
{
    HumFilterBank* bank = HumFilterBankCreate(kRate, 1, HumBankNotch);
    ASSERT_NE(bank, nullptr);
    HumFilterBankSetFreq(bank, 50.0f, false);
    HumFilterBankSetHarmonics(bank, 3, false);
    for (int i = 0; i < kHumFilterBankSections; ++i)
        EXPECT_EQ(EqObjInterpIsBypassed(bank->sections[i]), i >= 3) << i;
    for (double freq : {50.0, 100.0, 150.0})
        EXPECT_LE(SettledGain(bank, freq), -50.0) << freq;
    // 200 Hz lies 50 Hz from the 150 Hz notch (10.4 Hz wide): about 0.05 dB down.
    for (double freq : {200.0, 1000.0})
        EXPECT_NEAR(SettledGain(bank, freq), 0.0, 0.1) << freq;
    HumFilterBankSetHarmonics(bank, 0, false);
    EXPECT_EQ(bank->harmonics, 1);
    HumFilterBankSetHarmonics(bank, 11, false);
    EXPECT_EQ(bank->harmonics, 10);
    HumFilterBankDestroy(bank);
}

TEST(HumFilterBank, DisabledNotchesRunUntilTheirBypassLandsThenTheInputIsCopied)
{
    HumFilterBank* bank = HumFilterBankCreate(kRate, 1, HumBankNotch);
    ASSERT_NE(bank, nullptr);
    HumFilterBankSetRampLength(bank, 480);
    const std::vector<float> x = testsig::Sine(4000, 60.0, kRate, 0.5f);
    std::vector<float> y(x.size(), 7.0f);
    Render(bank, x, y, 0, 1000);
    HumFilterBankSetDisabled(bank, true, true);
    Render(bank, x, y, 1000, 1240);
    EXPECT_FALSE(EqObjInterpIsBypassed(bank->sections[0])); // the sections still run
    Render(bank, x, y, 1240, 4000);
    EXPECT_TRUE(EqObjInterpIsBypassed(bank->sections[0]));
    for (size_t i = 1480; i < x.size(); ++i)
        ASSERT_EQ(y[i], x[i]) << i;
    HumFilterBankDestroy(bank);
}

TEST(HumFilterBank, OutputCarriesTheInputWhenNoNotchRuns)
{
    // Every section's bypass in effect while the bank is enabled: nothing runs, and the output
    // buffer, a different one, must still receive the input.
    HumFilterBank* bank = HumFilterBankCreate(kRate, 1, HumBankNotch);
    ASSERT_NE(bank, nullptr);
    EqObjInterpSetBypass(bank->sections[0], true, false);
    const std::vector<float> x = testsig::Noise(600, 0.5f, 3);
    std::vector<float> y(x.size(), 7.0f);
    Render(bank, x, y, 0, x.size());
    EXPECT_EQ(y, x);
    HumFilterBankDestroy(bank);
}

TEST(HumFilterBank, ReEnablingDuringTheBypassFadeBringsTheNotchesBack)
{
    // Enabled again half-way through the fade into bypass: the sections hold the change until the
    // fade ends, and a section in bypass is skipped, so the held change must still reach it.
    HumFilterBank* bank = HumFilterBankCreate(kRate, 1, HumBankNotch);
    ASSERT_NE(bank, nullptr);
    HumFilterBankSetRampLength(bank, 480);
    const std::vector<float> x = testsig::Sine(96000, 60.0, kRate, 0.5f);
    std::vector<float> y(x.size());
    Render(bank, x, y, 0, 1000);
    HumFilterBankSetDisabled(bank, true, true);
    Render(bank, x, y, 1000, 1240);
    HumFilterBankSetDisabled(bank, false, true);
    Render(bank, x, y, 1240, x.size());
    EXPECT_FALSE(EqObjInterpIsBypassed(bank->sections[0]));
    EXPECT_LE(testsig::ToneGainDb(x, y, 60.0, kRate, 60000), -50.0);
    HumFilterBankDestroy(bank);
}

TEST(HumFilterBank, ExtractModeSumsTheActiveBandPasses)
{
    HumFilterBank* bank = HumFilterBankCreate(kRate, 1, HumBankExtract);
    ASSERT_NE(bank, nullptr);
    HumFilterBankSetFreq(bank, 50.0f, false);
    HumFilterBankSetHarmonics(bank, 3, false);
    // Unit magnitude at each active harmonic; the skirts of the neighbouring band-passes add up
    // to about 0.3 dB.
    for (double freq : {50.0, 100.0, 150.0})
        EXPECT_NEAR(SettledGain(bank, freq), 0.0, 0.5) << freq;
    // The fourth section runs at output gain 0: 200 Hz only gets the skirts of the band-passes
    // below it (the 150 Hz one, 10.4 Hz wide, is about -20 dB there); 1 kHz lies far from every band.
    EXPECT_LE(SettledGain(bank, 200.0), -10.0);
    EXPECT_LE(SettledGain(bank, 1000.0), -30.0);
    HumFilterBankSetHarmonics(bank, 4, false);
    EXPECT_NEAR(SettledGain(bank, 200.0), 0.0, 0.5);
    // Disabled: every section at output gain 0, exact silence.
    HumFilterBankSetDisabled(bank, true, false);
    const std::vector<float> x = testsig::Sine(3000, 50.0, kRate, 0.5f);
    std::vector<float> y(x.size(), 7.0f);
    Render(bank, x, y, 0, x.size(), 700);
    EXPECT_EQ(testsig::PeakAbs(y), 0.0f);
    HumFilterBankDestroy(bank);
}

namespace
{
// Notch mode section by section, each section over the whole call, as the bank ran before its
// steady sections were put in series: the reference the series must match bit for bit.
void ReferenceNotch(HumFilterBank* bank, const float* const* in, float* const* out, int n)
{
    auto copy = [&]
    {
        for (int c = 0; c < bank->numChannels; ++c)
            if (in[c] != out[c])
                std::copy(in[c], in[c] + n, out[c]);
    };
    auto bypassed = [&](EqObjInterp* section)
    {
        if (!EqObjInterpIsBypassed(section))
            return false;
        if (section->pendingBypassFlag || section->pendingParamsFlag || section->pendingTypeFlag)
            EqObjInterpProcess(section, in, out, 0);
        return EqObjInterpIsBypassed(section);
    };
    if (bank->disabled && bypassed(bank->sections[0]))
    {
        copy();
        return;
    }
    const float* const* source = in;
    bool ran = false;
    for (EqObjInterp* section : bank->sections)
    {
        if (bypassed(section))
            continue;
        EqObjInterpProcess(section, source, out, n);
        source = out;
        ran = true;
    }
    if (!ran)
        copy();
}

EqParams Scaled(EqParams params, float factor)
{
    params.freq *= factor;
    return params;
}

std::vector<uint32_t> Bits(const std::vector<float>& x)
{
    std::vector<uint32_t> bits(x.size());
    std::memcpy(bits.data(), x.data(), sizeof(float) * x.size());
    return bits;
}
} // namespace

TEST(HumFilterBank, NotchSeriesMatchesSectionAfterSectionThroughEveryKindOfChange)
{
    // Two banks take the same changes; one runs as the plug-in does, the other section by section.
    // The changes give coefficient ramps, cross-fades (a frequency more than doubled), fades into
    // and out of bypass (harmonics down and up, disabled and enabled, re-enabled mid-fade) and
    // immediate changes, each at some call of an odd length.
    struct Change
    {
        int call;
        std::function<void(HumFilterBank*)> apply;
    };
    const Change changes[] = {
        {3, [](HumFilterBank* b) { HumFilterBankSetHarmonics(b, 10, true); }},
        {9, [](HumFilterBank* b) { HumFilterBankSetFreq(b, 52.0f, true); }},
        {11, [](HumFilterBank* b) { HumFilterBankSetWidth(b, 0.15f, true); }}, // held: mid-ramp
        {16, [](HumFilterBank* b) { HumFilterBankSetHarmonics(b, 4, true); }},
        {22, [](HumFilterBank* b) { HumFilterBankSetFreq(b, 130.0f, true); }},
        {28, [](HumFilterBank* b) { HumFilterBankSetDisabled(b, true, true); }},
        {29, [](HumFilterBank* b) { HumFilterBankSetDisabled(b, false, true); }},
        {36, [](HumFilterBank* b) { HumFilterBankSetDisabled(b, true, true); }},
        {44, [](HumFilterBank* b) { HumFilterBankSetDisabled(b, false, true); }},
        // One section ramping, then another cross-fading, while their neighbours stay steady.
        {46, [](HumFilterBank* b)
         { EqObjInterpSetParams(b->sections[1], Scaled(HumHarmonicParams(b, 1), 1.01f), true); }},
        {47, [](HumFilterBank* b)
         { EqObjInterpSetParams(b->sections[3], Scaled(HumHarmonicParams(b, 3), 3.0f), true); }},
        {50, [](HumFilterBank* b) { HumFilterBankSetHarmonics(b, 7, false); }},
        {55, [](HumFilterBank* b) { HumFilterBankSetFreq(b, 60.0f, false); }},
        {58, [](HumFilterBank* b) { HumFilterBankReset(b); }},
    };
    const int lengths[] = {1, 3, 127, 64, 255, 2, 511, 7, 300};
    for (int channels : {1, 2})
        for (bool inPlace : {true, false})
        {
            SCOPED_TRACE(testing::Message()
                         << channels << " channels, " << (inPlace ? "in place" : "out of place"));
            HumFilterBank* bank = HumFilterBankCreate(kRate, channels, HumBankNotch);
            HumFilterBank* reference = HumFilterBankCreate(kRate, channels, HumBankNotch);
            ASSERT_NE(bank, nullptr);
            ASSERT_NE(reference, nullptr);
            for (HumFilterBank* b : {bank, reference})
            {
                HumFilterBankSetRampLength(b, 480);
                HumFilterBankSetFreq(b, 50.0f, false);
                HumFilterBankSetHarmonics(b, 6, false);
            }
            uint32_t seed = 7;
            for (int call = 0; call < 64; ++call)
            {
                for (const Change& change : changes)
                    if (change.call == call)
                    {
                        change.apply(bank);
                        change.apply(reference);
                    }
                const int n = lengths[call % 9];
                std::vector<float> x[2], y[2], r[2];
                const float* in[2];
                float* out[2];
                const float* refIn[2];
                float* refOut[2];
                for (int c = 0; c < channels; ++c)
                {
                    // Hum at 50 Hz and its harmonics with noise.
                    x[c] = testsig::Mix(testsig::Sine(n, 50.0 * (c + 1), kRate, 0.4f, 0.1 * call),
                                        testsig::Noise(n, 0.2f, seed++));
                    r[c] = x[c];
                    y[c].assign(static_cast<size_t>(n), 9.0f);
                    in[c] = x[c].data();
                    out[c] = inPlace ? x[c].data() : y[c].data();
                    refIn[c] = r[c].data();
                    refOut[c] = r[c].data();
                }
                HumFilterBankProcess(bank, in, out, n);
                ReferenceNotch(reference, refIn, refOut, n);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(Bits(inPlace ? x[c] : y[c]), Bits(r[c]))
                        << "call " << call << ", channel " << c;
            }
            HumFilterBankDestroy(bank);
            HumFilterBankDestroy(reference);
        }
}

TEST(HumFilterBank, CreationFailsCleanlyWhenMemoryIsShort)
{
    // Notch mode: the record and ten sections of 3 allocations each. Extract mode adds two buffers
    // per channel.
    EXPECT_EQ(ExpectCreateFailsCleanly([] { return HumFilterBankCreate(kRate, 2, HumBankNotch); },
                                       HumFilterBankDestroy),
              31);
    EXPECT_EQ(ExpectCreateFailsCleanly([] { return HumFilterBankCreate(kRate, 2, HumBankExtract); },
                                       HumFilterBankDestroy),
              35);
}

} // namespace
