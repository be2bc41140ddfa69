#pragma once

// The configuration of a spectrum analyser: frame and FFT sizes (the frame is zero-padded up to
// the FFT), the overlap of successive frames, peak hold, and whether the channels are summed into
// one mono row.

// The frame and FFT sizes as a pair.
struct SpectSizes
{
    int frameSize;
    int fftSize;
};

struct SpectConfig
{
    // Frame = FFT = the smallest power of two not below n (1 for n <= 1, at most 2^30), overlap 2,
    // no peak hold, no mono sum.
    explicit SpectConfig(int n);

    // Frame = FFT = the smallest power of two not below n, overlap 2; the flags are kept.
    void SetSize(int n);
    // Sets both sizes as given (the analyser refuses an FFT smaller than the frame).
    void SetSizes(int frame, int fft);
    // The same from a pair.
    void SetSizes(SpectSizes sizes);
    // The two sizes as a pair.
    SpectSizes GetSizes() const;
    // fftSize / 2 + 1.
    int NumBins() const;
    // Whether the channels are summed (averaged) into one row.
    bool IsMonoSum() const;

    int frameSize; // samples analysed per frame
    int fftSize;   // FFT length
    int overlap;   // frames per frame length: an analysis every frameSize / overlap samples
    bool peakHold; // unread sets are merged (per-bin maximum) instead of replaced
    bool monoSum;  // one row from the mean of all channels
};
