/*
 * Turns a cutoff in Hz into a row of one shared design table and loads that row's coefficient set
 * into the section's crossfader. The load happens only when the row changes while the section is
 * on; otherwise just the stored cutoff and row move. Whoever switches a section on must therefore
 * load the set at its index, as the residual does.
 */
#include "engine/effects/BandLimitPair.h"

#include <cstring>

namespace
{

const SosTable* Table()
{
    return &BandLimitDesigns[0].table;
}

bool InitSection(BandLimitSection* section, int numChannels, float sampleRate)
{
    section->fader = SosCrossfaderCreate(numChannels, BandLimitMaxSections());
    section->index = BandLimitTableIndex(Table(), 0.0f, sampleRate);
    return section->fader != nullptr;
}

} // namespace

bool BandLimitPairInit(BandLimitPair* pair, int numChannels, float sampleRate)
{
    std::memset(static_cast<void*>(pair), 0, sizeof(BandLimitPair));
    pair->sampleRate = sampleRate;
    const bool lowpass = InitSection(&pair->lowpass, numChannels, sampleRate);
    const bool highpass = InitSection(&pair->highpass, numChannels, sampleRate);
    if (!lowpass || !highpass)
    {
        // One crossfader may exist while the other pointer is null.
        BandLimitPairFree(pair);
        return false;
    }
    // The length is cut to whole samples: 48000 Hz gives 480, 22050 Hz gives 220 from 220.5.
    BandLimitPairSetLength(pair, static_cast<int>(sampleRate * 0.01f));
    return true;
}

void BandLimitPairFree(BandLimitPair* pair)
{
    SosCrossfaderDestroy(pair->lowpass.fader);
    SosCrossfaderDestroy(pair->highpass.fader);
    pair->lowpass.fader = pair->highpass.fader = nullptr;
}

BandLimitSection* BandLimitPairSection(BandLimitPair* pair, BandLimitSide side)
{
    return side == BandLimitLowpass ? &pair->lowpass : &pair->highpass;
}

const SosCoefSet* BandLimitPairSets(BandLimitSide side)
{
    return side == BandLimitLowpass ? Table()->lowpass : Table()->highpass;
}

void BandLimitPairSetFreq(BandLimitPair* pair, BandLimitSide side, float freq, bool interpolate)
{
    BandLimitSection* section = BandLimitPairSection(pair, side);
    // Stored before the early return, so the exact cutoff is kept even when it falls on the row
    // already in use.
    section->freq = freq;
    const int newIndex = BandLimitTableIndex(Table(), freq, pair->sampleRate);
    if (newIndex == section->index)
        return;
    section->index = newIndex;
    const SosCoefSet* sets = BandLimitPairSets(side);
    if (section->on && sets != nullptr)
        SosCrossfaderSetCoefs(section->fader, &sets[newIndex], interpolate);
}

void BandLimitPairReset(BandLimitPair* pair)
{
    SosCrossfaderClear(pair->lowpass.fader);
    SosCrossfaderClear(pair->highpass.fader);
}

void BandLimitPairSetLength(BandLimitPair* pair, int n)
{
    SosCrossfaderSetLength(pair->lowpass.fader, n);
    SosCrossfaderSetLength(pair->highpass.fader, n);
}
