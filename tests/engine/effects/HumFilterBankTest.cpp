#include "engine/effects/HumFilterBank.h"

#include "tests/engine/effects/ShortMemory.h"
#include "tests/support/Signals.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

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
