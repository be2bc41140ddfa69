/*
 * Holds the largest magnitude per channel until a reader takes it. The processing side scans a
 * block, then raises each shared peak once and adds the block length to a sample count; the
 * reading side swaps peaks or count for zero. Peaks and count are separate relaxed atomics, so a
 * reader gets no consistent snapshot across them. Readers also compete: a peak taken by one is
 * gone for the next.
 */
#include "engine/dsp/PeakMeter.h"

#include "engine/base/AllocHooks.h"

#include <algorithm>
#include <cmath>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Placement new starts the lifetime of the atomics in raw memory, so it must precede the
    // stores.
    new (meter) PeakMeter();
    for (std::atomic<float>& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
    meter->samplesSinceRead.store(0, std::memory_order_relaxed);
    // Every loop over channels relies on this clamp to stay inside peak: 12 becomes 8, -1 becomes
    // 0.
    meter->numChannels = std::clamp(numChannels, 0, kPeakMeterMaxChannels);
}

void PeakMeterDestroy(PeakMeter* meter)
{
    MemFree(meter);
}

namespace
{
constexpr float kSilence = kPeakMeterSilence;

// Raises a stored peak to blockPeak without losing a take-and-reset that runs in between.
void RaisePeak(std::atomic<float>& stored, float blockPeak)
{
    // A failed exchange reloads current and the test runs again. With 0.5 stored and a block peak
    // of 0.8, a reader that swaps in 0 meanwhile makes the exchange fail; current is then 0 and
    // 0.8 is stored.
    float current = stored.load(std::memory_order_relaxed);
    while (blockPeak > current &&
           !stored.compare_exchange_weak(current, blockPeak, std::memory_order_relaxed))
    {
    }
}
} // namespace

void PeakMeterProcess(PeakMeter* meter, float* const* channels, int n)
{
    // A negative n would also turn into a huge unsigned value in the count below.
    if (n <= 0)
        return;
    for (int c = 0; c < meter->numChannels; ++c)
    {
        float* x = channels[c];
        float blockPeak = 0.0f;
        int i = 0;
#if defined(__SSE2__)
        // Four running maxima at a time. _mm_max_ps(a, m) is a > m ? a : m, the scalar rule below, and a
        // maximum does not depend on the order it is taken in (a NaN sample never raises one), so the
        // result equals a plain scan.
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 silence = _mm_set1_ps(kSilence);
        __m128 peak4 = _mm_setzero_ps();
        __m128 peakB = _mm_setzero_ps();
        for (; i + 8 <= n; i += 8)
        {
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128 w = _mm_loadu_ps(x + i + 4);
            const __m128 a = _mm_and_ps(v, absMask);
            const __m128 b = _mm_and_ps(w, absMask);
            peak4 = _mm_max_ps(a, peak4);
            peakB = _mm_max_ps(b, peakB);
            // The mask clears quiet lanes and keeps the others with their sign. The peak above
            // uses the value before zeroing, so a block of 5e-11 leaves that peak but a zero
            // buffer.
            _mm_storeu_ps(x + i, _mm_andnot_ps(_mm_cmplt_ps(a, silence), v));
            _mm_storeu_ps(x + i + 4, _mm_andnot_ps(_mm_cmplt_ps(b, silence), w));
        }
        // Runs at most once: 15 samples split into 8, 4 and 3 for the scalar loop.
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_loadu_ps(x + i);
            const __m128 a = _mm_and_ps(v, absMask);
            peak4 = _mm_max_ps(a, peak4);
            _mm_storeu_ps(x + i, _mm_andnot_ps(_mm_cmplt_ps(a, silence), v));
        }
        // The lanes hold no NaN (a NaN sample never replaced one), so folding them in any order
        // gives the same maximum.
        peak4 = _mm_max_ps(peakB, peak4);
        // Folds four lanes to two, then to one: 0.1, 0.4, 0.2, 0.3 gives 0.2, 0.4, then 0.4.
        peak4 = _mm_max_ps(_mm_movehl_ps(peak4, peak4), peak4);
        peak4 = _mm_max_ss(_mm_shuffle_ps(peak4, peak4, _MM_SHUFFLE(1, 1, 1, 1)), peak4);
        blockPeak = _mm_cvtss_f32(peak4);
#endif
        for (; i < n; ++i)
        {
            const float a = std::fabs(x[i]);
            blockPeak = a > blockPeak ? a : blockPeak;
            x[i] = a < kSilence ? 0.0f : x[i];
        }
        RaisePeak(meter->peak[c], blockPeak);
    }
    // Counts n once per block, whatever the number of channels.
    meter->samplesSinceRead.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

void PeakMeterAddPeaks(PeakMeter* meter, const float* peaks, int n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < meter->numChannels; ++c)
        RaisePeak(meter->peak[c], peaks[c]);
    meter->samplesSinceRead.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

float PeakMeterReadMax(PeakMeter* meter)
{
    float largest = 0.0f;
    // Each channel is swapped on its own, so a peak raised after its swap waits for the next read.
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
    // Clears the slots beyond numChannels too, but leaves samplesSinceRead alone.
    for (std::atomic<float>& p : meter->peak)
        p.store(0.0f, std::memory_order_relaxed);
}

bool PeakMeterTakeFresh(PeakMeter* meter)
{
    // One exchange reads and clears, so a block counted in between is not lost.
    return meter->samplesSinceRead.exchange(0, std::memory_order_relaxed) != 0;
}
