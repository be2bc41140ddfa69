// The restoration chain after a burst of non-finite input samples (NaN, infinities): every
// section plays on once the burst has passed.
#include "engine/effects/RestFx.h"
#include "engine/fx/DenormalGuard.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/RestFxSetup.h"
#include "tests/support/ToneLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 1000.0;
constexpr float kTonePeak = 0.25f;    // -12 dBFS: well above the gate's -40 dB threshold
constexpr size_t kBurstStart = 24000; // 0.5 s
constexpr size_t kBurstLength = 10;
constexpr size_t kCall = 512; // a host's block
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

AudioChannels Tone(size_t frames)
{
    return MakeAudio(
        2, frames,
        [](int c, size_t i)
        { return kTonePeak * (float)std::sin(2.0 * kPi * kToneHz * (double)i / kRate + 0.5 * c); });
}

// The chain with the start-up preset and the named sections (as RestFxSwitchSectionsOn takes them)
// over audio in host blocks, under flush-to-zero as the plug-in runs it; with lateNoise the noise
// section is switched on at the call that starts at that sample.
AudioChannels Render(const char* sections, const AudioChannels& input, size_t lateNoise = SIZE_MAX)
{
    DenormalGuard denormalsOff;
    RestFx fx(kRate, 2);
    EXPECT_TRUE(fx.IsValid());
    RestFxApplyFastGate(fx);
    RestFxSwitchSectionsOn(fx, sections);
    return OfflineRender(fx, input, kCall,
                         [&](size_t start)
                         {
                             if (start == lateNoise)
                                 RestFxSwitchSectionsOn(fx, "noise");
                         });
}

// The burst: kBurstLength samples from kBurstStart on both channels, cycling through values.
AudioChannels WithBurst(AudioChannels audio, const float* values, int numValues)
{
    for (size_t i = 0; i < kBurstLength; ++i)
        for (auto& channel : audio)
            channel[kBurstStart + i] = values[i % (size_t)numValues];
    return audio;
}

bool AllFinite(const std::vector<float>& x, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

// Every channel of output is finite over [begin, end) and carries the tone within 1 dB of its
// level in reference there.
void ExpectToneLevelOf(const AudioChannels& output, const AudioChannels& reference, size_t begin, size_t end)
{
    for (size_t c = 0; c < output.size(); ++c)
    {
        const bool finite = AllFinite(output[c], begin, end);
        EXPECT_TRUE(finite) << "channel " << c;
        if (!finite)
            continue;
        const double level = testsig::ToneAmplitude(output[c], kToneHz, kRate, (int)begin, (int)end);
        const double expected = testsig::ToneAmplitude(reference[c], kToneHz, kRate, (int)begin, (int)end);
        ASSERT_GT(expected, 0.1 * kTonePeak) << "the section set keeps the tone";
        EXPECT_NEAR(20.0 * std::log10(level / expected), 0.0, 1.0) << "channel " << c;
    }
}

// Measured from 1 s after the burst, over 0.25 s (250 periods of the tone).
constexpr size_t kMeasureStart = kBurstStart + kBurstLength + 48000;
constexpr size_t kMeasureEnd = kMeasureStart + 12000;
} // namespace

// A table over the sections and the burst's content: one second after ten non-finite samples in
// both channels the output is finite again and the tone is back at the level the same chain gives
// it without the burst.
TEST(RestFxNonFinite, EverySectionPlaysOnAfterABurstOfNonFiniteSamples)
{
    // The sections besides the gate: none, hum (notches with 10 harmonics, buzz comb, both band
    // limits), click with crackle, noise, all of them.
    const char* const sectionCases[] = {"", "hum", "click crack", "noise", "all"};
    struct BurstCase
    {
        const char* name;
        float samples[4]; // repeated over the burst
    };
    const BurstCase burstCases[] = {{"NaN", {kNaN, kNaN, kNaN, kNaN}},
                                    {"+Inf", {kInf, kInf, kInf, kInf}},
                                    {"-Inf", {-kInf, -kInf, -kInf, -kInf}},
                                    {"mix", {kNaN, kInf, -kInf, 0.5f}}};

    const AudioChannels clean = Tone(kMeasureEnd);
    for (const char* sections : sectionCases)
    {
        const AudioChannels reference = Render(sections, clean);
        for (const BurstCase& b : burstCases)
        {
            SCOPED_TRACE(std::string("sections \"") + sections + "\", " + b.name);
            ExpectToneLevelOf(Render(sections, WithBurst(clean, b.samples, 4)), reference, kMeasureStart,
                              kMeasureEnd);
        }
    }
}

// A burst that arrives while a section fades in (the noise section switched on 448 samples before
// it, inside its 10 ms cross-fade) leaves no trace either: the cross-fade's dry and wet paths see
// the same cleaned input.
TEST(RestFxNonFinite, BurstDuringASectionsCrossFadeLeavesNoTrace)
{
    const size_t switchOn = kBurstStart / kCall * kCall; // 23552, the call holding the burst
    const AudioChannels clean = Tone(kMeasureEnd);
    const AudioChannels reference = Render("", clean, switchOn);
    const float mix[4] = {kNaN, kInf, -kInf, 0.5f};
    ExpectToneLevelOf(Render("", WithBurst(clean, mix, 4), switchOn), reference, kMeasureStart, kMeasureEnd);
}
