/*
 * Runs ten second-order sections at a fundamental and its multiples, either removing those
 * frequencies from the signal or isolating them. The setters store a value in the bank and then
 * call HumFilterBankUpdate, which derives bypass, frequency, width and output gain for all ten
 * sections from the stored values. Processing reads those settings only through the sections,
 * apart from the mode and the disabled flag. Notch mode chains the sections through the output
 * buffer, while extract mode feeds them the same input and adds their outputs in the bank's own
 * buffers.
 */
#include "engine/effects/HumFilterBank.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/VecMath.h"

#include <algorithm>
#include <cstring>

namespace
{

// Sections count from zero: with harmonics at 3, sections 0, 1 and 2 are active, and none is while
// the bank is disabled.
bool Active(const HumFilterBank* bank, int i)
{
    return i < bank->harmonics && !bank->disabled;
}

// A section whose bypass is in effect is not run, so a change it holds (a bypass switched off
// while its fade into bypass was under way) is handed to it here; otherwise it would stay bypassed.
bool Bypassed(EqObjInterp* section, const float* const* in, float* const* out)
{
    if (!EqObjInterpIsBypassed(section))
        return false;
    if (section->pendingBypassFlag || section->pendingParamsFlag || section->pendingTypeFlag)
        EqObjInterpProcess(section, in, out, 0);
    return EqObjInterpIsBypassed(section);
}

void ProcessNotch(HumFilterBank* bank, const float* const* in, float* const* out, int n)
{
    // Harmonics is at least 1, so section 0 is active whenever the bank is enabled, and its bypass
    // stands for the whole bank here. Until that bypass is in effect the loop below keeps running,
    // so the fade is heard.
    if (bank->disabled && Bypassed(bank->sections[0], in, out))
    {
        MultiVecCopy(out, in, bank->numChannels, n);
        return;
    }
    // Neighbouring steady sections run as one series, sample by sample through all of them,
    // which gives the samples of running them one after the other; a section that ramps or
    // cross-fades runs alone between them.
    const BiquadCoefs* seriesCoefs[kHumFilterBankSections];
    BiquadState* seriesStates[kHumFilterBankSections];
    int seriesLength = 0;
    const float* const* source = in;
    bool ran = false;
    // Runs the gathered sections and makes out the source for whatever follows. With sections 0
    // and 1 steady, 2 ramping and 3 steady, the order is 0 and 1 from in to out, then 2 alone and
    // then 3, both in place on out.
    auto runSeries = [&]()
    {
        if (seriesLength == 0)
            return;
        BiquadProcessSeries(bank->numChannels, source, out, n, seriesCoefs, seriesStates, seriesLength);
        seriesLength = 0;
        source = out;
        ran = true;
    };
    for (EqObjInterp* section : bank->sections)
    {
        if (Bypassed(section, in, out))
            continue;
        // Held changes go in before the steadiness test, so the choice between series and single
        // run rests on the section's up-to-date state.
        EqObjInterpApplyHeld(section);
        if (EqObjInterpIsSteady(section))
        {
            seriesCoefs[seriesLength] = &section->curCoefs;
            seriesStates[seriesLength] = section->states;
            ++seriesLength;
            continue;
        }
        runSeries();
        EqObjInterpProcess(section, source, out, n);
        source = out;
        ran = true;
    }
    // Steady sections at the end of the bank are still waiting here; when all are steady, this
    // call does the entire filtering.
    runSeries();
    // No section ran: the output must still carry the input.
    if (!ran)
        MultiVecCopy(out, in, bank->numChannels, n);
}

// All ten sections read the same chunk of input, and out is written only after the last one has,
// which is what permits in and out to be the same buffers. A call with n = 1200 takes chunks of
// 512, 512 and 176.
void ProcessExtract(HumFilterBank* bank, const float* const* in, float* const* out, int n)
{
    const int channels = bank->numChannels;
    const float* chunkIn[kHumFilterBankMaxChannels];
    float* chunkOut[kHumFilterBankMaxChannels];
    for (int c = 0; c < channels; ++c)
    {
        chunkIn[c] = in[c];
        chunkOut[c] = out[c];
    }
    while (n > 0)
    {
        const int m = std::min(n, kHumFilterBankChunk);
        // Section 0 writes straight into sum, which replaces the previous chunk's contents, so no
        // clearing is needed before the others are added.
        EqObjInterpProcess(bank->sections[0], chunkIn, bank->sum, m);
        for (int i = 1; i < kHumFilterBankSections; ++i)
        {
            EqObjInterpProcess(bank->sections[i], chunkIn, bank->scratch, m);
            MultiVecAdd(bank->sum, bank->scratch, channels, m);
        }
        MultiVecCopy(chunkOut, bank->sum, channels, m);
        for (int c = 0; c < channels; ++c)
        {
            chunkIn[c] += m;
            chunkOut[c] += m;
        }
        n -= m;
    }
}

} // namespace

