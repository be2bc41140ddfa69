// The restoration chain frame: block size and ramps, pass-through, gate, monitor mix, output gain,
// chain enable with its bypass path, host-style bypass of the gate, meters and events.
#include "engine/effects/RestFx.h"
#include "engine/base/OvLog.h"
#include "engine/effects/RestFxParams.h"
#include "engine/effects/RestFxRows.h"
#include "engine/effects/RestGate.h"
#include "plugin/core/ProductDesc.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/RestFxSetup.h"
#include "tests/support/RestFxTestAccess.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

AudioChannels Sine(int channels, size_t frames, float amplitude, double hz, float rate)
{
    return MakeAudio(channels, frames,
                     [&](int c, size_t i)
                     { return amplitude * (float)std::sin(2.0 * kPi * hz * (double)i / rate + 0.5 * c); });
}

void SetValue(RestFx& fx, int index, float value)
{
    fx.GetParam(index)->SetPending(value);
}

// The gate's own parameters, which the context binds directly to its rows.
FxParam* GateOn(RestFx& fx)
{
    return &fx.GetGate()->onParam;
}

// Host parameter k drives row 147 + k of the effect context, as the plug-in binds them.
constexpr int kFirstHostRow = 147;

// A factory preset through the rows the host drives (147..156). The chain's entries are found by
// their row in the chain's own parameter table, so a wrong row there shows here; the gate's own
// parameters, which the effect context binds to its rows directly, are set by hand.
void ApplyPreset(RestFx& fx, int preset)
{
    // Each value reaches the parameter its host row drives, through the row table and the binding
    // the plug-in's context uses: four chain entries and six of the gate's own parameters.
    const float* v = kProductDesc.factoryPresets[preset].values;
    int chainEntries = 0;
    for (int k = 0; k < kProductDesc.numParams; ++k)
    {
        const RestFxRow* line = RestFxRowLineOf(kFirstHostRow + k);
        ASSERT_NE(line, nullptr) << k;
        FxParam* param = RestFxRowParam(&fx, *line, kFirstHostRow + k - line->row);
        ASSERT_NE(param, nullptr) << k;
        param->SetPending(v[k]);
        chainEntries += line->module == RestFxRowModule::Chain ? 1 : 0;
    }
    // "Tarvex mon", "Gate look", "Gate knee" and "Tarvex mon gain" (rows 148, 153, 154, 156).
    EXPECT_EQ(chainEntries, 4);
}

// Factory preset 0, "Fast Gate": gate on, -40 dB, ratio 50, lookahead "2 ms" (96 samples at 48 kHz).
void ApplyFastGate(RestFx& fx)
{
    ApplyPreset(fx, 0);
}

std::vector<FxEvent> PopAll(RestFx& fx, bool gateQueue, int queue)
{
    std::vector<FxEvent> all;
    FxEvent records[256];
    for (;;)
    {
        int count = 256;
        if (gateQueue)
            fx.PopGateEvents(records, &count, queue);
        else
            fx.PopChainEvents(records, &count, queue);
        all.insert(all.end(), records, records + count);
        if (count < 256)
            return all;
    }
}

// 20 log10(x) as the meters report it.
float Db(float x)
{
    return (float)(20.0 * std::log10((double)x));
}
} // namespace

TEST(RestFx, BlockSizeIsHalfThePowerOfTwoAtOrAboveTenMsAndRampsLastTenMs)
{
    struct Case
    {
        float rate;
        size_t block;
        size_t ramp;
    };
    // 10 ms = 441/480/882/960/1764/1920/80 samples; the next power of two halved gives the block.
    const Case cases[] = {{44100, 256, 441},    {48000, 256, 480},    {88200, 512, 882}, {96000, 512, 960},
                          {176400, 1024, 1764}, {192000, 1024, 1920}, {8000, 64, 80}};
    for (const Case& c : cases)
    {
        RestFx fx(c.rate, 2);
        EXPECT_EQ(fx.blockSize, c.block) << c.rate;
        EXPECT_TRUE(fx.blockMode);
        EXPECT_EQ(fx.GetRampLength(), c.ramp) << c.rate;
        EXPECT_EQ(RestFxTestAccess::outputGain(fx)->rampLength, c.ramp);
        EXPECT_EQ((size_t)RestFxTestAccess::workLength(fx), c.block);
    }
}

