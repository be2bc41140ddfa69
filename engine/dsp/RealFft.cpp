#include "engine/dsp/RealFft.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

// FFTW's plans run on buffers of their own, aligned as FFTW wants them; every call copies the
// caller's data in and out, so the caller's alignment never matters.
struct RealFftPlans
{
    fftwf_plan forward;    // r2c: time -> freq (time is kept)
    fftwf_plan inverse;    // c2r: freq -> result (overwrites freq)
    float* time;           // N floats: the forward transform's input (kept by it)
    float* result;         // N floats: the inverse transform's output
    fftwf_complex* freq;   // N/2 + 1 complex values
};

namespace
{

// FFTW's planner is not thread-safe, and effects are created and destroyed on several threads
// (a host may build instances in parallel): every plan is made and destroyed under this lock.
// Before the first plan FFTW is also told to guard its planner itself, so other code in the same
// process that uses the same FFTW cannot race ours.
std::mutex& PlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool gPlannerMadeThreadSafe = false; // guarded by PlannerMutex

void LockPlanner(std::unique_lock<std::mutex>& lock)
{
    lock = std::unique_lock<std::mutex>(PlannerMutex());
    if (!gPlannerMadeThreadSafe)
    {
        fftwf_make_planner_thread_safe();
        gPlannerMadeThreadSafe = true;
    }
}

void DestroyPlans(RealFftPlans* plans)
{
    if (plans == nullptr)
        return;
    {
        std::unique_lock<std::mutex> lock;
        LockPlanner(lock);
        if (plans->forward != nullptr)
            fftwf_destroy_plan(plans->forward);
        if (plans->inverse != nullptr)
            fftwf_destroy_plan(plans->inverse);
    }
    fftwf_free(plans->time);
    fftwf_free(plans->result);
    fftwf_free(plans->freq);
    MemFree(plans);
}

RealFftPlans* CreatePlans(size_t n)
{
    auto* plans = static_cast<RealFftPlans*>(MemAllocZeroed(sizeof(RealFftPlans)));
    if (plans == nullptr)
        return nullptr;
    plans->time = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    plans->result = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    plans->freq = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    if (plans->time == nullptr || plans->result == nullptr || plans->freq == nullptr)
    {
        DestroyPlans(plans);
        return nullptr;
    }
    std::memset(plans->time, 0, sizeof(float) * n);
    std::memset(plans->result, 0, sizeof(float) * n);
    std::memset(plans->freq, 0, sizeof(fftwf_complex) * (n / 2 + 1));
    {
        std::unique_lock<std::mutex> lock;
        LockPlanner(lock);
        const int length = static_cast<int>(n);
        // The forward transform keeps its input (FFTW's default for it, asked for all the same):
        // callers that fill the time buffer in place rely on what they did not write staying zero.
        plans->forward =
            fftwf_plan_dft_r2c_1d(length, plans->time, plans->freq, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        plans->inverse = fftwf_plan_dft_c2r_1d(length, plans->freq, plans->result, FFTW_ESTIMATE);
    }
    if (plans->forward == nullptr || plans->inverse == nullptr)
    {
        DestroyPlans(plans);
        return nullptr;
    }
    return plans;
}

bool IsPowerOfTwo(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The half-complex spectrum of x[0..n-1] into work, for the lengths below 8 written out here.
void ForwardToHalfComplex(RealFft* fft, const float* x)
{
    float* w = fft->work;
    switch (fft->size)
    {
    case 1:
        w[0] = x[0];
        break;
    case 2:
        w[0] = x[0] + x[1];
        w[1] = x[0] - x[1];
        break;
    default: // 4
    {
        const float even = x[0] + x[2];
        const float odd = x[1] + x[3];
        w[0] = even + odd;
        w[1] = x[0] - x[2];
        w[2] = even - odd;
        w[3] = x[1] - x[3];
        break;
    }
    }
}

// The inverse of the half-complex spectrum in work, times scale, into out[0..n-1], for the lengths
// below 8 written out here.
void InverseFromHalfComplex(RealFft* fft, float* out, float scale)
{
    const size_t n = fft->size;
    const float* w = fft->work;
    float x[4];
    switch (n)
    {
    case 1:
        x[0] = w[0];
        break;
    case 2:
        x[0] = w[0] + w[1];
        x[1] = w[0] - w[1];
        break;
    default: // 4
    {
        const float sum = w[0] + w[2];
        const float diff = w[0] - w[2];
        x[0] = sum + 2.0f * w[1];
        x[2] = sum - 2.0f * w[1];
        x[1] = diff + 2.0f * w[3];
        x[3] = diff - 2.0f * w[3];
        break;
    }
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = x[i] * scale;
}

} // namespace

RealFft* RealFftCreate(int packed, size_t n)
{
    if (!IsPowerOfTwo(n) || n > kRealFftMaxSize)
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError("RealFft", "RealFftCreate: size %zu is not a power of two from 1 to %zu", n,
                       kRealFftMaxSize);
        return nullptr;
    }
    auto* fft = static_cast<RealFft*>(MemAllocZeroed(sizeof(RealFft)));
    if (fft == nullptr)
        return nullptr;
    fft->size = n;
    fft->packed = packed ? 1 : 0;
    fft->work = static_cast<float*>(MemAllocZeroed(sizeof(float) * n));
    if (fft->work == nullptr)
    {
        RealFftDestroy(fft);
        return nullptr;
    }
    if (n >= 8)
    {
        fft->fft = CreatePlans(n);
        if (fft->fft == nullptr)
        {
            if (OvLogGetLevel() >= OvLogLevelError)
                OvLogError("RealFft", "RealFftCreate: no transform of size %zu", n);
            RealFftDestroy(fft);
            return nullptr;
        }
        fft->time = fft->fft->time;
        fft->spectrum = fft->fft->freq[0];
        fft->result = fft->fft->result;
        return fft;
    }
    fft->own = static_cast<float*>(MemAllocZeroed(sizeof(float) * (3 * n + 2)));
    if (fft->own == nullptr)
    {
        RealFftDestroy(fft);
        return nullptr;
    }
    fft->time = fft->own;
    fft->spectrum = fft->own + n;
    fft->result = fft->own + 2 * n + 2;
    return fft;
}

void RealFftDestroy(RealFft* fft)
{
    if (fft == nullptr)
        return;
    DestroyPlans(fft->fft);
    MemFree(fft->own);
    MemFree(fft->work);
    MemFree(fft);
}

void RealFftForward(RealFft* fft, float* buffer)
{
    const size_t n = fft->size;
    RealFftPlans* plans = fft->fft;
    if (plans == nullptr)
    {
        ForwardToHalfComplex(fft, buffer);
        if (fft->packed)
            RealFftPackFromHalfComplex(fft->work, buffer, n);
        else
            RealFftExpandFull(fft->work, buffer, n);
        return;
    }
    std::memcpy(fft->time, buffer, sizeof(float) * n);
    RealFftExecuteForward(fft);
    const float* freq = fft->spectrum;
    const size_t half = n / 2;
    if (fft->packed)
    {
        // FFTW's values 0..N/2 - 1, with the Nyquist term in the place of X[0]'s zero imaginary part.
        std::memcpy(buffer, freq, sizeof(float) * n);
        buffer[1] = freq[2 * half];
        return;
    }
    // FFTW's values 0..N/2 are the lower half; the upper half is their mirror.
    std::memcpy(buffer, freq, sizeof(float) * (n + 2));
    buffer[1] = 0.0f;
    buffer[2 * half + 1] = 0.0f;
    ComplexMirrorUpper(buffer, n);
}

void RealFftInverse(RealFft* fft, float* buffer)
{
    const size_t n = fft->size;
    RealFftPlans* plans = fft->fft;
    if (plans == nullptr)
    {
        if (fft->packed)
            RealFftPackedToHalfComplex(buffer, fft->work, n);
        else
            RealFftComplexToHalfComplex(buffer, fft->work, n);
        InverseFromHalfComplex(fft, buffer, 1.0f / static_cast<float>(n));
        return;
    }
    float* freq = fft->spectrum;
    if (fft->packed)
    {
        std::memcpy(freq, buffer, sizeof(float) * n);
        freq[n] = buffer[1];
    }
    else
    {
        std::memcpy(freq, buffer, sizeof(float) * (n + 2));
    }
    RealFftExecuteInverse(fft);
    const float scale = 1.0f / static_cast<float>(n);
    const float* r = fft->result;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = r[i] * scale;
}

float* RealFftTimeBuffer(RealFft* fft)
{
    return fft->time;
}

float* RealFftSpectrumBuffer(RealFft* fft)
{
    return fft->spectrum;
}

const float* RealFftResultBuffer(const RealFft* fft)
{
    return fft->result;
}

void RealFftExecuteForward(RealFft* fft)
{
    if (fft->fft != nullptr)
    {
        fftwf_execute(fft->fft->forward);
        // X[0] and X[N/2] are real: their imaginary parts are exactly 0, as in the other layouts.
        fft->spectrum[1] = 0.0f;
        fft->spectrum[fft->size + 1] = 0.0f;
        return;
    }
    ForwardToHalfComplex(fft, fft->time);
    const size_t n = fft->size;
    const size_t half = n / 2;
    const float* w = fft->work;
    float* spectrum = fft->spectrum;
    spectrum[0] = w[0];
    spectrum[1] = 0.0f;
    for (size_t k = 1; k < half; ++k)
    {
        spectrum[2 * k] = w[k];
        spectrum[2 * k + 1] = -w[half + k];
    }
    if (n >= 2)
    {
        spectrum[2 * half] = w[half];
        spectrum[2 * half + 1] = 0.0f;
    }
}

void RealFftExecuteInverse(RealFft* fft)
{
    const size_t n = fft->size;
    if (fft->fft != nullptr)
    {
        RealFftPlans* plans = fft->fft;
        plans->freq[0][1] = 0.0f;
        plans->freq[n / 2][1] = 0.0f;
        fftwf_execute(plans->inverse);
        return;
    }
    RealFftComplexToHalfComplex(fft->spectrum, fft->work, n);
    InverseFromHalfComplex(fft, fft->result, 1.0f);
}

void RealFftExpandFull(const float* halfComplex, float* out, size_t n)
{
    const size_t half = n / 2;
    out[0] = halfComplex[0];
    out[1] = 0.0f;
    for (size_t k = 1; k < half; ++k)
    {
        out[2 * k] = halfComplex[k];
        out[2 * k + 1] = -halfComplex[half + k];
    }
    if (n >= 2)
    {
        out[2 * half] = halfComplex[half];
        out[2 * half + 1] = 0.0f;
    }
    ComplexMirrorUpper(out, n);
}

void ComplexMirrorUpper(float* spectrum, size_t n)
{
    for (size_t k = 1; k < n / 2; ++k)
    {
        spectrum[2 * (n - k)] = spectrum[2 * k];
        spectrum[2 * (n - k) + 1] = -spectrum[2 * k + 1];
    }
}

void RealFftPackedToHalfComplex(const float* packed, float* halfComplex, size_t n)
{
    const size_t half = n / 2;
    halfComplex[0] = packed[0];
    for (size_t k = 1; k < half; ++k)
    {
        halfComplex[k] = packed[2 * k];
        halfComplex[half + k] = -packed[2 * k + 1];
    }
    // At n = 1 the buffer holds X[0] alone: there is no Nyquist term to read.
    if (n >= 2)
        halfComplex[half] = packed[1];
}

void RealFftComplexToHalfComplex(const float* complex, float* halfComplex, size_t n)
{
    const size_t half = n / 2;
    halfComplex[0] = complex[0];
    for (size_t k = 1; k < half; ++k)
    {
        halfComplex[k] = complex[2 * k];
        halfComplex[half + k] = -complex[2 * k + 1];
    }
    if (n >= 2)
        halfComplex[half] = complex[2 * half];
}

void RealFftPackFromHalfComplex(const float* halfComplex, float* packed, size_t n)
{
    const size_t half = n / 2;
    packed[0] = halfComplex[0];
    if (n >= 2)
        packed[1] = halfComplex[half];
    for (size_t k = 1; k < half; ++k)
    {
        packed[2 * k] = halfComplex[k];
        packed[2 * k + 1] = -halfComplex[half + k];
    }
}

int CeilLog2(size_t n)
{
    int bits = 0;
    for (size_t v = n > 0 ? n - 1 : 0; v != 0; v >>= 1)
        ++bits;
    return bits;
}
