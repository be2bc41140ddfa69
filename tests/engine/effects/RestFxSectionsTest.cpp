// The restoration chain's hum, click and noise sections: creation and shapes, the click section's
// gain and level events, section switch-on and switch-off, residual switches, the analyser tap and
// the module settings the section entries hand on.
#include "engine/dsp/SpectAnalyzer.h"
#include "engine/dsp/TransientDetector.h"
#include "engine/effects/CrackRemover.h"
#include "engine/effects/Denoise.h"
#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/RestFxTestAccess.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Access = RestFxTestAccess;

// Deterministic noise in [-amplitude, amplitude].
AudioChannels NoiseAudio(int channels, size_t frames, float amplitude, uint32_t seed = 12345)
{
    testsig::NoiseStream noise{seed};
    return MakeAudio(channels, frames, [&](int, size_t) { return noise.Next(amplitude); });
}

void SetValue(RestFx& fx, int index, float value)
{
    fx.GetParam(index)->SetPending(value);
}

std::vector<FxEvent> PopChain(RestFx& fx, int queue)
{
    std::vector<FxEvent> all;
    FxEvent records[256];
    for (;;)
    {
        int count = 256;
        fx.PopChainEvents(records, &count, queue);
        all.insert(all.end(), records, records + count);
        if (count < 256)
            return all;
    }
}

float PeakDb(const std::vector<float>& x, size_t begin, size_t end)
{
    float peak = 0.0f;
    for (size_t i = begin; i < end; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak > 0.0f ? (float)(20.0 * std::log10((double)peak)) : -160.0f;
}
} // namespace

TEST(RestFxSections, EveryModuleIsBuiltAndEverySectionStartsOff)
{
    RestFx fx(48000.0f, 2);
    ASSERT_TRUE(fx.IsValid());
    EXPECT_NE(Access::hum(fx), nullptr);
    EXPECT_NE(Access::clickDetector(fx), nullptr);
    EXPECT_NE(Access::crackBank(fx), nullptr);
    EXPECT_NE(Access::denoise(fx), nullptr);
    EXPECT_NE(Access::analyzer(fx), nullptr);
    EXPECT_FALSE(Access::humOn(fx) || Access::clickSectionOn(fx) || Access::clickOn(fx) ||
                 Access::crackOn(fx) || Access::noiseOn(fx));
    EXPECT_FALSE(Access::tapOn(fx));
    EXPECT_TRUE(Access::tapBeforeHum(fx));
    // "Dalmo mon" registers before the other monitor switches and runs the monitor commands at once:
    // it must find them off, so the chain starts outside monitor mode with every residual switch 0.
    EXPECT_FALSE(Access::monitorMode(fx));
    EXPECT_EQ(Access::hum(fx)->GetParam(HumBuzz::ParamResidual)->value, 0.0f);
    for (GainRamp* ramp :
         {Access::clickResidualSwitch(fx), Access::crackResidualSwitch(fx), Access::noiseResidualSwitch(fx)})
    {
        EXPECT_EQ(ramp->gain, 0.0f);
        EXPECT_EQ(ramp->rampLeft, 0u);
    }
}

TEST(RestFxSections, SpectrumAndNoiseShapesFollowTheRate)
{
    struct Case
    {
        float rate;
        int channels;
        SpectDataSize spectrum;
        SpectDataSize noise;
    };
    // Analyser: the power of two at or above twice the rate's Q (16384 at 48 kHz, 65536 at 192 kHz),
    // one summed row; the noise module: its 2048-point FFT (not checked at 192 kHz) with one row per
    // channel.
    const Case cases[] = {{48000.0f, 2, {32768, 1}, {2048, 2}},
                          {192000.0f, 2, {131072, 1}, {0, 2}},
                          {44100.0f, 1, {32768, 1}, {2048, 1}}};
    for (const Case& c : cases)
    {
        RestFx fx(c.rate, c.channels);
        EXPECT_EQ(fx.GetSpectrumShape().fftSize, c.spectrum.fftSize) << c.rate;
        EXPECT_EQ(fx.GetSpectrumShape().numRows, c.spectrum.numRows) << c.rate;
        EXPECT_EQ(fx.GetNoiseShape().numRows, c.noise.numRows) << c.rate;
        if (c.noise.fftSize > 0)
        {
            EXPECT_EQ(fx.GetNoiseShape().fftSize, c.noise.fftSize) << c.rate;
        }
    }
}

