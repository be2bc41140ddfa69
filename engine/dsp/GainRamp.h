#pragma once

// A multichannel gain with a linear ramp: the click-free enable cross-fades and
// output gains of the restoration chain. Audio thread only after creation.

#include <cstddef>

// The most channels a GainRamp processes.
constexpr int kGainRampMaxChannels = 8;

struct GainRamp
{
    int numChannels;   // channels processed, 0 to 8
    float gain;        // gain in force (linear)
    float step;        // per-sample increment while ramping
    float target;      // gain at the end of the running ramp
    size_t rampLength; // ramp length in samples
    size_t rampLeft;   // samples left in the running ramp; 0 = none
};

// Allocates and initialises a ramp (gain 1, length 128 samples, no ramp); the
// channel count is clamped to 0..8. Null when allocation fails.
GainRamp* GainRampCreate(int numChannels);

// Initialises caller memory as GainRampCreate does.
void GainRampInit(GainRamp* ramp, int numChannels);

// Frees a ramp from GainRampCreate; null does nothing.
void GainRampDestroy(GainRamp* ramp);

// Sets the length in samples of ramps started from now on (a running ramp keeps its step).
void GainRampSetLength(GainRamp* ramp, size_t n);

// Sets the gain to g at once and ends any ramp.
inline void GainRampSetGainNow(GainRamp* ramp, float g)
{
    ramp->gain = g;
    ramp->rampLeft = 0;
}

// Ramped: starts a ramp to g (linear) over the ramp length; with length 0 sets g
// at once (ending a running ramp); a g equal to the gain in force leaves a
// running ramp alone. Not ramped: sets g at once. Inline: the dynamics core
// calls it twice per control update.
inline void GainRampSetGain(GainRamp* ramp, float g, bool ramped)
{
    if (!ramped || ramp->rampLength == 0)
    {
        // A zero-length ramp is an immediate change: it must land even while
        // an earlier ramp is still running.
        GainRampSetGainNow(ramp, g);
        return;
    }
    if (g != ramp->gain)
    {
        ramp->target = g;
        ramp->rampLeft = ramp->rampLength;
        ramp->step = (g - ramp->gain) / static_cast<float>(ramp->rampLength);
    }
    // A g equal to the gain in force leaves a running ramp on its way.
}

// GainRampSetGain(g, true).
void GainRampSetGainRamped(GainRamp* ramp, float g);

// Audio thread. out := gain * in per channel, following the running ramp and
// landing exactly on its target; in place allowed; n <= 0 does nothing.
void GainRampProcess(GainRamp* ramp, const float* const* in, float* const* out, int n);

// Audio thread. out := gain * in per channel at the gain in force, ignoring any ramp.
void GainRampApply(const GainRamp* ramp, const float* const* in, float* const* out, int n);

// Audio thread. Steps from the gain in force by `step` per sample on every
// channel without an end test and keeps the final value as the gain.
void GainRampApplyRamp(GainRamp* ramp, const float* const* in, float* const* out, int n);

// Audio thread. Writes the gains of the next n samples, exactly the factors GainRampProcess would
// apply, into gains (n floats) and advances the ramp as it would; n <= 0 does nothing. For stages
// that apply one gain curve to many channels in one pass.
void GainRampRender(GainRamp* ramp, float* gains, int n);

// Audio thread. GainRampRender of two ramps into one buffer: pairs[2i] := first's factor of sample i,
// pairs[2i + 1] := second's (2n floats), both ramps advanced as GainRampRender advances them; the
// factors agree with it bit for bit. n <= 0 does nothing.
void GainRampRenderPair(GainRamp* first, GainRamp* second, float* pairs, int n);
