#pragma once

// Per-channel peak holder behind the output meters. Written on the audio thread,
// read and reset on the message thread: every field the reader touches is
// atomic and the reads take-and-reset by exchange. Samples below 1e-10 in
// magnitude are turned into exact zeros as they pass.

#include <atomic>
#include <cstdint>

// The most channels a PeakMeter holds.
constexpr int kPeakMeterMaxChannels = 8;
// Samples below this magnitude become 0. It is the float just above the double 1e-10, so the float
// test |x| < kPeakMeterSilence is exactly the test (double)|x| < 1e-10.
constexpr float kPeakMeterSilence = 1e-10f;

struct PeakMeter
{
    std::atomic<float> peak[kPeakMeterMaxChannels]; // largest |sample| per channel since the last take
    std::atomic<uint64_t> samplesSinceRead;         // samples processed since the last PeakMeterTakeFresh
    int numChannels;                                // 0 to 8
};

// Allocates a meter with zero peaks; the channel count is clamped to 0..8. Null when allocation fails.
PeakMeter* PeakMeterCreate(int numChannels);

// Initialises caller memory as PeakMeterCreate does.
void PeakMeterInit(PeakMeter* meter, int numChannels);

// Frees a meter from PeakMeterCreate; null does nothing.
void PeakMeterDestroy(PeakMeter* meter);

// Audio thread. Raises each channel's peak to the block's largest |sample| and
// overwrites samples below 1e-10 in magnitude with 0 in the buffers; n <= 0 does nothing.
void PeakMeterProcess(PeakMeter* meter, float* const* channels, int n);

// Audio thread. What PeakMeterProcess does to the meter for a block of n samples whose largest
// magnitude per channel is in peaks (numChannels values), for a pass that found the peaks and zeroed
// the samples below the threshold itself; n <= 0 does nothing.
void PeakMeterAddPeaks(PeakMeter* meter, const float* peaks, int n);

// Any thread. The largest peak over all channels (0 when none), resetting every peak.
float PeakMeterReadMax(PeakMeter* meter);

// Any thread. That channel's peak, resetting it; 0 for a channel out of range.
float PeakMeterTake(PeakMeter* meter, int channel);

// Any thread. Sets every peak to 0.
void PeakMeterReset(PeakMeter* meter);

// Any thread. Whether samples were processed since the last call; clears the count.
bool PeakMeterTakeFresh(PeakMeter* meter);
