// The restoration chain's rows: the suite's 157 parameter rows in row order, each with its name,
// display format, row flags, the engine parameter that it drives and, for the chain's own entries,
// range, default and change callback. It is the one description of a row: the chain's entry table
// (RestFxParamSpecAt) and the context's rows (OvRestC) are both read from it, so a row is added or
// changed by editing its line here. An entry whose callback is RestFx::SetSetting only hands its
// value on; where it goes is its line in the settings table beside this one (RestFx::SettingAt,
// RestFxSections.cpp).
#pragma once

#include "engine/effects/DynCFx.h"
#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestFxParams.h"
#include "engine/effects/RestGate.h"
#include "engine/fx/FxUIParam.h"
#include "engine/fx/ParamFormat.h"

// Which module's parameter a row drives.
enum class RestFxRowModule
{
    Chain, // the chain's entry table (entry index)
    Hum,   // the hum module's own parameters (HumBuzz::ParamIndex)
    Gate,  // the gate's own parameters (DynCFx::ParamIndex)
};

// One line of the row table: a single row, or a family of count rows whose names are a printf
// format taking the band counted from 1 and whose rows drive consecutive parameters from param on.
struct RestFxRow
{
    int row;   // the first row
    int count; // rows in the line (1 for a single row)
    const char* name;
    const ParamFormat* format;
    int flags; // FxUIParamFlags of the row
    RestFxRowModule module;
    int param; // index of the driven parameter in its module (of the first row of a family)
    // Chain entries: range, default and callback of the entry. Module rows: a range other than
    // 0..0 replaces the module parameter's own range before the row copies it; default and
    // callback are the module's.
    float min;
    float max;
    float defaultValue;
    FxParamCallback callback;
};

namespace RestFxRowFlags
{
constexpr int kStepped = FxUIParamStepped;
constexpr int kLog = FxUIParamLogarithmic;
constexpr int kFamily = FxUIParamOwnedName;
constexpr int kLatency = FxUIParamStepped | FxUIParamChangesLatency;
} // namespace RestFxRowFlags

