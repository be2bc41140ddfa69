// The noise reducer's band floors (31 per channel) and the octave smoothing through which a learn
// measures them, and the windows the reducer and the smoothing use (Denoise.h).
#include "engine/base/AllocHooks.h"
#include "engine/dsp/HannWindow.h"
#include "engine/dsp/VecMath.h"
#include "engine/effects/Denoise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// n zeroed floats through the allocation hooks, or null (also for n below 1).
float* WindowAlloc(int n)
{
    return n > 0 ? static_cast<float*>(MemAllocZeroed(static_cast<size_t>(n) * sizeof(float))) : nullptr;
}
} // namespace

// ---- floors ----

void DenoiseSetFloor(Denoise* d, int channel, int band, float db)
{
    if (channel < 0 || channel >= d->numChannels || band < 0 || band >= kDenoiseNumBands)
        return;
    d->floorsDb[channel][band] = db;
    d->floorsDirty = 1;
}

float DenoiseGetFloor(const Denoise* d, int channel, int band)
{
    if (channel < 0 || channel >= d->numChannels || band < 0 || band >= kDenoiseNumBands)
        return kDenoiseFloorMinDb;
    return d->floorsDb[channel][band];
}

void DenoiseApplyFloors(Denoise* d)
{
    const float binHz = d->sampleRate / static_cast<float>(d->fftSize);
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        for (int k = 0; k < kDenoiseNumBands; ++k)
            d->bandPoints[ch][k].y = d->specScaleDb + d->floorsDb[ch][k];
        float* profile = d->noiseProfile[ch];
        for (int i = 0; i < d->numBins; ++i)
            profile[i] = std::pow(10.0f, BreakpointTableLookup(&d->bandTable[ch], i * binHz) / 10.0f);
    }
    DenoisePublishProfile(d);
    d->floorsDirty = 0;
}

void DenoisePublishProfile(Denoise* d)
{
    const float scale2 = d->specScale * d->specScale;
    for (int ch = 0; ch < d->numChannels; ++ch)
        VecCopyScaled(d->displayRows[ch], d->noiseProfile[ch], d->numBins, scale2);
    d->profileSpect->TryWriteSet(d->displayRows, false);
}

int SpectrumSmoothWindowLength(int i, float fraction)
{
    const double spread = std::pow(2.0, fraction / 2.0) - std::pow(2.0, -fraction / 2.0);
    const auto lengthAt = [spread](int j) { return static_cast<int>(std::floor(j * spread)) + 1; };
    // The window changes only at odd lengths; an even length keeps the previous odd one.
    const int w = lengthAt(std::max(i, 0));
    if (w % 2 == 1)
        return w;
    // The length grows by at most one per bin when the spread is below 1, so the previous odd
    // length is one less; a wider smoothing can skip lengths, so it walks the bins below.
    if (spread <= 1.0)
        return w - 1;
    int odd = 1;
    for (int j = 1; j <= i; ++j)
        if (lengthAt(j) % 2 == 1)
            odd = lengthAt(j);
    return odd;
}

float SpectrumSmoothOctaveBin(const float* p, int fftSize, float fraction, int i, float* window,
                              int* windowLen)
{
    if (i <= 0)
        return p[0];
    const int w = SpectrumSmoothWindowLength(i, fraction);
    if (w != *windowLen)
    {
        WindowFillHannSym(window, w);
        float sum = 0.0f;
        for (int j = 0; j < w; ++j)
            sum += window[j];
        for (int j = 0; j < w; ++j)
            window[j] /= sum;
        *windowLen = w;
    }
    const int half = fftSize / 2;
    const int start = i - w / 2;
    float acc = 0.0f;
    for (int j = 0; j < w; ++j)
    {
        const int idx = start + j;
        if (idx >= 0 && idx <= half)
            acc += p[idx] * window[j];
    }
    return acc;
}

void SpectrumSmoothOctave(const float* p, int fftSize, float fraction, float* dst, int count, float* window)
{
    int windowLen = 0;
    for (int i = 0; i < count; ++i)
        dst[i] = SpectrumSmoothOctaveBin(p, fftSize, fraction, i, window, &windowLen);
}

void DenoiseFloorsFromAverage(Denoise* d)
{
    const float binHz = d->sampleRate / static_cast<float>(d->fftSize);
    for (int ch = 0; ch < d->numChannels; ++ch)
    {
        // The spectrum is smoothed up to the last bin a band reads (the bands end at 20 kHz).
        const float lastBand = d->bandPoints[ch][kDenoiseNumBands - 1].x / binHz;
        const int count = std::min(d->numBins, static_cast<int>(lastBand) + 2);
        const float* s = d->smoothed;
        SpectrumSmoothOctave(d->noiseProfile[ch], d->fftSize, kDenoiseSmoothOctave, d->smoothed, count,
                             d->smoothWindow);
        for (int k = 0; k < kDenoiseNumBands; ++k)
        {
            const float t = d->bandPoints[ch][k].x / binHz;
            const int i = static_cast<int>(t);
            float db = kDenoiseFloorMinDb;
            if (i < d->numBins - 1)
            {
                const float frac = t - static_cast<float>(i);
                const float level = (1.0f - frac) * s[i] + frac * s[i + 1];
                // A silent channel learns the lowest floor, never minus infinity (nor NaN).
                const float learned = 10.0f * std::log10(level) - d->specScaleDb;
                db = learned > kDenoiseFloorMinDb ? learned : kDenoiseFloorMinDb;
            }
            d->floorsDb[ch][k] = db;
        }
    }
}

// ---- windows ----

void WindowFillHannSym(float* w, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] = static_cast<float>((1.0 - std::cos(kTwoPi * (i + 1) / (n + 1))) / 2.0);
}

float* WindowCreateHannSym(int n)
{
    return HannWindowCreate(n);
}

float* WindowCreateHannHalfRise(int n)
{
    float* w = WindowAlloc(n);
    if (w != nullptr)
        for (int i = 0; i < n; ++i)
            w[i] = static_cast<float>((1.0 - std::cos(kTwoPi * (i + 1) / (2 * n + 1))) / 2.0);
    return w;
}

float* WindowCreateHannHalfFall(int n)
{
    float* w = WindowAlloc(n);
    if (w != nullptr)
        for (int i = 0; i < n; ++i)
            w[i] = static_cast<float>((1.0 - std::cos(kTwoPi * (n + i + 1) / (2 * n + 1))) / 2.0);
    return w;
}

float* WindowCreateRect(int n)
{
    float* w = WindowAlloc(n);
    if (w != nullptr)
        for (int i = 0; i < n; ++i)
            w[i] = 1.0f;
    return w;
}

float* WindowCreateTriangle(int n)
{
    float* w = WindowAlloc(n);
    if (w == nullptr)
        return nullptr;
    const int half = (n + 1) / 2;
    for (int i = 0; i < half; ++i)
    {
        const float v = (n % 2 == 1) ? 2.0f * (i + 1) / (n + 1) : (2.0f * (i + 1) - 1.0f) / n;
        w[i] = v;
        w[n - 1 - i] = v;
    }
    return w;
}

float* WindowCreateNamed(const char* name, int n)
{
    if (name == nullptr)
        return nullptr;
    // strncmp stops at the end of a shorter name, so a short name is never read past.
    if (std::strncmp(name, "rectangular", 8) == 0)
        return WindowCreateRect(n);
    if (std::strncmp(name, "triangular", 8) == 0)
        return WindowCreateTriangle(n);
    if (std::strncmp(name, "hanning", 8) == 0)
        return WindowCreateHannSym(n);
    return nullptr;
}
