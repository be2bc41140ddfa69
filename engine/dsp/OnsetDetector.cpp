/*
 * Finds onsets by comparing a peak envelope with a low-passed copy of itself. Each chunk passes
 * through the follower into the envelope, through the filter into the reference, and then through
 * a scan with separate on and off thresholds. Follower, filter state, on flag and position carry
 * over from chunk to chunk, so an onset may straddle a boundary. Setting parameters converts the
 * dB thresholds to linear factors, which leaves the scan only multiplications and comparisons.
 */
#include "engine/dsp/OnsetDetector.h"

#include "engine/base/AllocHooks.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

const OnsetParams kOnsetDefaultParams = {0.1f, 0.1f, 9.0f, -1.0f, -40.0f};

namespace
{

float DbToLinear(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

} // namespace

OnsetDetector* OnsetDetectorCreate(float sampleRate)
{
    return MemCreateRecord(OnsetDetectorInit, sampleRate);
}

bool OnsetDetectorInit(OnsetDetector* detector, float sampleRate)
{
    // Null pointers from this clearing let the failure path below free a partly built detector; it
    // also starts the filter state, on flag and position at zero.
    std::memset(static_cast<void*>(detector), 0, sizeof(OnsetDetector));
    detector->sampleRate = sampleRate;
    detector->numChannels = 1;
    detector->follower = PeakFollowerCreate(sampleRate, kOnsetDefaultParams.peakDecaySec);
    const size_t bytes = sizeof(float) * kOnsetChunkSize;
    detector->envelope = static_cast<float*>(MemAllocZeroed(bytes));
    detector->reference = static_cast<float*>(MemAllocZeroed(bytes));
    if (detector->follower == nullptr || detector->envelope == nullptr || detector->reference == nullptr)
    {
        OnsetDetectorFree(detector);
        return false;
    }
    // Must follow the null check, since it passes the follower on.
    OnsetDetectorSetParams(detector, kOnsetDefaultParams);
    return true;
}

void OnsetDetectorSetParams(OnsetDetector* detector, const OnsetParams& params)
{
    detector->params = params;
    PeakFollowerSetTime(detector->follower, params.peakDecaySec);
    // A smoothing time becomes a cutoff in Hz by its reciprocal, so 0.1 s gives 10 Hz;
    // refSmoothSec must not be 0.
    detector->refCoefs = BiquadDesignLowpass(detector->sampleRate, 1.0f / params.refSmoothSec, 1.0f);
    // With the defaults, 9 dB gives about 2.82, -1 dB about 0.89 and -40 dB 0.01.
    detector->onRatio = DbToLinear(params.onDb);
    detector->offRatio = DbToLinear(params.offDb);
    detector->minLevel = DbToLinear(params.minLevelDb);
}

void OnsetDetectorProcess(OnsetDetector* detector, const float* const* in, int n)
{
    float* envelope = detector->envelope;
    const float* reference = detector->reference;
    const int channels = detector->numChannels;
    for (int done = 0; done < n;)
    {
        // A call with n = 1200 runs as chunks of 512, 512 and 176, so the two buffers never
        // overflow.
        const int chunk = n - done < kOnsetChunkSize ? n - done : kOnsetChunkSize;
        const float* source = in[0] + done;
        if (channels > 1)
        {
            // The sum is built in the envelope buffer to leave the inputs untouched; the follower
            // then works in place on it. A single channel is read straight from its input.
            std::memcpy(envelope, source, sizeof(float) * static_cast<size_t>(chunk));
            for (int c = 1; c < channels; ++c)
                for (int i = 0; i < chunk; ++i)
                    envelope[i] += in[c][done + i];
            source = envelope;
        }
        PeakFollowerProcess(detector->follower, source, envelope, chunk);
        BiquadProcess(envelope, detector->reference, chunk, &detector->refCoefs, &detector->refState);

        // Copied once per chunk, so new thresholds set from inside the callback take effect with
        // the next chunk.
        const float onRatio = detector->onRatio, offRatio = detector->offRatio, minLevel = detector->minLevel;
        int on = detector->on;
        const int64_t base = detector->position; // the position of sample 0 of the chunk
        int i = 0;
        while (i < chunk)
        {
#if defined(__SSE2__)
            // Four samples at a time while none of them changes the state: off with no "on"
            // condition among them, or on with no "off" condition that the "on" one does not
            // override.
            {
                const __m128 minLevels = _mm_set1_ps(minLevel);
                const __m128 onRatios = _mm_set1_ps(onRatio);
                const __m128 offRatios = _mm_set1_ps(offRatio);
                for (; i + 4 <= chunk; i += 4)
                {
                    const __m128 e = _mm_loadu_ps(envelope + i);
                    const __m128 r = _mm_loadu_ps(reference + i);
                    // Both tests are strict: an envelope exactly at the minimum level or at the
                    // scaled reference does not turn the state on.
                    const __m128 setOn =
                        _mm_and_ps(_mm_cmpgt_ps(e, minLevels), _mm_cmpgt_ps(e, _mm_mul_ps(r, onRatios)));
                    // While on, a sample counts as a change only if it is below the off level and
                    // fails the on test, matching the order of the if and else-if in the scalar
                    // loop. With a reference of 0.1 and default ratios, an envelope of 0.08 lies
                    // below 0.089 and ends the on state.
                    const __m128 change =
                        on ? _mm_andnot_ps(setOn, _mm_cmplt_ps(e, _mm_mul_ps(r, offRatios))) : setOn;
                    if (_mm_movemask_ps(change) != 0)
                        break;
                }
                if (i == chunk)
                    break;
            }
            // The group with a change, sample by sample.
            const int end = i + 4 < chunk ? i + 4 : chunk;
#else
            const int end = chunk;
#endif
            // Handles the group that stopped the vector loop, or a tail of fewer than four
            // samples; the outer loop then returns to the vector test with the new state.
            for (; i < end; ++i)
            {
                const float e = envelope[i];
                const float r = reference[i];
                int next = on;
                if (e > minLevel && e > r * onRatio)
                    next = 1;
                else if (e < r * offRatio)
                    next = 0;
                if (next && !on && detector->callback != nullptr)
                {
                    // During the callback the record's position is that of the onset, for example
                    // 522 for sample 10 of a chunk starting at 512, while its on field still holds
                    // the state from before the chunk.
                    detector->position = base + i;
                    detector->callback(detector->user, base + i, minLevel);
                }
                on = next;
            }
        }
        // Replaces any onset position stored during the scan with the end of the chunk, which is
        // the base of the next one.
        detector->position = base + chunk;
        detector->on = on;
        done += chunk;
    }
}

void OnsetDetectorAttach(OnsetDetector* detector, OnsetCallback callback, void* user)
{
    detector->callback = callback;
    detector->user = user;
}

void OnsetDetectorFree(OnsetDetector* detector)
{
    if (detector == nullptr)
        return;
    PeakFollowerDestroy(detector->follower);
    detector->follower = nullptr;
    MemFreeAndNull(detector->envelope);
    MemFreeAndNull(detector->reference);
}

void OnsetDetectorDestroy(OnsetDetector* detector)
{
    MemDestroyRecord(detector, OnsetDetectorFree);
}