TEST(RestFxSections, ClickSectionAloneAppliesItsGainAndPostsOneLevelEventPerSteadyBlock)
{
    RestFx fx(48000.0f, 2);
    const AudioChannels input = NoiseAudio(2, 4096, 0.5f);
    // The gain lands before the first block; the section switches on at 256: one 480-sample fade,
    // 256..735.
    SetValue(fx, kRestFxClickSectionGain, -6.0f);
    AudioChannels output = OfflineRender(fx, input, 256,
                                         [&](size_t start)
                                         {
                                             if (start == 256)
                                                 SetValue(fx, kRestFxClickSectionEnable, 1.0f);
                                         });
    EXPECT_TRUE(Access::clickSectionOn(fx));
    EXPECT_FALSE(Access::clickOn(fx) || Access::crackOn(fx));
    for (int c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ(output[c][i], input[c][i]) << i;
        for (size_t i = 736; i < input[c].size(); ++i)
            ASSERT_FLOAT_EQ(output[c][i], input[c][i] * 0.5011872f) << c << " " << i; // 10^(-6/20)
    }

    // Block 0 (section off) posts silence; the ramping pieces 256..735 post nothing; then every steady
    // piece posts its input peak: the 32 samples 736..767 that end the fade's block, then each block.
    for (int c = 0; c < 2; ++c)
    {
        std::vector<FxEvent> levels;
        for (const FxEvent& e : PopChain(fx, c))
            if (e.type == 1)
                levels.push_back(e);
        std::vector<size_t> starts = {0, 736};
        for (size_t s = 768; s < 4096; s += 256)
            starts.push_back(s);
        ASSERT_EQ(levels.size(), starts.size()) << c;
        EXPECT_EQ(levels[0].value, -160.0f);
        for (size_t k = 1; k < starts.size(); ++k)
        {
            const size_t end = std::min<size_t>(starts[k] == 736 ? 768 : starts[k] + 256, 4096);
            EXPECT_NEAR(levels[k].time, (double)starts[k] / 48000.0, 1e-6) << k;
            EXPECT_NEAR(levels[k].value, PeakDb(input[c], starts[k], end), 1e-4) << k;
        }
    }
}

TEST(RestFxSections, SilentBlockWithTheClickSectionOnPostsTheSilenceLevel)
{
    RestFx fx(48000.0f, 2);
    SetValue(fx, kRestFxClickSectionEnable, 1.0f);
    const AudioChannels silence = MakeAudio(2, 1024, [](int, size_t) { return 0.0f; });
    OfflineRender(fx, silence, 256);
    for (int c = 0; c < 2; ++c)
    {
        int levels = 0;
        for (const FxEvent& e : PopChain(fx, c))
            if (e.type == 1)
            {
                EXPECT_EQ(e.value, -160.0f);
                ++levels;
            }
        EXPECT_EQ(levels, 4); // set before the first block: the section is on at once, four blocks
    }
}

TEST(RestFxSections, NoiseSectionSwitchedOnStartsEmptyAndFadesItsOutputIn)
{
    // A stage with latency is not seamless: reset on switch-on, it gives next to nothing until its
    // first frames leave it (640 samples at 48 kHz), so during the 480-sample fade only the fading dry
    // signal is heard.
    RestFx fx(48000.0f, 2);
    const AudioChannels input = NoiseAudio(2, 8192, 0.3f);
    AudioChannels output = OfflineRender(fx, input, 256,
                                         [&](size_t start)
                                         {
                                             if (start == 1024)
                                                 SetValue(fx, kRestFxNoiseSectionEnable, 1.0f);
                                         });
    EXPECT_TRUE(Access::noiseOn(fx));
    for (size_t i = 0; i < 480; ++i)
    {
        const float dry = 1.0f - (float)i / 480.0f; // the dry ramp from 1 down to 0
        // The module's first output (the tails of its first windowed frames) stays below -50 dB.
        ASSERT_NEAR(output[0][1024 + i], dry * input[0][1024 + i], 3e-3f) << i; // -50 dB full scale
    }
    EXPECT_LT(PeakDb(output[0], 1024 + 480, 1024 + 600), -40.0f);
    EXPECT_GT(PeakDb(output[0], 1024 + 640, 8192), -20.0f); // then the processed signal arrives
}

