#pragma once

// The standard sample rates and the look-up of the nearest one, by which the
// restoration chain indexes its per-rate tables; and the range of rates an effect
// can be built for at all.

constexpr int kStdSampleRateCount = 11;

// 8000 to 192000 Hz, ascending.
extern const float StdSampleRates[kStdSampleRateCount];

// Index 0..10 of the nearest standard rate (Hz); an exact midpoint gives the
// lower rate; rates outside the table (and NaN) give the nearest end.
int SampleRateIndex(float rate);

// The lowest and highest sample rate (Hz) an effect can be built for.
constexpr float kMinUsableSampleRate = 1.0f;
constexpr float kMaxUsableSampleRate = 768000.0f;

// Whether an effect can be built for rate (Hz): 1..768000; NaN and infinities cannot. Effects built
// for any other rate are invalid and pass audio through, so no size is ever derived from such a rate.
inline bool SampleRateUsable(float rate)
{
    return rate >= kMinUsableSampleRate && rate <= kMaxUsableSampleRate;
}