TEST(RestFx, FreshChainStartsEnabledWithGateAndMonitorOff)
{
    RestFx fx(48000.0f, 2);
    EXPECT_TRUE(RestFxTestAccess::chainOn(fx));
    EXPECT_FALSE(RestFxTestAccess::monitorMode(fx));
    EXPECT_FALSE(fx.GetGate()->IsOn());
    EXPECT_EQ(RestFxTestAccess::chainWet(fx)->gain, 1.0f);
    EXPECT_EQ(RestFxTestAccess::chainDry(fx)->gain, 0.0f);
    EXPECT_EQ(RestFxTestAccess::monitorFade(fx)->gain,
              0.0f); // the monitor mix is faded out outside monitor mode
    EXPECT_EQ(RestFxTestAccess::outputFade(fx)->gain, 1.0f);
}

TEST(RestFx, FreshChainPassesAudioBitExactlyAndReportsPeaks)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        RestFx fx(48000.0f, channels);
        testsig::NoiseStream noise;
        AudioChannels input =
            MakeAudio(channels, 4800,
                      [&](int c, size_t i)
                      {
                          if (i % 97 == 0)
                              return 3e-11f; // below the meter's floor: leaves the chain as an exact 0
                          return noise.Next(c == 0 ? 0.5f : 0.25f);
                      });
        input[0][1000] = -0.9f; // the loudest sample of channel 0
        AudioChannels output = OfflineRender(fx, input, 512);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < input[0].size(); ++i)
            {
                const float expected = std::fabs(input[c][i]) < 1e-10f ? 0.0f : input[c][i];
                ASSERT_EQ(output[c][i], expected) << c << " " << i;
            }

        float first = 0, second = 0;
        EXPECT_TRUE(fx.ReadOutputMeter(&first, &second));
        EXPECT_NEAR(first, Db(0.9f), 1e-4);
        if (channels == 2)
            EXPECT_LT(second, Db(0.25f) + 1e-4f);
        else
            EXPECT_EQ(second, first); // mono: the louder channel in both results
        EXPECT_FALSE(fx.ReadOutputMeter(&first, &second));
        EXPECT_EQ(first, -144.0f); // zeroed by the read

        // 4800 samples are 18.75 blocks of 256: a level event of silence per channel per block,
        // after the clear events of construction.
        for (int c = 0; c < channels; ++c)
        {
            std::vector<FxEvent> events = PopAll(fx, false, c);
            size_t levels = 0;
            for (const FxEvent& e : events)
                if (e.type == 1)
                {
                    EXPECT_EQ(e.value, -160.0f);
                    EXPECT_NEAR(e.time, levels * 256 / 48000.0, 1e-6);
                    ++levels;
                }
            EXPECT_EQ(levels, 19u);
        }
    }
}

TEST(RestFx, FastGateDelaysLoudSignalsByTheLookahead)
{
    struct Case
    {
        float rate;
        size_t delay; // the "2 ms" lookahead in whole samples
    };
    const Case cases[] = {{48000.0f, 96}, {44100.0f, 88}};
    for (const Case& c : cases)
    {
        RestFx fx(c.rate, 2);
        ApplyFastGate(fx);
        AudioChannels input = Sine(2, 9600, 0.5f, 997.0, c.rate); // -6 dB, far above -40 dB
        AudioChannels output = OfflineRender(fx, input, 512);
        EXPECT_TRUE(fx.GetGate()->IsOn());
        EXPECT_EQ(fx.ChainLatency(false, false, false, true, 2), (int)c.delay);
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 2 * c.delay; i < input[0].size(); ++i)
                ASSERT_NEAR(output[ch][i], input[ch][i - c.delay], 1e-6) << c.rate << " " << i;
    }
}

TEST(RestFx, NormalPlusMonitorOutputIsTheDelayedInput)
{
    // Speech-like: loud bursts and quiet noise, so the gate opens and closes.
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 24000,
                                    [&](int, size_t i)
                                    {
                                        const bool burst = (i / 4000) % 2 == 0;
                                        return noise.Next(burst ? 0.5f : 0.003f);
                                    });
    RestFx normal(48000.0f, 2), monitor(48000.0f, 2);
    ApplyFastGate(normal);
    ApplyFastGate(monitor);
    SetValue(monitor, kRestFxGateMon, 1.0f);
    AudioChannels a = OfflineRender(normal, input, 512);
    AudioChannels b = OfflineRender(monitor, input, 512);
    EXPECT_TRUE(RestFxTestAccess::monitorMode(monitor));
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 96 * 2; i < input[0].size(); ++i)
            ASSERT_NEAR(a[ch][i] + b[ch][i], input[ch][i - 96], 2e-6) << i;
}

