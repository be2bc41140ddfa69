#pragma once

// One FadeDelay per channel, changed together: the chain's dry-path delay and the
// gate's lookahead. Processing runs on the audio thread and allocates nothing.

#include "engine/dsp/FadeDelay.h"

struct MultiFadeDelay
{
    int numChannels;
    FadeDelay** lines; // numChannels lines
};

// Allocates numChannels lines (0 when negative) of maximum delay maxDelay
// samples each, with ring room for steady calls of up to room samples (see FadeDelayCreate);
// null (with everything freed) when any allocation fails.
MultiFadeDelay* MultiFadeDelayCreate(int numChannels, int maxDelay, int room = 0);

// Initialises caller memory as MultiFadeDelayCreate does; false (nothing held) when an allocation fails.
bool MultiFadeDelayInit(MultiFadeDelay* delay, int numChannels, int maxDelay, int room = 0);

// Frees every line, the array and the object; null does nothing.
void MultiFadeDelayDestroy(MultiFadeDelay* delay);

// Frees every line and the array, not the object.
void MultiFadeDelayFree(MultiFadeDelay* delay);

// Requests delay d samples on every line (each limited to its maximum), faded or as a jump.
void MultiFadeDelaySetDelay(MultiFadeDelay* delay, size_t d, bool faded);

// Sets the fade half length in samples on every line.
void MultiFadeDelaySetFadeLength(MultiFadeDelay* delay, size_t n);

// Zeroes every line's ring.
void MultiFadeDelayClear(MultiFadeDelay* delay);

// Audio thread. FadeDelayProcess on every channel; in place allowed. Inline, so each line's call is
// made straight from the caller.
inline void MultiFadeDelayProcess(MultiFadeDelay* delay, const float* const* in, float* const* out, int n)
{
    for (int ch = 0; ch < delay->numChannels; ++ch)
        FadeDelayProcess(delay->lines[ch], in[ch], out[ch], n);
}
