#include "engine/dsp/SpectAnalyzer.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"
#include "engine/dsp/HannWindow.h"
#include "engine/dsp/VecMath.h"

#include <cstring>
#include <new>

namespace
{

bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether the sizes keep every ring write inside the ring and every loop finite.
bool ConfigUsable(const SpectConfig& config, int numChannels)
{
    return numChannels >= 1 && config.frameSize >= 2 && config.overlap >= 1 &&
           config.frameSize % config.overlap == 0 && config.fftSize >= config.frameSize &&
           IsPowerOfTwo(config.fftSize);
}

} // namespace

SpectAnalyzer::SpectAnalyzer(const SpectConfig& cfg, int channels)
    : config(cfg), numChannels(channels), numRows(0), hop(0), numBins(0), overlap(cfg.overlap), scale(0.0f),
      rings{nullptr, nullptr}, ringSize(0), ringPos(0), sinceAnalysis(0),
      powerBuffer(nullptr), window(nullptr), spectrum(nullptr), fft(nullptr)
{
    if (!ConfigUsable(config, numChannels))
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError("SpectAnalyzer", "refused: frame %d fft %d overlap %d channels %d", config.frameSize,
                       config.fftSize, config.overlap, numChannels);
        numChannels = 0;
        return;
    }
    numRows = config.monoSum ? 1 : (numChannels < kSpectDataMaxRows ? numChannels : kSpectDataMaxRows);
    hop = static_cast<size_t>(config.frameSize / config.overlap);
    numBins = config.fftSize / 2 + 1;
    scale = static_cast<float>(4.0 / static_cast<double>(config.frameSize));
    ringSize = static_cast<size_t>(config.frameSize);
    if (!Allocate())
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError("SpectAnalyzer", "out of memory: frame %d fft %d", config.frameSize, config.fftSize);
        Release();
        numChannels = 0;
    }
}

SpectAnalyzer::~SpectAnalyzer()
{
    Release();
}

bool SpectAnalyzer::Allocate()
{
    const size_t fftSize = static_cast<size_t>(config.fftSize);
    powerBuffer = static_cast<float*>(MemAlloc(sizeof(float) * static_cast<size_t>(numRows * numBins)));
    window = HannWindowCreate(config.frameSize);
    for (int r = 0; r < numRows; ++r)
        rings[r] = static_cast<float*>(MemAllocZeroed(sizeof(float) * ringSize));
    fft = RealFftCreate(0, fftSize);
    if (powerBuffer == nullptr || window == nullptr || fft == nullptr)
        return false;
    for (int r = 0; r < numRows; ++r)
        if (rings[r] == nullptr)
            return false;
    spectrum = SpectData::New({config.fftSize, numRows});
    return spectrum != nullptr;
}

void SpectAnalyzer::Release()
{
    RealFftDestroy(fft);
    MemFree(powerBuffer);
    for (float*& ring : rings)
    {
        MemFree(ring);
        ring = nullptr;
    }
    MemFree(window);
    SpectData::Delete(spectrum);
    fft = nullptr;
    powerBuffer = window = nullptr;
    spectrum = nullptr;
}

SpectAnalyzer* SpectAnalyzer::New(const SpectConfig& config, int numChannels)
{
    void* memory = MemAlloc(sizeof(SpectAnalyzer));
    if (memory == nullptr)
        return nullptr;
    auto* analyzer = new (memory) SpectAnalyzer(config, numChannels);
    if (!analyzer->IsValid())
    {
        Delete(analyzer);
        return nullptr;
    }
    return analyzer;
}

void SpectAnalyzer::Delete(SpectAnalyzer* analyzer)
{
    if (analyzer == nullptr)
        return;
    analyzer->~SpectAnalyzer();
    MemFree(analyzer);
}

void SpectAnalyzer::Feed(const float* const* in, size_t n)
{
    if (!IsValid() || in == nullptr)
        return;
    size_t offset = 0;
    while (n > 0)
    {
        // The ring position moves in step with the hop count and the frame is a whole number of hops,
        // so a piece never crosses the ring's end.
        const size_t b = n < hop - sinceAnalysis ? n : hop - sinceAnalysis;
        if (config.monoSum)
        {
            float* dst = rings[0] + ringPos;
            std::memcpy(dst, in[0] + offset, sizeof(float) * b);
            for (int c = 1; c < numChannels; ++c)
                for (size_t i = 0; i < b; ++i)
                    dst[i] += in[c][offset + i];
            if (numChannels >= 2)
            {
                const float mean = 1.0f / static_cast<float>(numChannels);
                for (size_t i = 0; i < b; ++i)
                    dst[i] *= mean;
            }
        }
        else
        {
            for (int r = 0; r < numRows; ++r)
                std::memcpy(rings[r] + ringPos, in[r] + offset, sizeof(float) * b);
        }
        ringPos += b;
        if (ringPos == ringSize)
            ringPos = 0;
        sinceAnalysis += b;
        if (sinceAnalysis == hop)
        {
            sinceAnalysis = 0;
            Analyze();
        }
        offset += b;
        n -= b;
    }
}

void SpectAnalyzer::Analyze()
{
    if (!IsValid())
        return;
    const float scale2 = scale * scale;
    // The frame goes straight into the transform's input, whose zero padding after the frame is never
    // written, and the power is read where the transform leaves the spectrum.
    float* const time = RealFftTimeBuffer(fft);
    const float* const X = RealFftSpectrumBuffer(fft);
    const float* rows[kSpectDataMaxRows] = {nullptr, nullptr};
    for (int r = 0; r < numRows; ++r)
    {
        // The last frame, oldest sample first, windowed and zero-padded to the FFT size.
        const float* ring = rings[r];
        const size_t tail = ringSize - ringPos;
        for (size_t i = 0; i < tail; ++i)
            time[i] = ring[ringPos + i] * window[i];
        for (size_t i = 0; i < ringPos; ++i)
            time[tail + i] = ring[i] * window[tail + i];
        RealFftExecuteForward(fft);
        float* power = powerBuffer + static_cast<size_t>(r) * static_cast<size_t>(numBins);
        PowerSpectrumPairs(power, X, numBins);
        VecScale(power, numBins, scale2);
        rows[r] = power;
    }
    // Outside the FFT work, the lock is taken only for the copy, and only when it is free: while the
    // display reads, this set is skipped (the next one follows a hop later).
    spectrum->TryWriteSet(rows, config.peakHold);
}

void SpectAnalyzer::Reset()
{
    if (!IsValid())
        return;
    for (int r = 0; r < numRows; ++r)
        std::memset(rings[r], 0, sizeof(float) * ringSize);
    ringPos = 0;
    sinceAnalysis = 0;
    // When the reader holds the lock it is inside Read, which leaves the set marked as read: its next
    // Read returns false until a new analysis, as after a clear, and the next set is a copy.
    spectrum->TryClear();
}

bool SpectAnalyzer::Read(float** dst)
{
    return IsValid() && spectrum->Read(dst);
}

SpectDataSize SpectAnalyzer::GetShape() const
{
    if (!IsValid())
        return {0, 0};
    return {spectrum->FftSize(), spectrum->NumRows()};
}