TEST(RestFx, MonitorGainScalesTheResidual)
{
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 9600, [&](int, size_t) { return noise.Next(0.005f); }); // gated away
    RestFx plain(48000.0f, 2), louder(48000.0f, 2);
    for (RestFx* fx : {&plain, &louder})
    {
        ApplyFastGate(*fx);
        SetValue(*fx, kRestFxGateMon, 1.0f);
    }
    SetValue(louder, kRestFxGateMonGain, 6.0f);
    AudioChannels a = OfflineRender(plain, input, 512);
    AudioChannels b = OfflineRender(louder, input, 512);
    for (size_t i = 0; i < input[0].size(); ++i)
        ASSERT_NEAR(b[0][i], 1.99526231f * a[0][i], 1e-6) << i; // 10^(6/20)
}

TEST(RestFx, MonitorToggleAtABlockStartIsALinearCrossFade)
{
    testsig::NoiseStream noise;
    AudioChannels input =
        MakeAudio(2, 9600, [&](int, size_t i) { return noise.Next(i < 5000 ? 0.4f : 0.004f); });
    const size_t toggle = 2560; // a block start (10 x 256)
    RestFx off(48000.0f, 2), on(48000.0f, 2), toggled(48000.0f, 2);
    for (RestFx* fx : {&off, &on, &toggled})
        ApplyFastGate(*fx);
    SetValue(on, kRestFxGateMon, 1.0f);
    AudioChannels a = OfflineRender(off, input, 256);
    AudioChannels b = OfflineRender(on, input, 256);
    AudioChannels t = OfflineRender(toggled, input, 256,
                                    [&](size_t start)
                                    {
                                        if (start == toggle)
                                            SetValue(toggled, kRestFxGateMon, 1.0f);
                                    });
    for (size_t i = 0; i < input[0].size(); ++i)
    {
        double w = i < toggle ? 0.0 : (i - toggle >= 480 ? 1.0 : (double)(i - toggle) / 480.0);
        const double expected = (1.0 - w) * a[0][i] + w * b[0][i];
        ASSERT_NEAR(t[0][i], expected, 1e-5) << i;
    }
    EXPECT_TRUE(RestFxTestAccess::monitorMode(toggled));
}

TEST(RestFx, MonitorModeWithTheGateOffIsSilent)
{
    RestFx fx(48000.0f, 2);
    SetValue(fx, kRestFxGateMon, 1.0f);
    AudioChannels output = OfflineRender(fx, Sine(2, 4800, 0.5f, 440.0, 48000.0f), 256);
    for (float x : output[1])
        ASSERT_EQ(x, 0.0f);
}

TEST(RestFx, HostBypassOfTheGatePassesTheInputUndelayedAfterItsFade)
{
    testsig::NoiseStream noise;
    AudioChannels input =
        MakeAudio(2, 14400, [&](int, size_t i) { return noise.Next(i % 6000 < 3000 ? 0.5f : 0.01f); });
    const size_t toggle = 4800;
    RestFx fx(48000.0f, 2);
    ApplyFastGate(fx);
    AudioChannels output = OfflineRender(fx, input, 480,
                                         [&](size_t start)
                                         {
                                             if (start == toggle)
                                                 GateOn(fx)->SetPending(0.0f);
                                         });
    EXPECT_FALSE(fx.GetGate()->IsOn());
    EXPECT_EQ(fx.ChainLatency(false, false, false, fx.GetGate()->IsOn(), 2), 0);
    // The gate cross-fades over 4 ms (192 samples); from then on the output is the input itself.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = toggle + 192; i < input[0].size(); ++i)
            ASSERT_EQ(output[ch][i], input[ch][i]) << i;
}

