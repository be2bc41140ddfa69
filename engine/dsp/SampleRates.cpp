/*
 * Finds the nearest table entry by clamping at both ends, then halving a bracket.
 */
#include "engine/dsp/SampleRates.h"

const float StdSampleRates[kStdSampleRateCount] = {8000.0f,  11025.0f,  16000.0f, 22050.0f,
                                                   32000.0f, 44100.0f,  48000.0f, 88200.0f,
                                                   96000.0f, 176400.0f, 192000.0f};

int SampleRateIndex(float rate)
{
    const int last = kStdSampleRateCount - 1;
    // Negated so that NaN, failing the comparison, also takes index 0.
    if (!(rate > StdSampleRates[0]))
        return 0;
    if (rate >= StdSampleRates[last])
        return last;
    int lo = 0;
    int hi = last;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (StdSampleRates[mid] <= rate)
            lo = mid;
        else
            hi = mid;
    }
    // 46000 is 1900 above 44100 and 2000 below 48000: index 5.
    return rate - StdSampleRates[lo] > StdSampleRates[hi] - rate ? hi : lo;
}
