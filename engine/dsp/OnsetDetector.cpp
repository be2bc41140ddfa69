#include "engine/dsp/OnsetDetector.h"

#include "engine/base/AllocHooks.h"

#include <cmath>
#include <cstring>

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
    auto* detector = static_cast<OnsetDetector*>(MemAlloc(sizeof(OnsetDetector)));
    if (detector == nullptr)
        return nullptr;
    if (!OnsetDetectorInit(detector, sampleRate))
    {
        MemFree(detector);
        return nullptr;
    }
    return detector;
}

bool OnsetDetectorInit(OnsetDetector* detector, float sampleRate)
{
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
    OnsetDetectorSetParams(detector, kOnsetDefaultParams);
    return true;
}

void OnsetDetectorSetParams(OnsetDetector* detector, const OnsetParams& params)
{
    detector->params = params;
    PeakFollowerSetTime(detector->follower, params.peakDecaySec);
    detector->refCoefs = BiquadDesignLowpass(detector->sampleRate, 1.0f / params.refSmoothSec, 1.0f);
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
        const int chunk = n - done < kOnsetChunkSize ? n - done : kOnsetChunkSize;
        const float* source = in[0] + done;
        if (channels > 1)
        {
            std::memcpy(envelope, source, sizeof(float) * static_cast<size_t>(chunk));
            for (int c = 1; c < channels; ++c)
                for (int i = 0; i < chunk; ++i)
                    envelope[i] += in[c][done + i];
            source = envelope;
        }
        PeakFollowerProcess(detector->follower, source, envelope, chunk);
        BiquadProcess(envelope, detector->reference, chunk, &detector->refCoefs, &detector->refState);

        const float onRatio = detector->onRatio, offRatio = detector->offRatio, minLevel = detector->minLevel;
        int on = detector->on;
        for (int i = 0; i < chunk; ++i)
        {
            const float e = envelope[i];
            const float r = reference[i];
            int next = on;
            if (e > minLevel && e > r * onRatio)
                next = 1;
            else if (e < r * offRatio)
                next = 0;
            if (next && !on && detector->callback != nullptr)
                detector->callback(detector->user, detector->position, minLevel);
            on = next;
            ++detector->position;
        }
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
    MemFree(detector->envelope);
    MemFree(detector->reference);
    detector->follower = nullptr;
    detector->envelope = nullptr;
    detector->reference = nullptr;
}

void OnsetDetectorDestroy(OnsetDetector* detector)
{
    if (detector == nullptr)
        return;
    OnsetDetectorFree(detector);
    MemFree(detector);
}
