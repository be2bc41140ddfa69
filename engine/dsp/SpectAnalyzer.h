#pragma once

// Display spectrum analyser: collects a running multichannel signal in rings (one per channel,
// or one mono mean), and every frameSize / overlap samples windows the last frame with a Hann
// window, takes a real FFT, computes the power of every bin scaled by (4 / frameSize)^2 (a
// sinusoid of amplitude A at a bin centre reads about A^2) and stores the rows in a SpectData
// for the display. Feed, Analyze and Reset run on the audio thread and never wait for the
// reader: a set the reader's lock would delay is skipped.

#include "engine/dsp/RealFft.h"
#include "engine/dsp/SpectConfig.h"
#include "engine/dsp/SpectData.h"

#include <cstddef>

class SpectAnalyzer
{
public:
    // Copies the configuration and allocates rings, window, buffers, spectrum and FFT. A refused
    // configuration (frame below 2, overlap below 1, frame not a multiple of the overlap, FFT smaller
    // than the frame or not a power of two) or fewer than one channel is logged and leaves an analyser
    // that holds nothing (IsValid false) and ignores every call; so does a shortage of memory.
    SpectAnalyzer(const SpectConfig& config, int numChannels);
    // Destroys the FFT, frees buffers, rings and window and deletes the spectrum.
    ~SpectAnalyzer();
    SpectAnalyzer(const SpectAnalyzer&) = delete;
    SpectAnalyzer& operator=(const SpectAnalyzer&) = delete;

    // Allocates an analyser through the engine's allocation hooks; null when it would not be valid.
    static SpectAnalyzer* New(const SpectConfig& config, int numChannels);
    // Destroys and frees an analyser made by New; null is ignored.
    static void Delete(SpectAnalyzer* analyzer);

    // Audio thread. Appends n samples of every channel (in[c], c < numChannels) and analyses every hop.
    void Feed(const float* const* in, size_t n);
    // Audio thread. One analysis of the last frame of every row, stored as one set.
    void Analyze();
    // Audio thread. Zeroes the rings and the positions and clears the spectrum: the next Read returns
    // false until a new analysis has run.
    void Reset();
    // Message thread. Copies a fresh set into dst[row] and returns true; false when none arrived.
    bool Read(float** dst);
    // The spectrum's shape: {fftSize, numRows} ({0, 0} when not valid).
    SpectDataSize GetShape() const;
    // Whether the analyser holds its buffers.
    bool IsValid() const { return spectrum != nullptr; }
    // Samples between analyses.
    size_t Hop() const { return hop; }
    // Floats per row.
    int NumBins() const { return numBins; }

private:
    bool Allocate();
    void Release();

    SpectConfig config;
    int numChannels;
    int numRows;          // 1 with monoSum, else numChannels (at most 2)
    size_t hop;           // frameSize / overlap
    int numBins;          // fftSize / 2 + 1
    int overlap;
    float scale;          // 4 / frameSize
    float* rings[kSpectDataMaxRows];
    size_t ringSize;      // frameSize
    size_t ringPos;       // next write position in the rings
    size_t sinceAnalysis; // samples fed since the last analysis
    float* powerBuffer;   // numRows x numBins floats: one set, stored at once
    float* window;        // frameSize floats
    SpectData* spectrum;
    RealFft* fft;         // fftSize points, worked on in its own buffers
};
