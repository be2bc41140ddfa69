#include "engine/dsp/FirFilter.h"

#include "engine/base/AllocHooks.h"
#include "engine/base/OvLog.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

size_t ArrayBytes(int capacityOrder)
{
    return sizeof(float) * (static_cast<size_t>(capacityOrder) + 1);
}

// The sum over the history, oldest input first (with b[order]) to the newest (with b[1]): the
// part of the ring from pos to its end, then the part before pos.
inline float HistorySum(const float* history, const float* b, int order, int pos)
{
    float sum = 0.0f;
    // history[j] for j >= pos is x[n - order + (j - pos)], weighed by b[order - (j - pos)].
    for (int j = pos; j < order; ++j)
        sum += b[order + pos - j] * history[j];
    // history[j] for j < pos is x[n - pos + j], weighed by b[pos - j].
    for (int j = 0; j < pos; ++j)
        sum += b[pos - j] * history[j];
    return sum;
}

// y[i] for i < m from w, which holds order inputs of history and then the m inputs: every
// output sums b[order] w[i] + b[order - 1] w[i + 1] + ... + b[0] w[i + order] in that order from
// 0, as HistorySum and the newest tap do one output at a time; the vector loops only compute
// neighbouring outputs side by side.
void FixedBlock(const float* b, int order, const float* w, float* y, int m)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= m; i += 16)
    {
        __m128 a0 = _mm_setzero_ps();
        __m128 a1 = _mm_setzero_ps();
        __m128 a2 = _mm_setzero_ps();
        __m128 a3 = _mm_setzero_ps();
        const float* x = w + i;
        for (int k = order; k >= 0; --k, ++x)
        {
            const __m128 c = _mm_set1_ps(b[k]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(c, _mm_loadu_ps(x)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(c, _mm_loadu_ps(x + 4)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(c, _mm_loadu_ps(x + 8)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(c, _mm_loadu_ps(x + 12)));
        }
        _mm_storeu_ps(y + i, a0);
        _mm_storeu_ps(y + i + 4, a1);
        _mm_storeu_ps(y + i + 8, a2);
        _mm_storeu_ps(y + i + 12, a3);
    }
    for (; i + 4 <= m; i += 4)
    {
        __m128 a = _mm_setzero_ps();
        const float* x = w + i;
        for (int k = order; k >= 0; --k, ++x)
            a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(b[k]), _mm_loadu_ps(x)));
        _mm_storeu_ps(y + i, a);
    }
#endif
    for (; i < m; ++i)
    {
        float sum = 0.0f;
        const float* x = w + i;
        for (int k = order; k >= 0; --k, ++x)
            sum += b[k] * *x;
        y[i] = sum;
    }
}

// Copies the ring into w oldest first.
void UnrollHistory(const FirFilter* filter, float* w)
{
    const int tail = filter->order - filter->pos;
    std::memcpy(w, filter->history + filter->pos, sizeof(float) * static_cast<size_t>(tail));
    std::memcpy(w + tail, filter->history, sizeof(float) * static_cast<size_t>(filter->pos));
}

// Stores x as the newest input.
inline void Push(FirFilter* filter, float x)
{
    filter->history[filter->pos] = x;
    if (++filter->pos == filter->order)
        filter->pos = 0;
}

} // namespace

FirFilter* FirFilterCreate(int order, const float* coefficients)
{
    if (order < 0)
        return nullptr;
    auto* filter = static_cast<FirFilter*>(MemAllocZeroed(sizeof(FirFilter)));
    if (filter == nullptr)
        return nullptr;
    const size_t bytes = ArrayBytes(order);
    filter->history = static_cast<float*>(MemAllocZeroed(bytes));
    filter->coef = static_cast<float*>(MemAllocZeroed(bytes));
    filter->coefStep = static_cast<float*>(MemAllocZeroed(bytes));
    filter->scratch = static_cast<float*>(MemAllocZeroed(bytes));
    filter->work = static_cast<float*>(
        MemAllocZeroed(sizeof(float) * (static_cast<size_t>(order) + static_cast<size_t>(kFirWorkBlock))));
    if (filter->history == nullptr || filter->coef == nullptr || filter->coefStep == nullptr ||
        filter->scratch == nullptr || filter->work == nullptr)
    {
        FirFilterDestroy(filter);
        return nullptr;
    }
    filter->newOrder = order;
    filter->capacityOrder = order;
    filter->order = order;
    filter->rampLeft = 0;
    filter->pos = 0;
    if (coefficients != nullptr)
        std::memcpy(filter->coef, coefficients, ArrayBytes(order));
    return filter;
}

