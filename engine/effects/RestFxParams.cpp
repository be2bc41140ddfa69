#include "engine/effects/RestFxParams.h"

#include "engine/effects/RestFx.h"

#include <cmath>

namespace
{
// One entry of each band family; the table below repeats it per band.
constexpr RestFxParamSpec kFloorL = {41, "Floor L %d", -160.0f, 0.0f, -60.0f, RestFxSetFloorL};
constexpr RestFxParamSpec kFloorR = {72, "Floor R %d", -160.0f, 0.0f, -60.0f, RestFxSetFloorR};
constexpr RestFxParamSpec kAmtScale = {114, "AmtScale %d", 0.0f, 2.0f, 1.0f, RestFxSetAmtScale};
constexpr RestFxParamSpec kThrScale = {103, "ThrScale %d", 0.0f, 2.0f, 1.0f, RestFxSetThrScale};
constexpr RestFxParamSpec kAttScale = {125, "AttScale %d", 0.0f, 2.0f, 1.0f, RestFxSetAttScale};
constexpr RestFxParamSpec kRelScale = {136, "RelScale %d", 0.0f, 2.0f, 1.0f, RestFxSetRelScale};

// The entries that are not part of a band family, with their table index.
struct SingleEntry
{
    int index;
    RestFxParamSpec spec;
};

const SingleEntry kSingles[] = {
    {0, {0, "Enable", 0.0f, 1.0f, 1.0f, RestFxSetEnable}},
    {1, {1, "Gain", -12.0f, 12.0f, 0.0f, RestFxSetGain}},
    {2, {2, "Mon gain", -12.0f, 12.0f, 0.0f, RestFxSetMonGain}},
    {3, {3, "Dalmo Enable", 0.0f, 1.0f, 0.0f, RestFxSetHumSectionEnable}},
    {4, {4, "Dalmo mon", 0.0f, 1.0f, 0.0f, RestFxSetHumMon}},
    {5, {18, "Fennet Enable", 0.0f, 1.0f, 0.0f, RestFxSetClickSectionEnable}},
    {6, {19, "Fennet mon", 0.0f, 1.0f, 0.0f, RestFxSetMonitorSwitch}},
    {7, {27, "Fennet gain", -12.0f, 12.0f, 0.0f, RestFxSetClickSectionGain}},
    {8, {28, "Fennet mon gain", -12.0f, 12.0f, 0.0f, RestFxSetClickSectionMonGain}},
    {9, {20, "Click enable", 0.0f, 1.0f, 0.0f, RestFxSetClickEnable}},
    {10, {21, "Click thresh", 4.0f, 20.0f, 10.0f, RestFxSetClickThresh}},
    {11, {22, "Click time", 0.5f, 10.0f, 2.0f, RestFxSetClickTime}},
    {12, {23, "Crack enable", 0.0f, 1.0f, 0.0f, RestFxSetCrackEnable}},
    {13, {24, "Crack thresh", 18.0f, 40.0f, 24.0f, RestFxSetCrackThresh}},
    {14, {25, "Onset bypass", 0.0f, 1.0f, 1.0f, RestFxSetOnsetBypass}},
    {15, {26, "Onset thresh", 4.0f, 40.0f, 12.0f, RestFxSetOnsetThresh}},
    {16, {29, "Grisol enable", 0.0f, 1.0f, 0.0f, RestFxSetNoiseSectionEnable}},
    {17, {30, "Grisol mon", 0.0f, 1.0f, 0.0f, RestFxSetMonitorSwitch}},
    {18, {39, "Grisol gain", -12.0f, 12.0f, 0.0f, RestFxSetNoiseSectionGain}},
    {19, {40, "Grisol mon gain", -12.0f, 12.0f, 0.0f, RestFxSetNoiseSectionMonGain}},
    {20, {31, "Noise thresh", 0.0f, 40.0f, 9.0f, RestFxSetNoiseThresh}},
    {21, {32, "Noise amount", 0.0f, 60.0f, 40.0f, RestFxSetNoiseAmount}},
    {22, {33, "Noise attack", 0.0f, 100.0f, 10.0f, RestFxSetNoiseAttack}},
    {23, {38, "Noise auto attack", 0.0f, 1.0f, 1.0f, RestFxSetNoiseAutoAttack}},
    {24, {34, "Noise release", 0.0f, 1000.0f, 100.0f, RestFxSetNoiseRelease}},
    {25, {35, "Noise knee", 0.0f, 2.0f, 0.0f, RestFxSetNoiseKnee}},
    {26, {36, "Noise learn", 0.0f, 1.0f, 0.0f, RestFxSetNoiseLearn}},
    {27, {37, "Noise learn time", 0.0f, 7.0f, 3.0f, RestFxSetNoiseLearnTime}},
    {134, {148, "Tarvex mon", 0.0f, 1.0f, 0.0f, RestFxSetMonitorSwitch}},
    {135, {156, "Tarvex mon gain", -12.0f, 12.0f, 0.0f, RestFxSetGateMonGain}},
    {136, {154, "Gate knee", 0.0f, 2.0f, 1.0f, RestFxSetGateKnee}},
    {137, {153, "Gate look", 0.0f, 3.0f, 0.0f, RestFxSetGateLook}},
};

struct Table
{
    RestFxParamSpec specs[kRestFxNumParams];
    int order[kRestFxNumParams];
};

// Builds the table and the registration order once: families band by band, then the singles.
Table BuildTable()
{
    Table t{};
    for (int b = 0; b < kRestFxNumFloorBands; ++b)
    {
        t.specs[kRestFxFloorLFirst + b] = kFloorL;
        t.specs[kRestFxFloorLFirst + b].row += b;
        t.specs[kRestFxFloorRFirst + b] = kFloorR;
        t.specs[kRestFxFloorRFirst + b].row += b;
    }
    for (int p = 0; p < kRestFxNumCurvePoints; ++p)
    {
        t.specs[kRestFxAmtScaleFirst + p] = kAmtScale;
        t.specs[kRestFxAmtScaleFirst + p].row += p;
        t.specs[kRestFxThrScaleFirst + p] = kThrScale;
        t.specs[kRestFxThrScaleFirst + p].row += p;
        t.specs[kRestFxAttScaleFirst + p] = kAttScale;
        t.specs[kRestFxAttScaleFirst + p].row += p;
        t.specs[kRestFxRelScaleFirst + p] = kRelScale;
        t.specs[kRestFxRelScaleFirst + p].row += p;
    }
    for (const SingleEntry& e : kSingles)
        t.specs[e.index] = e.spec;

    // Registration: 0..15, then "Grisol mon" before "Grisol enable", 18..27, the floors of channel 0
    // and 1, the four curve points of each band (amount, threshold, attack, release), then 134..137.
    int k = 0;
    for (int i = 0; i <= 15; ++i)
        t.order[k++] = i;
    t.order[k++] = kRestFxNoiseSectionMon;
    t.order[k++] = kRestFxNoiseSectionEnable;
    for (int i = 18; i <= 27; ++i)
        t.order[k++] = i;
    for (int b = 0; b < kRestFxNumFloorBands; ++b)
        t.order[k++] = kRestFxFloorLFirst + b;
    for (int b = 0; b < kRestFxNumFloorBands; ++b)
        t.order[k++] = kRestFxFloorRFirst + b;
    for (int p = 0; p < kRestFxNumCurvePoints; ++p)
    {
        t.order[k++] = kRestFxAmtScaleFirst + p;
        t.order[k++] = kRestFxThrScaleFirst + p;
        t.order[k++] = kRestFxAttScaleFirst + p;
        t.order[k++] = kRestFxRelScaleFirst + p;
    }
    for (int i = kRestFxGateMon; i <= kRestFxGateLook; ++i)
        t.order[k++] = i;
    return t;
}

const Table& TheTable()
{
    static const Table table = BuildTable();
    return table;
}
} // namespace

const RestFxParamSpec& RestFxParamSpecAt(int index)
{
    if (index < 0 || index >= kRestFxNumParams)
        index = 0;
    return TheTable().specs[index];
}

int RestFxRegistrationIndex(int k)
{
    if (k < 0 || k >= kRestFxNumParams)
        return -1;
    return TheTable().order[k];
}

int RestFxParamRow(int index)
{
    if (index < 0 || index >= kRestFxNumParams)
        return -1;
    return TheTable().specs[index].row;
}
