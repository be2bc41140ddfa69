// The restoration chain's parameter table: 138 entries with the row that drives each, its range,
// default and change callback (all read from the chain rows of the row table, RestFxRows.h), and
// the order in which the chain registers them.
#pragma once

#include "engine/fx/FxParam.h"

constexpr int kRestFxNumParams = 138;

// Entry indices the frame and its users name.
enum RestFxParamIndex
{
    kRestFxEnable = 0,
    kRestFxGain = 1,
    kRestFxMonGain = 2,
    kRestFxHumEnable = 3,
    kRestFxHumMon = 4,
    kRestFxClickSectionEnable = 5,
    kRestFxClickSectionMon = 6,
    kRestFxClickSectionGain = 7,
    kRestFxClickSectionMonGain = 8,
    kRestFxClickEnable = 9,
    kRestFxClickThresh = 10,
    kRestFxClickTime = 11,
    kRestFxCrackEnable = 12,
    kRestFxCrackThresh = 13,
    kRestFxOnsetBypass = 14,
    kRestFxOnsetThresh = 15,
    kRestFxNoiseSectionEnable = 16,
    kRestFxNoiseSectionMon = 17,
    kRestFxNoiseSectionGain = 18,
    kRestFxNoiseSectionMonGain = 19,
    kRestFxNoiseThresh = 20,
    kRestFxNoiseAmount = 21,
    kRestFxNoiseAttack = 22,
    kRestFxNoiseAutoAttack = 23,
    kRestFxNoiseRelease = 24,
    kRestFxNoiseKnee = 25,
    kRestFxNoiseLearn = 26,
    kRestFxNoiseLearnTime = 27,
    kRestFxFloorLFirst = 28,   // 31 entries, bands 0..30 of channel 0
    kRestFxFloorRFirst = 59,   // 31 entries, bands 0..30 of channel 1
    kRestFxAmtScaleFirst = 90, // 11 points of each band curve from here on
    kRestFxThrScaleFirst = 101,
    kRestFxAttScaleFirst = 112,
    kRestFxRelScaleFirst = 123,
    kRestFxGateMon = 134,
    kRestFxGateMonGain = 135,
    kRestFxGateKnee = 136,
    kRestFxGateLook = 137,
};

constexpr int kRestFxNumFloorBands = 31;
constexpr int kRestFxNumCurvePoints = 11;

// One table entry: the row that drives it (number and name; family names are printf formats taking
// the band counted from 1), range, default and callback.
struct RestFxParamSpec
{
    int row;
    const char* rowName;
    float min;
    float max;
    float defaultValue;
    FxParamCallback callback;
};

// The description of table entry index (0..137); index outside the table gives entry 0.
const RestFxParamSpec& RestFxParamSpecAt(int index);
// The table index initialised at registration position k (0..137); k outside gives -1.
int RestFxRegistrationIndex(int k);
// The row number that drives table entry index (0..137); -1 outside the table.
int RestFxParamRow(int index);

// Whether a switch value counts as on: any value other than 0. Every chain switch uses this rule.
inline bool RestFxSwitchOn(float value)
{
    return value != 0.0f;
}