void FirFilterSetCoeff(FirFilter* filter, const float* coefficients)
{
    if (filter == nullptr || filter->coef == nullptr || coefficients == nullptr)
    {
        if (OvLogGetLevel() > OvLogLevelCritical)
            OvLogError("FirFilter", "FirFilterSetCoeff: f %p b %p order %d", static_cast<void*>(filter),
                       static_cast<const void*>(coefficients), filter != nullptr ? filter->order : -1);
        return;
    }
    std::memcpy(filter->coef, coefficients, ArrayBytes(filter->order));
}

void FirFilterProcessFixed(FirFilter* filter, const float* input, float* output, int n)
{
    const float* b = filter->coef;
    const int order = filter->order;
    if (order == 0)
    {
        // One tap: no history to keep.
        const float b0 = b[0];
        for (int i = 0; i < n; ++i)
            output[i] = b0 * input[i];
        return;
    }
    // In passes of at most a work block: [history | inputs] side by side, the outputs from that,
    // then the newest order inputs back into the ring from its start.
    float* w = filter->work;
    const size_t historyBytes = sizeof(float) * static_cast<size_t>(order);
    for (int done = 0; done < n;)
    {
        const int m = n - done < kFirWorkBlock ? n - done : kFirWorkBlock;
        UnrollHistory(filter, w);
        std::memcpy(w + order, input + done, sizeof(float) * static_cast<size_t>(m));
        FixedBlock(b, order, w, output + done, m);
        std::memcpy(filter->history, w + m, historyBytes);
        filter->pos = 0;
        done += m;
    }
}

void FirFilterSkip(FirFilter* filter, const float* input, int n)
{
    const int order = filter->order;
    if (order == 0 || n <= 0)
        return;
    if (n >= order)
    {
        std::memcpy(filter->history, input + (n - order), sizeof(float) * static_cast<size_t>(order));
        filter->pos = 0;
        return;
    }
    for (int i = 0; i < n; ++i)
        Push(filter, input[i]);
}

void FirFilterProcessRamp(FirFilter* filter, const float* input, float* output, int n)
{
    float* b = filter->coef;
    const float* step = filter->coefStep;
    const int order = filter->order;
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        const float sum = order > 0 ? HistorySum(filter->history, b, order, filter->pos) : 0.0f;
        output[i] = sum + b[0] * x;
        for (int k = 0; k <= order; ++k)
            b[k] += step[k];
        if (order > 0)
            Push(filter, x);
    }
}

void FirFilterProcess(FirFilter* filter, const float* input, float* output, int n)
{
    if (n <= 0)
        return;
    if (filter->rampLeft == 0)
    {
        FirFilterProcessFixed(filter, input, output, n);
        return;
    }
    const int m = filter->rampLeft < static_cast<uint64_t>(n) ? static_cast<int>(filter->rampLeft) : n;
    FirFilterProcessRamp(filter, input, output, m);
    filter->rampLeft -= static_cast<uint64_t>(m);
    if (filter->rampLeft == 0)
        FirFilterApplyOrder(filter);
    if (m < n)
        FirFilterProcessFixed(filter, input + m, output + m, n - m);
}

void FirFilterApplyOrder(FirFilter* filter)
{
    int newOrder = filter->newOrder;
    newOrder = newOrder < 0 ? 0 : (newOrder > filter->capacityOrder ? filter->capacityOrder : newOrder);
    const int order = filter->order;
    if (newOrder == order)
        return;
    // Unroll the ring oldest first.
    float* s = filter->scratch;
    const int tail = order - filter->pos;
    std::memcpy(s, filter->history + filter->pos, sizeof(float) * static_cast<size_t>(tail));
    std::memcpy(s + tail, filter->history, sizeof(float) * static_cast<size_t>(filter->pos));
    if (newOrder > order)
    {
        const int zeros = newOrder - order;
        std::memset(filter->history, 0, sizeof(float) * static_cast<size_t>(zeros));
        std::memcpy(filter->history + zeros, s, sizeof(float) * static_cast<size_t>(order));
    }
    else
    {
        std::memcpy(filter->history, s + (order - newOrder), sizeof(float) * static_cast<size_t>(newOrder));
    }
    filter->order = newOrder;
    filter->newOrder = newOrder;
    filter->pos = 0;
}

void FirFilterClear(FirFilter* filter)
{
    std::memset(filter->history, 0, ArrayBytes(filter->order));
    filter->pos = 0;
}

void FirFilterFree(FirFilter* filter)
{
    if (filter == nullptr)
        return;
    MemFree(filter->history);
    MemFree(filter->coef);
    MemFree(filter->coefStep);
    MemFree(filter->scratch);
    MemFree(filter->work);
    filter->history = filter->coef = filter->coefStep = filter->scratch = filter->work = nullptr;
}

void FirFilterDestroy(FirFilter* filter)
{
    MemDestroyRecord(filter, FirFilterFree);
}