// clang-format off
inline constexpr RestFxRow kRestFxRows[] = {
    // row count name                format         flags                        module                    param
    {0,   1,  "Enable",            &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxEnable,              0.0f, 1.0f, 1.0f, RestFx::SetEnable},
    {1,   1,  "Gain",              &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxGain,              -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {2,   1,  "Mon gain",          &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxMonGain,           -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {3,   1,  "Dalmo Enable",      &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxHumEnable,           0.0f, 1.0f, 0.0f, RestFx::SetHumSectionEnable},
    {4,   1,  "Dalmo mon",         &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxHumMon,              0.0f, 1.0f, 0.0f, RestFx::SetHumMon},
    // "BW Lo" is the band limit's low-pass, "BW Hi" its high-pass.
    {5,   1,  "Hum enable",        &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Hum,   HumBuzz::ParamHumEnable,      0.0f, 0.0f, 0.0f, nullptr},
    {6,   1,  "Hum freq",          &FmtFreq5,     0,                         RestFxRowModule::Hum,   HumBuzz::ParamHumFreq,        0.0f, 0.0f, 0.0f, nullptr},
    {7,   1,  "Hum #harm",         &FmtInteger,   RestFxRowFlags::kStepped,  RestFxRowModule::Hum,   HumBuzz::ParamHarmonics,      0.0f, 0.0f, 0.0f, nullptr},
    {8,   1,  "Hum width",         &FmtOctaves,   RestFxRowFlags::kLog,      RestFxRowModule::Hum,   HumBuzz::ParamHumWidth,       0.0f, 0.0f, 0.0f, nullptr},
    {9,   1,  "Buzz enable",       &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Hum,   HumBuzz::ParamBuzzEnable,     0.0f, 0.0f, 0.0f, nullptr},
    {10,  1,  "Buzz freq",         &FmtFreq5,     0,                         RestFxRowModule::Hum,   HumBuzz::ParamBuzzFreq,       0.0f, 0.0f, 0.0f, nullptr},
    {11,  1,  "Buzz width",        &FmtFreq3,     RestFxRowFlags::kLog,      RestFxRowModule::Hum,   HumBuzz::ParamBuzzWidth,      0.0f, 0.0f, 0.0f, nullptr},
    {12,  1,  "BW Lo Enable",      &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Hum,   HumBuzz::ParamLowpassEnable,  0.0f, 0.0f, 0.0f, nullptr},
    {13,  1,  "BW Lo Freq",        &FmtFreqKhz,   RestFxRowFlags::kLog,      RestFxRowModule::Hum,   HumBuzz::ParamLowpassFreq,    0.0f, 0.0f, 0.0f, nullptr},
    {14,  1,  "BW Hi Enable",      &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Hum,   HumBuzz::ParamHighpassEnable, 0.0f, 0.0f, 0.0f, nullptr},
    {15,  1,  "BW Hi Freq",        &FmtFreqKhz,   RestFxRowFlags::kLog,      RestFxRowModule::Hum,   HumBuzz::ParamHighpassFreq,   0.0f, 0.0f, 0.0f, nullptr},
    {16,  1,  "Dalmo gain",        &FmtDb,        0,                         RestFxRowModule::Hum,   HumBuzz::ParamGain,           0.0f, 0.0f, 0.0f, nullptr},
    {17,  1,  "Dalmo mon gain",    &FmtDb,        0,                         RestFxRowModule::Hum,   HumBuzz::ParamMonGain,        0.0f, 0.0f, 0.0f, nullptr},
    {18,  1,  "Fennet Enable",     &FmtOnOff,     RestFxRowFlags::kLatency,  RestFxRowModule::Chain, kRestFxClickSectionEnable,  0.0f, 1.0f, 0.0f, RestFx::SetClickSectionEnable},
    {19,  1,  "Fennet mon",        &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxClickSectionMon,     0.0f, 1.0f, 0.0f, RestFx::SetMonitorSwitch},
    {20,  1,  "Click enable",      &FmtOnOff,     RestFxRowFlags::kLatency,  RestFxRowModule::Chain, kRestFxClickEnable,         0.0f, 1.0f, 0.0f, RestFx::SetClickEnable},
    {21,  1,  "Click thresh",      &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxClickThresh,         4.0f, 20.0f, 10.0f, RestFx::SetSetting},
    {22,  1,  "Click time",        &FmtTimeMs,    0,                         RestFxRowModule::Chain, kRestFxClickTime,           0.5f, 10.0f, 2.0f, RestFx::SetSetting},
    {23,  1,  "Crack enable",      &FmtOnOff,     RestFxRowFlags::kLatency,  RestFxRowModule::Chain, kRestFxCrackEnable,         0.0f, 1.0f, 0.0f, RestFx::SetCrackEnable},
    {24,  1,  "Crack thresh",      &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxCrackThresh,        18.0f, 40.0f, 24.0f, RestFx::SetSetting},
    {25,  1,  "Onset bypass",      &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxOnsetBypass,         0.0f, 1.0f, 1.0f, RestFx::SetSetting},
    {26,  1,  "Onset thresh",      &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxOnsetThresh,         4.0f, 40.0f, 12.0f, RestFx::SetSetting},
    {27,  1,  "Fennet gain",       &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxClickSectionGain,  -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {28,  1,  "Fennet mon gain",   &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxClickSectionMonGain, -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {29,  1,  "Grisol enable",     &FmtOnOff,     RestFxRowFlags::kLatency,  RestFxRowModule::Chain, kRestFxNoiseSectionEnable,  0.0f, 1.0f, 0.0f, RestFx::SetNoiseSectionEnable},
    {30,  1,  "Grisol mon",        &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxNoiseSectionMon,     0.0f, 1.0f, 0.0f, RestFx::SetMonitorSwitch},
    {31,  1,  "Noise thresh",      &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxNoiseThresh,         0.0f, 40.0f, 9.0f, RestFx::SetSetting},
    {32,  1,  "Noise amount",      &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxNoiseAmount,         0.0f, 60.0f, 40.0f, RestFx::SetSetting},
    {33,  1,  "Noise attack",      &FmtTimeMsInt, 0,                         RestFxRowModule::Chain, kRestFxNoiseAttack,         0.0f, 100.0f, 10.0f, RestFx::SetSetting},
    {34,  1,  "Noise release",     &FmtTimeMsInt, 0,                         RestFxRowModule::Chain, kRestFxNoiseRelease,        0.0f, 1000.0f, 100.0f, RestFx::SetSetting},
    {35,  1,  "Noise knee",        &FmtKneeName,  RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxNoiseKnee,           0.0f, 2.0f, 0.0f, RestFx::SetSetting},
    {36,  1,  "Noise learn",       &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxNoiseLearn,          0.0f, 1.0f, 0.0f, RestFx::SetSetting},
    {37,  1,  "Noise learn time",  &FmtLearnTime, RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxNoiseLearnTime,      0.0f, 7.0f, 3.0f, RestFx::SetNoiseLearnTime},
    {38,  1,  "Noise auto attack", &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxNoiseAutoAttack,     0.0f, 1.0f, 1.0f, RestFx::SetSetting},
    {39,  1,  "Grisol gain",       &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxNoiseSectionGain,  -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {40,  1,  "Grisol mon gain",   &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxNoiseSectionMonGain, -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
    {41,  31, "Floor L %d",        &FmtDb,        RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxFloorLFirst,      -160.0f, 0.0f, -60.0f, RestFx::SetSetting},
    {72,  31, "Floor R %d",        &FmtDb,        RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxFloorRFirst,      -160.0f, 0.0f, -60.0f, RestFx::SetSetting},
    {103, 11, "ThrScale %d",       &FmtScale,     RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxThrScaleFirst,       0.0f, 2.0f, 1.0f, RestFx::SetSetting},
    {114, 11, "AmtScale %d",       &FmtScale,     RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxAmtScaleFirst,       0.0f, 2.0f, 1.0f, RestFx::SetSetting},
    {125, 11, "AttScale %d",       &FmtScale,     RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxAttScaleFirst,       0.0f, 2.0f, 1.0f, RestFx::SetSetting},
    {136, 11, "RelScale %d",       &FmtScale,     RestFxRowFlags::kFamily,   RestFxRowModule::Chain, kRestFxRelScaleFirst,       0.0f, 2.0f, 1.0f, RestFx::SetSetting},
    // The host parameters: host parameter k drives row 147 + k.
    {147, 1,  "Tarvex enable",     &FmtOnOff,     RestFxRowFlags::kLatency,  RestFxRowModule::Gate,  DynCFx::ParamOn,              0.0f, 0.0f, 0.0f, nullptr},
    {148, 1,  "Tarvex mon",        &FmtOnOff,     RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxGateMon,             0.0f, 1.0f, 0.0f, RestFx::SetMonitorSwitch},
    {149, 1,  "Gate thresh",       &FmtDbCut,     0,                         RestFxRowModule::Gate,  DynCFx::ParamThreshold,       0.0f, 0.0f, 0.0f, nullptr},
    {150, 1,  "Gate ratio",        &FmtRatio,     RestFxRowFlags::kLog,      RestFxRowModule::Gate,  DynCFx::ParamRatio,           0.0f, 0.0f, 0.0f, nullptr},
    {151, 1,  "Gate att",          &FmtTimeMs,    RestFxRowFlags::kLog,      RestFxRowModule::Gate,  DynCFx::ParamAttack,          0.0f, 0.0f, 0.0f, nullptr},
    {152, 1,  "Gate rel",          &FmtTimeMsInt, RestFxRowFlags::kLog,      RestFxRowModule::Gate,  DynCFx::ParamRelease,         0.0f, 0.0f, 0.0f, nullptr},
    {153, 1,  "Gate look",         &FmtLookahead, RestFxRowFlags::kLatency,  RestFxRowModule::Chain, kRestFxGateLook,            0.0f, 3.0f, 0.0f, RestFx::SetGateLook},
    {154, 1,  "Gate knee",         &FmtKneeTable, RestFxRowFlags::kStepped,  RestFxRowModule::Chain, kRestFxGateKnee,            0.0f, 2.0f, 1.0f, RestFx::SetGateKnee},
    // The host sees the gate's output gain as -12..+12 dB.
    {155, 1,  "Tarvex gain",       &FmtDb,        0,                         RestFxRowModule::Gate,  DynCFx::ParamGain,          -12.0f, 12.0f, 0.0f, nullptr},
    {156, 1,  "Tarvex mon gain",   &FmtDb,        0,                         RestFxRowModule::Chain, kRestFxGateMonGain,       -12.0f, 12.0f, 0.0f, RestFx::SetSetting},
};
// clang-format on

constexpr int kRestFxNumRowLines = (int)(sizeof(kRestFxRows) / sizeof(kRestFxRows[0]));

// The number of rows the table describes (157).
constexpr int RestFxCountRows()
{
    int n = 0;
    for (const RestFxRow& line : kRestFxRows)
        n += line.count;
    return n;
}
constexpr int kRestFxNumRows = RestFxCountRows();

// Whether the lines number the rows 0, 1, 2... without a gap or an overlap.
constexpr bool RestFxRowsAreConsecutive()
{
    int next = 0;
    for (const RestFxRow& line : kRestFxRows)
    {
        if (line.row != next || line.count < 1)
            return false;
        next += line.count;
    }
    return true;
}
static_assert(RestFxRowsAreConsecutive(), "the row table numbers its rows 0, 1, 2... in order");

// The line that holds row r, or null outside 0..kRestFxNumRows - 1.
const RestFxRow* RestFxRowLineOf(int r);

// The module parameter that line drives for band b of the line (0 for a single row), in chain; null
// when the chain lacks that module.
inline FxParam* RestFxRowParam(RestFx* chain, const RestFxRow& line, int b)
{
    switch (line.module)
    {
    case RestFxRowModule::Chain:
        return chain->GetParam(line.param + b);
    case RestFxRowModule::Hum:
        return chain->GetHum() != nullptr ? chain->GetHum()->GetParam(line.param + b) : nullptr;
    case RestFxRowModule::Gate:
        return chain->GetGate() != nullptr ? chain->GetGate()->GetParam(line.param + b) : nullptr;
    }
    return nullptr;
}
