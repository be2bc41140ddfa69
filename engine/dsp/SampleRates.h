#pragma once

// The standard sample rates and the look-up of the nearest one, by which the
// restoration chain indexes its per-rate tables.

constexpr int kStdSampleRateCount = 11;

// 8000 to 192000 Hz, ascending.
extern const float StdSampleRates[kStdSampleRateCount];

// Index 0..10 of the nearest standard rate (Hz); an exact midpoint gives the
// lower rate; rates outside the table (and NaN) give the nearest end.
int SampleRateIndex(float rate);
