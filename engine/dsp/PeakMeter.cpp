#include "engine/dsp/PeakMeter.h"

#include "engine/dsp/AllocHooks.h"

#include <algorithm>
#include <cmath>
#include <new>

static_assert(std::atomic<float>::is_always_lock_free, "meter peaks must be lock-free on the audio thread");
static_assert(std::atomic<uint64_t>::is_always_lock_free,
              "meter counts must be lock-free on the audio thread");

PeakMeter* PeakMeterCreate(int numChannels)
{
    void* memory = MemAlloc(sizeof(PeakMeter));
    if (memory == nullptr)
        return nullptr;
    PeakMeter* meter = static_cast<PeakMeter*>(memory);
    PeakMeterInit(meter, numChannels);
    return meter;
}

void PeakMeterInit(PeakMeter* meter, int numChannels)
{
    new (meter) PeakMeter();
    for (std::atomic<float>& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
    meter->samplesSinceRead.store(0, std::memory_order_relaxed);
    meter->numChannels = std::clamp(numChannels, 0, kPeakMeterMaxChannels);
}

void PeakMeterDestroy(PeakMeter* meter)
{
    MemFree(meter);
}

void PeakMeterProcess(PeakMeter* meter, float* const* channels, int n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < meter->numChannels; ++c)
    {
        float* x = channels[c];
        float blockPeak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float a = std::fabs(x[i]);
            blockPeak = a > blockPeak ? a : blockPeak;
            x[i] = static_cast<double>(a) < 1e-10 ? 0.0f : x[i];
        }
        // Raise the stored peak without losing a take-and-reset that runs in between.
        std::atomic<float>& stored = meter->peak[c];
        float current = stored.load(std::memory_order_relaxed);
        while (blockPeak > current &&
               !stored.compare_exchange_weak(current, blockPeak, std::memory_order_relaxed))
        {
        }
    }
    meter->samplesSinceRead.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

float PeakMeterReadMax(PeakMeter* meter)
{
    float largest = 0.0f;
    for (int c = 0; c < meter->numChannels; ++c)
        largest = std::max(largest, meter->peak[c].exchange(0.0f, std::memory_order_relaxed));
    return largest;
}

float PeakMeterTake(PeakMeter* meter, int channel)
{
    if (channel < 0 || channel >= meter->numChannels)
        return 0.0f;
    return meter->peak[channel].exchange(0.0f, std::memory_order_relaxed);
}

void PeakMeterReset(PeakMeter* meter)
{
    for (std::atomic<float>& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
}

bool PeakMeterTakeFresh(PeakMeter* meter)
{
    return meter->samplesSinceRead.exchange(0, std::memory_order_relaxed) != 0;
}