TEST(RestFx, HostBypassInMonitorModeCrossFadesTheResidual)
{
    // Quiet noise (-50 dB) far below the -40 dB threshold: the gate removes nearly all of it, so the
    // monitor output is nearly the delayed input.
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 14400, [&](int, size_t) { return noise.Next(0.003f); });
    const size_t off = 4800, on = 9600;
    RestFx reference(48000.0f, 2), toggled(48000.0f, 2);
    for (RestFx* fx : {&reference, &toggled})
    {
        ApplyFastGate(*fx);
        SetValue(*fx, kRestFxGateMon, 1.0f);
    }
    AudioChannels r = OfflineRender(reference, input, 480);
    AudioChannels t = OfflineRender(toggled, input, 480,
                                    [&](size_t start)
                                    {
                                        if (start == off)
                                            GateOn(toggled)->SetPending(0.0f);
                                        if (start == on)
                                            GateOn(toggled)->SetPending(1.0f);
                                    });
    // Switching off: the residual fades out with the gate's output fade (1 - i/192), then silence.
    for (size_t i = off; i < on; ++i)
    {
        const double w = i - off >= 192 ? 0.0 : 1.0 - (double)(i - off) / 192.0;
        ASSERT_NEAR(t[0][i], w * r[0][i], 1e-6) << i;
    }
    // Switching on: the residual grows from silence, never faster than the input itself moves.
    float largestInputStep = 0.0f;
    for (size_t i = 1; i < input[0].size(); ++i)
        largestInputStep = std::fmax(largestInputStep, std::fabs(input[0][i] - input[0][i - 1]));
    for (size_t i = on; i < on + 960; ++i)
        ASSERT_LE(std::fabs(t[0][i] - t[0][i - 1]), largestInputStep * 1.01f) << i;
    EXPECT_EQ(t[0][on], 0.0f); // the lookahead starts empty: nothing stale comes back
}

TEST(RestFx, GainLandsAtOnceBeforeTheFirstBlockAndRampsAfterwards)
{
    RestFx fx(48000.0f, 1);
    AudioChannels input = MakeAudio(1, 2048, [](int, size_t) { return 0.25f; });
    SetValue(fx, kRestFxGain, 6.0f);
    const size_t change = 512;
    AudioChannels output = OfflineRender(fx, input, 256,
                                         [&](size_t start)
                                         {
                                             if (start == change)
                                                 SetValue(fx, kRestFxGain, -6.0f);
                                         });
    const double up = std::pow(10.0, 6.0 / 20.0), down = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < change; ++i)
        ASSERT_NEAR(output[0][i], 0.25 * up, 1e-6) << i;
    for (size_t i = change; i < change + 480; ++i) // linear over the 480-sample ramp
        ASSERT_NEAR(output[0][i], 0.25 * (up + (down - up) * (double)(i - change) / 480.0), 1e-5) << i;
    for (size_t i = change + 480; i < input[0].size(); ++i)
        ASSERT_NEAR(output[0][i], 0.25 * down, 1e-6) << i;
}

TEST(RestFx, DisabledChainDelaysTheDryInputAndPostsSilenceEvents)
{
    RestFx fx(48000.0f, 2);
    ApplyFastGate(fx); // latency 96 samples, handed to the bypass path as "Bypass delay"
    fx.GetBypassDelayParam()->SetPending(96.0f);
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 10240, [&](int, size_t) { return noise.Next(0.5f); }); // 40 blocks
    const size_t off = 2560;
    AudioChannels output = OfflineRender(fx, input, 256,
                                         [&](size_t start)
                                         {
                                             if (start == off)
                                                 SetValue(fx, kRestFxEnable, 0.0f);
                                         });
    EXPECT_FALSE(RestFxTestAccess::chainOn(fx));
    // Once the cross-fade (480 samples) and the faded samples inside the delay (96) are through, the
    // output is the input 96 samples late.
    for (size_t i = off + 480 + 96; i < input[0].size(); ++i)
        ASSERT_EQ(output[1][i], input[1][i - 96]) << i;
    // The dry path started from silence: its first 96 samples carry no old audio, so the output
    // there is the fading chain alone (the gated input, also 96 samples late).
    for (size_t i = off; i < off + 96; ++i)
        ASSERT_NEAR(output[0][i], input[0][i - 96] * (1.0 - (double)(i - off) / 480.0), 1e-5) << i;

    float a, b;
    fx.ReadOutputMeter(&a, &b);
    PopAll(fx, true, 0);
    AudioChannels more = OfflineRender(fx, input, 512);
    EXPECT_FALSE(fx.ReadOutputMeter(&a, &b)); // the bypass path does not feed the meter
    std::vector<FxEvent> gateEvents = PopAll(fx, true, 0);
    ASSERT_EQ(gateEvents.size(), 2u * 40); // a level and a gain event per 256-sample block
    for (size_t k = 0; k < gateEvents.size(); k += 2)
    {
        EXPECT_EQ(gateEvents[k].type, 1);
        EXPECT_EQ(gateEvents[k].value, -160.0f);
        EXPECT_EQ(gateEvents[k + 1].type, 5);
        EXPECT_EQ(gateEvents[k + 1].value, 0.0f);
    }
}

