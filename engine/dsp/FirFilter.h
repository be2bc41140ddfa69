#pragma once

// Single-channel direct-form FIR filter over a circular history, owning its taps.
// A coefficient ramp (every tap moving by its own step per sample for rampLeft samples,
// then an optional order change) is carried by the record; with rampLeft 0 the filter
// runs its fixed-coefficient loop, which computes several outputs at once over a linear
// copy of the history and the block. Processing runs on the audio thread, allocates
// nothing and takes no lock.

#include <cstdint>

constexpr int kFirWorkBlock = 512; // inputs the fixed loop takes per pass (the work buffer's block)

struct FirFilter
{
    uint64_t rampLeft; // samples left in a coefficient ramp; 0 = fixed coefficients
    float* history;    // ring of the last `order` inputs (capacityOrder + 1 floats)
    float* coef;       // taps b[0..order]; b[k] weighs x[n - k] (capacityOrder + 1 floats)
    float* coefStep;   // per-tap step added after each ramp sample (capacityOrder + 1 floats)
    float* scratch;    // work area for an order change (capacityOrder + 1 floats)
    float* work;       // the fixed loop's [history oldest first | block] (capacityOrder + kFirWorkBlock floats)
    int newOrder;      // order to adopt when the ramp ends
    int capacityOrder; // order the arrays were allocated for
    int order;         // current order (order + 1 taps)
    int pos;           // history[pos] is the oldest input, history[pos - 1] (cyclically) the newest
};

// Allocates a filter of the given order (order + 1 taps) with zeroed arrays and copies
// order + 1 coefficients when coefficients is not null (else all taps are 0). Null for an
// order below 0 or when memory is short.
FirFilter* FirFilterCreate(int order, const float* coefficients);

// Copies order + 1 taps into the filter. A null filter, a filter without taps or null
// coefficients copies nothing and logs an error.
void FirFilterSetCoeff(FirFilter* filter, const float* coefficients);

// Audio thread. Filters n samples (input == output allowed): the ramp loop while a ramp runs,
// the order change when it ends, the fixed loop for the rest.
void FirFilterProcess(FirFilter* filter, const float* input, float* output, int n);

// Audio thread. The fixed-coefficient loop over n samples (input == output allowed).
void FirFilterProcessFixed(FirFilter* filter, const float* input, float* output, int n);

// Audio thread. Takes n inputs into the history without computing outputs: the filter then
// goes on exactly as if FirFilterProcessFixed had run over them (for fixed taps: no ramp runs).
void FirFilterSkip(FirFilter* filter, const float* input, int n);

// Audio thread. The ramp loop over n samples: every tap is used, then moved by its step
// (input == output allowed). Does not count rampLeft down.
void FirFilterProcessRamp(FirFilter* filter, const float* input, float* output, int n);

// Adopts newOrder (limited to 0..capacityOrder): a longer order puts zeros before the past
// inputs, a shorter one keeps the newest inputs; the history then starts at index 0.
void FirFilterApplyOrder(FirFilter* filter);

// Zeroes the history and its position: the next outputs are those of a filter fed zeros before.
void FirFilterClear(FirFilter* filter);

// Frees the five arrays; null is ignored.
void FirFilterFree(FirFilter* filter);

// Frees the five arrays and the record; null is ignored.
void FirFilterDestroy(FirFilter* filter);