TEST(RestFxSections, StageSwitchedOffLeavesAZeroResidual)
{
    struct Case
    {
        int enable;
        float* const* (*residual)(const RestFx& fx);
    };
    const Case cases[] = {{kRestFxClickEnable, Access::clickResidual},
                          {kRestFxCrackEnable, Access::crackResidual},
                          {kRestFxNoiseSectionEnable, Access::noiseResidual}};
    for (const Case& c : cases)
    {
        RestFx fx(48000.0f, 2);
        SetValue(fx, kRestFxClickSectionEnable, 1.0f);
        SetValue(fx, c.enable, 1.0f);
        // Clicks over noise, so every stage has something to take out.
        AudioChannels input = NoiseAudio(2, 24000, 0.05f);
        for (size_t i = 1000; i < 24000; i += 1500)
            input[0][i] = input[1][i] = 0.9f;
        OfflineRender(fx, input, 512,
                      [&](size_t start)
                      {
                          if (start == 16384)
                              SetValue(fx, c.enable, 0.0f);
                      });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < Access::workLength(fx); ++i)
                ASSERT_EQ(c.residual(fx)[ch][i], 0.0f) << c.enable << " " << i;
    }
}

TEST(RestFxSections, ResidualSwitchOfAStageThatIsOffLandsAtOnce)
{
    // "Fennet mon" and "Grisol mon" changed while their stages do not run: their residual switch
    // ramps would never advance, so they must land at once, or a later switch-on of the stage in
    // monitor mode would carry a residual the monitor switch no longer asks for.
    RestFx fx(48000.0f, 2);
    const AudioChannels input = NoiseAudio(2, 8192, 0.2f);
    OfflineRender(fx, input, 256,
                  [&](size_t start)
                  {
                      if (start == 256)
                      {
                          SetValue(fx, kRestFxGateMon, 1.0f); // holds monitor mode throughout
                          SetValue(fx, kRestFxClickSectionMon, 1.0f);
                          SetValue(fx, kRestFxNoiseSectionMon, 1.0f);
                      }
                      if (start == 2048)
                      {
                          SetValue(fx, kRestFxClickSectionMon, 0.0f);
                          SetValue(fx, kRestFxNoiseSectionMon, 0.0f);
                      }
                  });
    for (GainRamp* ramp :
         {Access::clickResidualSwitch(fx), Access::crackResidualSwitch(fx), Access::noiseResidualSwitch(fx)})
    {
        EXPECT_EQ(ramp->gain, 0.0f);
        EXPECT_EQ(ramp->rampLeft, 0u);
    }
}

TEST(RestFxSections, HumMonitorHandsItsSwitchToTheHumModuleAndHearsItsResidual)
{
    // The hum section with its 8 kHz low-pass on: with "Dalmo mon" the output is what the module
    // removes (the residual), and off again the processed signal returns.
    RestFx fx(48000.0f, 1);
    fx.GetHum()->GetParam(HumBuzz::ParamLowpassEnable)->SetPending(1.0f);
    SetValue(fx, kRestFxHumEnable, 1.0f);
    const AudioChannels input = NoiseAudio(1, 24576, 0.3f);
    AudioChannels output = OfflineRender(fx, input, 512,
                                         [&](size_t start)
                                         {
                                             if (start == 4096)
                                             {
                                                 SetValue(fx, kRestFxHumMon, 1.0f);
                                                 EXPECT_FALSE(Access::monitorMode(fx));
                                             }
                                             if (start == 12288)
                                             {
                                                 EXPECT_TRUE(Access::monitorMode(fx));
                                                 EXPECT_EQ(Access::hum(fx)->GetParam(HumBuzz::ParamResidual)->value, 1.0f);
                                                 EXPECT_TRUE(Access::hum(fx)->residualOn);
                                                 SetValue(fx, kRestFxHumMon, 0.0f);
                                             }
                                         });
    EXPECT_FALSE(Access::monitorMode(fx));
    EXPECT_EQ(Access::hum(fx)->GetParam(HumBuzz::ParamResidual)->value, 0.0f);
    // White noise has two thirds of its energy above 8 kHz: in monitor mode the output is that part
    // (the residue the low-pass removes), afterwards the remaining third.
    double residualEnergy = 0.0, inputEnergy = 0.0;
    for (size_t i = 8192; i < 12288; ++i)
    {
        residualEnergy += (double)output[0][i] * output[0][i];
        inputEnergy += (double)input[0][i] * input[0][i];
    }
    EXPECT_NEAR(residualEnergy / inputEnergy, 2.0 / 3.0, 0.1);
    double processedEnergy = 0.0;
    for (size_t i = 20480; i < 24576; ++i)
        processedEnergy += (double)output[0][i] * output[0][i];
    EXPECT_NEAR(processedEnergy / inputEnergy, 1.0 / 3.0, 0.1);
}