TEST(RestFx, SwitchingTheChainOffOutsideMonitorModeCrossFadesOnlyOutputAndDryPath)
{
    // Quiet noise the gate removes: its residual is nearly the whole signal, so a residual leaking
    // into the cross-fade would be plain to see.
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 5120, [&](int, size_t) { return noise.Next(0.003f); });
    const size_t off = 2560;
    RestFx reference(48000.0f, 2), toggled(48000.0f, 2);
    ApplyFastGate(reference);
    ApplyFastGate(toggled);
    AudioChannels r = OfflineRender(reference, input, 256);
    AudioChannels t = OfflineRender(toggled, input, 256,
                                    [&](size_t start)
                                    {
                                        if (start == off)
                                            SetValue(toggled, kRestFxEnable, 0.0f);
                                    });
    // "Bypass delay" is 0 here: the dry path is the input itself.
    for (size_t i = off; i < off + 480; ++i)
    {
        const double w = (double)(i - off) / 480.0;
        ASSERT_NEAR(t[0][i], (1.0 - w) * r[0][i] + w * input[0][i], 1e-6) << i;
    }
    for (size_t i = off + 480; i < input[0].size(); ++i)
        ASSERT_EQ(t[0][i], input[0][i]) << i;
}

TEST(RestFx, SwitchesToggledDuringACrossFadeEndAtTheirLastValue)
{
    // Each change waits for the running cross-fade; the last one wins.
    RestFx fx(48000.0f, 2);
    testsig::NoiseStream noise;
    AudioChannels input = MakeAudio(2, 9600, [&](int, size_t) { return noise.Next(0.5f); });
    AudioChannels output = OfflineRender(fx, input, 128,
                                         [&](size_t start)
                                         {
                                             if (start == 1024)
                                                 SetValue(fx, kRestFxEnable, 0.0f);
                                             if (start == 1152) // during the switch-off fade
                                                 SetValue(fx, kRestFxEnable, 1.0f);
                                             if (start == 1280)
                                                 SetValue(fx, kRestFxGateMon, 1.0f);
                                             if (start == 1408) // still waiting behind the enable fades
                                                 SetValue(fx, kRestFxGateMon, 0.0f);
                                         });
    EXPECT_TRUE(RestFxTestAccess::chainOn(fx));
    EXPECT_FALSE(RestFxTestAccess::monitorMode(fx));
    EXPECT_TRUE(fx.IsIdle());
    // Four 480-sample fades from 1024 are over by 2944; then the fresh chain passes the input.
    for (size_t i = 2944; i < input[0].size(); ++i)
        ASSERT_EQ(output[0][i], input[0][i]) << i;
}

TEST(RestFx, EnablingTheChainClearsTheDisplaysFirst)
{
    RestFx fx(48000.0f, 2);
    AudioChannels input = Sine(2, 4800, 0.5f, 440.0, 48000.0f);
    SetValue(fx, kRestFxEnable, 0.0f);
    OfflineRender(fx, input, 256);
    for (int q = 0; q < 2; ++q)
        PopAll(fx, false, q);
    PopAll(fx, true, 0);
    SetValue(fx, kRestFxEnable, 1.0f);
    OfflineRender(fx, input, 256);
    EXPECT_TRUE(RestFxTestAccess::chainOn(fx));
    for (int q = 0; q < 3; ++q)
    {
        std::vector<FxEvent> events = q < 2 ? PopAll(fx, false, q) : PopAll(fx, true, 0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].type, 6) << q;
        EXPECT_EQ(events[0].time, 0.0f);
    }
}

