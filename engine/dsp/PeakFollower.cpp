#include "engine/dsp/PeakFollower.h"

#include "engine/base/AllocHooks.h"
#include "engine/dsp/Biquad.h"

#include <cmath>

PeakFollower* PeakFollowerCreate(float sampleRate, float decayTime)
{
    PeakFollower* follower = static_cast<PeakFollower*>(MemAlloc(sizeof(PeakFollower)));
    if (follower != nullptr)
        PeakFollowerInit(follower, sampleRate, decayTime);
    return follower;
}

void PeakFollowerInit(PeakFollower* follower, float sampleRate, float decayTime)
{
    follower->sampleRate = sampleRate;
    follower->env = 0.0;
    PeakFollowerSetTime(follower, decayTime);
}

void PeakFollowerSetTime(PeakFollower* follower, float decayTime)
{
    follower->decayTime = decayTime;
    follower->coef =
        decayTime > 0.0f ? static_cast<float>(OnePoleCoef(follower->sampleRate, 1.0f / decayTime)) : 0.0f;
}

void PeakFollowerProcess(PeakFollower* follower, const float* in, float* out, int n)
{
    const double coef = follower->coef;
    double env = follower->env;
    for (int i = 0; i < n; ++i)
    {
        env *= coef;
        const double a = std::fabs(static_cast<double>(in[i]));
        env = a > env ? a : env;
        out[i] = static_cast<float>(env);
    }
    follower->env = env;
}

void PeakFollowerDestroy(PeakFollower* follower)
{
    MemFree(follower);
}
