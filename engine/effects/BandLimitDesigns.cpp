/*
 * Holds the list of selectable filter designs and finds the tabulated cutoff nearest to a
 * requested frequency. The designs share one cutoff list, so an index found for one fits the
 * others.
 */
#include "engine/effects/BandLimitDesigns.h"

const SosDesign BandLimitDesigns[kBandLimitDesignCount] = {
    {"60 dB/oct, 10th order elliptical",
     {5, kBandLimitCutoffCount, kBandLimitCutoffs, kBandLimitEllipticLowpass, kBandLimitEllipticHighpass}},
    {"48 dB/oct, 8th order Butterworth", {4, kBandLimitCutoffCount, kBandLimitCutoffs, nullptr, nullptr}},
    {"36 dB/oct, 6th order Butterworth", {3, kBandLimitCutoffCount, kBandLimitCutoffs, nullptr, nullptr}},
    {"24 dB/oct, 4th order Butterworth", {2, kBandLimitCutoffCount, kBandLimitCutoffs, nullptr, nullptr}},
};

// One section with zero coefficients and unity gain.
const SosCoefSetSingle SosPassThrough = {1, {{0.0f, 0.0f}}, {{0.0f, 0.0f}}, 1.0f};

int BandLimitTableIndex(const SosTable* table, float freq, float sampleRate)
{
    if (table == nullptr || table->count <= 0)
        return 0;
    // Cutoffs are fractions of half the sample rate: 12000 Hz at 48000 Hz gives 0.5.
    const float a = (freq + freq) / sampleRate;
    const float* cutoffs = table->cutoffs;
    // The negated test also sends a NaN to the lowest cutoff.
    if (!(a > cutoffs[0]))
        return 0;
    // Needs ascending cutoffs. Between 0.25 and 0.5, a value of 0.4 takes the upper entry, while
    // the midpoint 0.375 takes the lower.
    for (int i = 0; i + 1 < table->count; ++i)
    {
        if (a == cutoffs[i])
            return i;
        if (cutoffs[i] < a && a < cutoffs[i + 1])
            return a - cutoffs[i] > cutoffs[i + 1] - a ? i + 1 : i;
    }
    // Reached when a equals or exceeds the last cutoff.
    return table->count - 1;
}

int BandLimitMaxSections()
{
    int most = 1;
    for (const SosDesign& design : BandLimitDesigns)
        most = design.table.maxSections > most ? design.table.maxSections : most;
    return most;
}