TEST(RestFx, BypassDelayLogsOnlyAtInfoLevel)
{
    for (int level : {2, 3})
    {
        LogCapture capture(level);
        RestFx fx(48000.0f, 2);
        capture.clear();
        AudioChannels input = Sine(2, 1024, 0.5f, 440.0, 48000.0f);
        fx.GetBypassDelayParam()->SetPending(48.0f);
        OfflineRender(fx, input, 256);
        EXPECT_EQ(capture.contains("SetBypassDelay: delay 48 interp 0"), level == 3);
        if (level == 3)
        {
            SetValue(fx, kRestFxEnable, 0.0f);
            OfflineRender(fx, input, 256);
            fx.GetBypassDelayParam()->SetPending(96.0f);
            OfflineRender(fx, input, 256);
            EXPECT_TRUE(capture.contains("SetBypassDelay: delay 96 interp 1")); // off: cross-faded
        }
    }
}

TEST(RestFx, GateKneeAndLookaheadReachTheGateAsListValues)
{
    struct Case
    {
        int entry;
        float value;
        float expected;
    };
    const Case cases[] = {
        {kRestFxGateKnee, 0.0f, 12.0f}, {kRestFxGateKnee, 1.0f, 6.0f}, {kRestFxGateKnee, 2.7f, 0.0f},
        {kRestFxGateLook, 3.0f, 5.0f},  {kRestFxGateLook, 1.0f, 1.0f}, {kRestFxGateLook, 2.0f, 2.0f},
    };
    RestFx fx(48000.0f, 2);
    AudioChannels input = Sine(2, 512, 0.1f, 440.0, 48000.0f);
    for (const Case& c : cases)
    {
        SetValue(fx, c.entry, c.value);
        OfflineRender(fx, input, 256); // the chain hands it over, the gate takes it at its next call
        FxParam* target =
            c.entry == kRestFxGateKnee ? &fx.GetGate()->kneeParam : &fx.GetGate()->lookaheadParam;
        EXPECT_EQ(target->value, c.expected) << c.entry << " " << c.value;
    }
}

TEST(RestFx, OutputDoesNotDependOnHowTheStreamIsCutIntoCalls)
{
    // Speech through the Fast Gate, with gain and monitor changes taken at two sample positions that
    // start a call in every split (2560 = 10 blocks of 256, 7680 = 30) and start ramps and queued
    // commands there; the rest of each split cuts blocks, ramps and control periods anywhere.
    testsig::SpeechLikeSettings speech;
    const std::vector<float> left = testsig::SpeechLike(12000, speech);
    speech.seed += 1;
    const std::vector<float> right = testsig::SpeechLike(12000, speech);
    const AudioChannels input = {left, right};
    const size_t firstChange = 2560, secondChange = 7680;
    auto render = [&](size_t callSize)
    {
        RestFx fx(48000.0f, 2);
        ApplyFastGate(fx);
        AudioChannels audio = input;
        float* pointers[2];
        size_t pos = 0;
        auto renderTo = [&](size_t end)
        {
            while (pos < end)
            {
                const size_t n = std::min(callSize, end - pos);
                for (int c = 0; c < 2; ++c)
                    pointers[c] = audio[(size_t)c].data() + pos;
                fx.Process(pointers, pointers, n);
                pos += n;
            }
        };
        renderTo(firstChange);
        SetValue(fx, kRestFxGain, -6.0f);
        SetValue(fx, kRestFxGateMon, 1.0f);
        renderTo(secondChange);
        SetValue(fx, kRestFxGateMon, 0.0f);
        GateOn(fx)->SetPending(0.0f);
        renderTo(input[0].size());
        return audio;
    };
    const AudioChannels reference = render(input[0].size()); // one call per stretch
    for (size_t callSize : {1, 37, 64, 256, 1000})
        EXPECT_EQ(render(callSize), reference) << "calls of " << callSize;
}

TEST(RestFx, RateOutsideTheUsableRangeGivesAnInvalidChainThatPassesAudioThrough)
{
    // The int conversions of a NaN, infinite or huge rate are undefined: such a rate must never reach
    // them, and the chain (and its gate) must report itself invalid and leave the audio alone.
    const float rates[] = {std::nanf(""), INFINITY, -INFINITY, -48000.0f, 0.0f, 0.5f, 768001.0f, 1e30f};
    const AudioChannels input =
        MakeAudio(2, 1000, [](int c, size_t i) { return 0.5f * std::sin(0.01f * (float)(i + 100 * c)); });
    for (const float rate : rates)
    {
        RestFx chain(rate, 2);
        EXPECT_FALSE(chain.IsValid()) << rate;
        chain.GetParam(kRestFxGain)->SetPending(6.0f);
        EXPECT_EQ(OfflineRender(chain, input, 256), input) << rate;
        RestGate gate(rate, 2);
        EXPECT_FALSE(gate.IsValid()) << rate;
    }
    // The ends of the range build.
    for (const float rate : {1.0f, 768000.0f})
    {
        RestFx chain(rate, 2);
        EXPECT_TRUE(chain.IsValid()) << rate;
    }
}

