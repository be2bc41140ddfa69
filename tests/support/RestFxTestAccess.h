// Read access to the restoration chain's private state for the tests that check it: the running
// flags of the sections, the modules, the ramps and buffers of the frame, and the gate's event queue.
#pragma once

#include "engine/effects/RestFx.h"

struct RestFxTestAccess
{
    // Whether the settings table has a line for table entry index.
    static bool HasSetting(int index) { return RestFx::SettingAt(index) != nullptr; }

    static bool chainOn(const RestFx& fx) { return fx.chainOn; }
    static bool humOn(const RestFx& fx) { return fx.humOn; }
    static bool clickSectionOn(const RestFx& fx) { return fx.clickSectionOn; }
    static bool clickOn(const RestFx& fx) { return fx.clickOn; }
    static bool crackOn(const RestFx& fx) { return fx.crackOn; }
    static bool noiseOn(const RestFx& fx) { return fx.noiseOn; }
    static bool monitorMode(const RestFx& fx) { return fx.monitorMode; }
    static bool tapOn(const RestFx& fx) { return fx.tapOn.load(); }
    static bool tapBeforeHum(const RestFx& fx) { return fx.tapBeforeHum.load(); }
    static int workLength(const RestFx& fx) { return fx.workLength; }

    static HumBuzz* hum(const RestFx& fx) { return fx.hum; }
    static SpectAnalyzer* analyzer(const RestFx& fx) { return fx.analyzer; }
    static TransientDetector* clickDetector(const RestFx& fx) { return fx.clickDetector; }
    static CrackRemoverBank* crackBank(const RestFx& fx) { return fx.crackBank; }
    static Denoise* denoise(const RestFx& fx) { return fx.denoise; }
    static EventFifo* gateEvents(const RestFx& fx) { return fx.gateEvents; }

    static GainRamp* outputGain(const RestFx& fx) { return fx.outputGain; }
    static GainRamp* chainWet(const RestFx& fx) { return fx.chainWet; }
    static GainRamp* chainDry(const RestFx& fx) { return fx.chainDry; }
    static GainRamp* monitorFade(const RestFx& fx) { return fx.monitorFade; }
    static GainRamp* outputFade(const RestFx& fx) { return fx.outputFade; }
    static GainRamp* clickResidualSwitch(const RestFx& fx) { return fx.clickResidualSwitch; }
    static GainRamp* crackResidualSwitch(const RestFx& fx) { return fx.crackResidualSwitch; }
    static GainRamp* noiseResidualSwitch(const RestFx& fx) { return fx.noiseResidualSwitch; }

    static float* const* clickResidual(const RestFx& fx) { return fx.clickResidual; }
    static float* const* crackResidual(const RestFx& fx) { return fx.crackResidual; }
    static float* const* noiseResidual(const RestFx& fx) { return fx.noiseResidual; }
};
