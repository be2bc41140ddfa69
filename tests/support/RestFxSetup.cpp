/*
 * Prepares an effect chain by setting pending parameter values, some on the chain and some on its
 * gate or hum objects. One function copies a factory preset to the gate; the other turns on
 * sections found by name in a text.
 */
#include "tests/support/RestFxSetup.h"

#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestGate.h"
#include "plugin/core/ProductDesc.h"

void RestFxApplyFastGate(RestFx& fx)
{
    // The values are read by position, so the order of the preset's first ten entries must match
    // the assignments below.
    const float* v = kProductDesc.factoryPresets[0].values;
    RestGate* gate = fx.GetGate();
    gate->onParam.SetPending(v[0]);
    fx.GetParam(kRestFxGateMon)->SetPending(v[1]);
    gate->thresholdParam.SetPending(v[2]);
    gate->ratioParam.SetPending(v[3]);
    gate->attackParam.SetPending(v[4]);
    gate->releaseParam.SetPending(v[5]);
    fx.GetParam(kRestFxGateLook)->SetPending(v[6]);
    fx.GetParam(kRestFxGateKnee)->SetPending(v[7]);
    gate->gainParam.SetPending(v[8]);
    fx.GetParam(kRestFxGateMonGain)->SetPending(v[9]);
}

void RestFxSwitchSectionsOn(RestFx& fx, const std::string& list)
{
    const bool all = list.find("all") != std::string::npos;
    // A plain substring search: "hum,noise" and "hum noise" work alike, unknown names are ignored,
    // and "all" inside a longer word still selects everything.
    auto has = [&](const char* name) { return all || list.find(name) != std::string::npos; };
    if (has("hum") || has("tap"))
    {
        HumBuzz* hum = fx.GetHum();
        hum->GetParam(HumBuzz::ParamHumEnable)->SetPending(1.0f);
        hum->GetParam(HumBuzz::ParamHarmonics)->SetPending(10.0f);
        hum->GetParam(HumBuzz::ParamBuzzEnable)->SetPending(1.0f);
        hum->GetParam(HumBuzz::ParamLowpassEnable)->SetPending(1.0f);
        hum->GetParam(HumBuzz::ParamHighpassEnable)->SetPending(1.0f);
        fx.GetParam(kRestFxHumEnable)->SetPending(1.0f);
    }
    if (has("tap"))
        fx.SetSpectrumTap(true, false);
    // Click and crack share one section switch, so either name turns it on, and each then needs
    // its own switch as well. Asking for "crack" alone leaves the click switch untouched.
    if (has("click") || has("crack"))
        fx.GetParam(kRestFxClickSectionEnable)->SetPending(1.0f);
    if (has("click"))
        fx.GetParam(kRestFxClickEnable)->SetPending(1.0f);
    if (has("crack"))
        fx.GetParam(kRestFxCrackEnable)->SetPending(1.0f);
    if (has("noise"))
        fx.GetParam(kRestFxNoiseSectionEnable)->SetPending(1.0f);
}