TEST(RestFx, TimelineAlignmentKeepsTheAudioState)
{
    // The Fast Gate opens on a tone at -12 dBFS and has settled at 0 dB by 0.5 s. There the
    // timeline jumps to a position off the gate's grid (its next update moves from 56 to 59 samples
    // on: 24064 = 334 x 72 + 16, 480037 = 6667 x 72 + 13): nothing of the audio state (lookahead
    // line, detectors, gain) is cleared, so the settled output runs on sample for sample as without
    // the jump: no dropout, no click.
    const size_t frames = 36000, jumpAt = 24064; // 94 blocks of 256
    AudioChannels input = Sine(2, frames, 0.25f, 1000.0, 48000.0f);
    for (auto& channel : input)
        std::fill(channel.begin(), channel.begin() + 4800, 0.0f); // 0.1 s of silence first
    RestFx steady(48000.0f, 2);
    ApplyFastGate(steady);
    const AudioChannels expected = OfflineRender(steady, input, 256);
    RestFx jumped(48000.0f, 2);
    ApplyFastGate(jumped);
    const AudioChannels output = OfflineRender(jumped, input, 256,
                                               [&](size_t start)
                                               {
                                                   if (start == jumpAt)
                                                       jumped.AlignToTimeline(480037);
                                               });
    EXPECT_EQ(output, expected);
    EXPECT_GT(testsig::PeakAbs(output[0], (int)jumpAt), 0.24f) << "the gate is open";
}

TEST(RestFx, OutputMeterReadsThePeakOfWhatLeavesTheChain)
{
    // The gate on speech that falls quiet enough for the closed gate to leave residues: call by call
    // the meter reads the peak of the chain's output and no residue below 1e-10 leaves the chain,
    // with the plain gate, with an output gain and in monitor mode (the gate's residual heard), each
    // switched on during the run so cross-fading calls come in between.
    struct Case
    {
        const char* name;
        int index;   // entry switched on at call 10; -1 none
        float value; // its value
    };
    const Case cases[] = {
        {"gate", -1, 0.0f}, {"output gain", kRestFxGain, -6.0f}, {"monitor", kRestFxGateMon, 1.0f}};
    testsig::SpeechLikeSettings speech;
    AudioChannels input = {testsig::SpeechLike(48000, speech), testsig::SpeechLike(48000, speech)};
    for (auto& channel : input)
        for (size_t i = channel.size() / 2; i < channel.size(); ++i)
            channel[i] *= 1e-6f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RestFx fx(48000.0f, 2);
        RestFxApplyFastGate(fx);
        float first = 0, second = 0;
        fx.ReadOutputMeter(&first, &second);
        AudioChannels audio = input;
        size_t residues = 0;
        for (size_t call = 0, pos = 0; pos < audio[0].size(); ++call, pos += 512)
        {
            if (call == 10 && c.index >= 0)
                fx.GetParam(c.index)->SetPending(c.value);
            const size_t end = std::min(pos + 512, audio[0].size());
            OfflineRenderInCalls(fx, audio, {512}, pos, end);
            float peak[2] = {};
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = pos; i < end; ++i)
                {
                    const float a = std::fabs(audio[ch][i]);
                    peak[ch] = std::max(peak[ch], a);
                    ASSERT_FALSE(a > 0.0f && a < 1e-10f) << "call " << call;
                    residues += audio[ch][i] == 0.0f && input[ch][i] != 0.0f ? 1 : 0;
                }
            // The meter takes its peak before zeroing: a call left all zeros reads no more than the
            // threshold.
            ASSERT_TRUE(fx.ReadOutputMeter(&first, &second));
            const float meter[2] = {first, second};
            for (int ch = 0; ch < 2; ++ch)
            {
                if (peak[ch] > 0.0f)
                    ASSERT_EQ(meter[ch], Db(peak[ch])) << "call " << call << " channel " << ch;
                else
                    ASSERT_LT(meter[ch], Db(1e-10f)) << "call " << call << " channel " << ch;
            }
        }
        EXPECT_GT(residues, 1000u); // the closed gate left residues to be zeroed
    }
}