HumFilterBank* HumFilterBankCreate(float sampleRate, int numChannels, int mode)
{
    // The zeroed record starts with null pointers and disabled at 0, so a cleanup after a partial
    // failure finds no stray pointers.
    auto* bank = static_cast<HumFilterBank*>(MemAllocZeroed(sizeof(HumFilterBank)));
    if (bank == nullptr)
        return nullptr;
    bank->sampleRate = sampleRate;
    bank->numChannels = std::clamp(numChannels, 1, kHumFilterBankMaxChannels);
    bank->mode = mode == HumBankNotch ? HumBankNotch : HumBankExtract;
    bool ok = true;
    if (bank->mode == HumBankExtract)
        for (int c = 0; c < bank->numChannels; ++c)
        {
            bank->scratch[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * kHumFilterBankChunk));
            bank->sum[c] = static_cast<float*>(MemAllocZeroed(sizeof(float) * kHumFilterBankChunk));
            ok = ok && bank->scratch[c] != nullptr && bank->sum[c] != nullptr;
        }
    const int type = bank->mode == HumBankNotch ? EqTypeNotch : EqTypeBandpass;
    for (EqObjInterp*& section : bank->sections)
    {
        section = EqObjInterpCreate(type, bank->numChannels);
        ok = ok && section != nullptr;
    }
    if (!ok)
    {
        HumFilterBankDestroy(bank);
        return nullptr;
    }
    bank->fundamental = 60.0f;
    bank->width = 0.1f;
    bank->harmonics = 1;
    HumFilterBankUpdate(bank, false);
    return bank;
}

void HumFilterBankDestroy(HumFilterBank* bank)
{
    MemDestroyRecord(bank, HumFilterBankFree);
}

void HumFilterBankFree(HumFilterBank* bank)
{
    for (EqObjInterp*& section : bank->sections)
    {
        EqObjInterpDestroy(section);
        section = nullptr;
    }
    for (int c = 0; c < kHumFilterBankMaxChannels; ++c)
    {
        MemFree(bank->scratch[c]);
        MemFree(bank->sum[c]);
        bank->scratch[c] = bank->sum[c] = nullptr;
    }
}

EqParams HumHarmonicParams(const HumFilterBank* bank, int i)
{
    // Only extract mode silences an inactive section by gain; a notch keeps gain 1 because bypass
    // takes it out of the chain.
    const float outGain = bank->mode == HumBankExtract && !Active(bank, i) ? 0.0f : 1.0f;
    // At a fundamental of 60 Hz, section 2 is tuned to 3 x 60 = 180 Hz.
    return EqParams{bank->sampleRate, static_cast<float>(i + 1) * bank->fundamental, bank->width, 0.0f,
                    outGain};
}

void HumFilterBankUpdate(HumFilterBank* bank, bool interpolate)
{
    // Inactive sections get the new frequency and width as well, so raising the harmonic count
    // later finds them already tuned.
    for (int i = 0; i < kHumFilterBankSections; ++i)
    {
        EqObjInterp* section = bank->sections[i];
        if (bank->mode == HumBankNotch)
            EqObjInterpSetBypass(section, !Active(bank, i), interpolate);
        EqObjInterpSetParams(section, HumHarmonicParams(bank, i), interpolate);
    }
}

void HumFilterBankSetFreq(HumFilterBank* bank, float freq, bool interpolate)
{
    bank->fundamental = freq;
    HumFilterBankUpdate(bank, interpolate);
}

void HumFilterBankSetWidth(HumFilterBank* bank, float width, bool interpolate)
{
    bank->width = width;
    HumFilterBankUpdate(bank, interpolate);
}

void HumFilterBankSetHarmonics(HumFilterBank* bank, int harmonics, bool interpolate)
{
    // A request for 0 harmonics still leaves the fundamental active; switching everything off goes
    // through the disabled flag.
    bank->harmonics = std::clamp(harmonics, 1, kHumFilterBankSections);
    HumFilterBankUpdate(bank, interpolate);
}

void HumFilterBankSetDisabled(HumFilterBank* bank, bool disabled, bool interpolate)
{
    // The harmonic count is left alone, so enabling the bank again brings back the same sections.
    bank->disabled = disabled ? 1 : 0;
    HumFilterBankUpdate(bank, interpolate);
}

void HumFilterBankSetRampLength(HumFilterBank* bank, uint64_t n)
{
    for (EqObjInterp* section : bank->sections)
        EqObjInterpSetInterpCount(section, n);
}

void HumFilterBankProcess(HumFilterBank* bank, const float* const* in, float* const* out, int n)
{
    if (n <= 0)
        return;
    if (bank->mode == HumBankNotch)
        ProcessNotch(bank, in, out, n);
    else
        ProcessExtract(bank, in, out, n);
}

void HumFilterBankReset(HumFilterBank* bank)
{
    for (EqObjInterp* section : bank->sections)
        EqObjInterpReset(section);
}