TEST(RestFxSections, AnalyserSeesAudioOnlyWhileItsTapIsOnAndTheHumSectionRuns)
{
    struct Case
    {
        bool tap;
        bool beforeHum;
        bool humOn;
        bool fresh;
    };
    const Case cases[] = {{true, false, false, false}, // the hum section off: nothing reaches it
                          {false, true, true, false},
                          {true, true, true, true},
                          {true, false, true, true}};
    for (const Case& c : cases)
    {
        RestFx fx(48000.0f, 2);
        EXPECT_EQ(fx.SetSpectrumTap(c.tap, c.beforeHum), c.beforeHum);
        SetValue(fx, kRestFxHumEnable, c.humOn ? 1.0f : 0.0f);
        OfflineRender(fx, NoiseAudio(2, 48000, 0.2f), 512);
        std::vector<float> row(32768 / 2 + 1);
        float* rows[1] = {row.data()};
        EXPECT_EQ(fx.ReadSpectrum(rows), c.fresh) << c.tap << c.beforeHum << c.humOn;
    }
}

TEST(RestFxSections, ModuleSettingsReachTheModules)
{
    RestFx fx(48000.0f, 1);
    SetValue(fx, kRestFxClickThresh, 16.0f);
    SetValue(fx, kRestFxCrackThresh, 30.0f);
    SetValue(fx, kRestFxOnsetBypass, 0.0f);
    SetValue(fx, kRestFxNoiseKnee, 1.7f);
    SetValue(fx, kRestFxFloorLFirst + 4, -42.0f);
    SetValue(fx, kRestFxFloorRFirst + 4, -42.0f); // no right channel in a mono chain: nothing changes
    SetValue(fx, kRestFxAmtScaleFirst + 10, 0.5f);
    SetValue(fx, kRestFxRelScaleFirst + 3, 1.5f);
    OfflineRender(fx, NoiseAudio(1, 256, 0.1f), 256);
    EXPECT_FLOAT_EQ(Access::clickDetector(fx)->ch[0]->onRatio, std::pow(10.0f, 1.6f)); // 10^(16 / 10)
    EXPECT_EQ(Access::crackBank(fx)->channels[0]->thresholdDb, 30.0f);
    EXPECT_EQ(Access::crackBank(fx)->channels[0]->onsetBypass, 0);
    EXPECT_EQ(Access::denoise(fx)->kneeTable, &NoiseKneeTables[1]); // truncated to "Medium"
    EXPECT_EQ(fx.GetFloor(0, 4), -42.0f);
    EXPECT_EQ(fx.GetFloor(0, 5), -60.0f);  // the other bands keep the default
    EXPECT_EQ(fx.GetFloor(1, 4), -160.0f); // the module has no channel 1
    EXPECT_EQ(Access::denoise(fx)->amountCurve.points[10], 0.5f);
    EXPECT_EQ(Access::denoise(fx)->releaseCurve.points[3], 1.5f);
}

TEST(RestFxSections, LearnTimeIndexSelectsSecondsOfFramesOrManual)
{
    struct Case
    {
        float index;
        int manual;
        int frames;
    };
    // s x 48000 / 128 (the hop), to the nearest frame: 0.2 s = 75, 0.5 s = 187.5 -> 188, 5 s = 1875;
    // index 7 and beyond is "Manual" (0 s).
    const Case cases[] = {{2, 0, 75}, {3, 0, 188}, {6, 0, 1875}, {7, 1, 0}, {9, 1, 0}, {-1, 0, 19}};
    for (const Case& c : cases)
    {
        RestFx fx(48000.0f, 2);
        FxParam* entry = fx.GetParam(kRestFxNoiseLearnTime);
        entry->value = c.index; // past the entry's clamping, to show the list clamps as well
        entry->Notify();
        EXPECT_EQ(Access::denoise(fx)->manualLearn, c.manual) << c.index;
        EXPECT_EQ(Access::denoise(fx)->learnFramesTarget, c.frames) << c.index;
    }
}
