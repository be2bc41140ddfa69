#include "engine/effects/LevelDetector.h"

#include "engine/base/AllocHooks.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Adds a finished half-wave to the current slot; the slot closes once it spans more than a period.
inline void StoreRun(LevelDetector* d, float value, int32_t length)
{
    LevelDetectorSlot* slot = &d->slots[d->current];
    if (d->meanSquare != 0)
        slot->value += value;
    else if (value > slot->value)
        slot->value = value;
    slot->length += length;
    if (slot->length > d->period)
    {
        d->current = d->current + 1 < d->slotCount ? d->current + 1 : 0;
        d->slots[d->current].value = 0.0f;
        d->slots[d->current].length = 0;
    }
}

// Samples the running half-wave may still take before it is cut for length.
inline uint64_t RunRoom(const LevelDetector* d, int32_t length)
{
    const int64_t room = static_cast<int64_t>(d->longestRun) - length + 1;
    return room > 0 ? static_cast<uint64_t>(room) : 0;
}

inline uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}

// Length of the run of samples x[0..limit) that are >= 0 (positive) or <= 0, stopping at the
// first that is not (NaN never continues a run); folds them into *extreme as the largest sample
// (positive) or as the smallest (negative), exactly as one sample at a time would.
template <bool positive> inline uint64_t ScanRun(const float* x, uint64_t limit, float* extreme)
{
    uint64_t k = 0;
    float e = *extreme;
#if defined(__SSE2__)
    // Four samples at a time while all four continue the run; the scalar loop finds the end.
    if (limit >= 8)
    {
        const __m128 zero = _mm_setzero_ps();
        __m128 acc = _mm_set1_ps(e);
        for (; k + 4 <= limit; k += 4)
        {
            const __m128 v = _mm_loadu_ps(x + k);
            const __m128 keep = positive ? _mm_cmpge_ps(v, zero) : _mm_cmple_ps(v, zero);
            if (_mm_movemask_ps(keep) != 0xF)
                break;
            // Operand order as in "v > e ? v : e", so a NaN already held stays.
            acc = positive ? _mm_max_ps(v, acc) : _mm_min_ps(v, acc);
        }
        if (k > 0)
        {
            // Fold the four lanes; every lane started from e, so the order does not matter.
            const __m128 half = _mm_movehl_ps(acc, acc);
            acc = positive ? _mm_max_ps(half, acc) : _mm_min_ps(half, acc);
            const __m128 last = _mm_shuffle_ps(acc, acc, _MM_SHUFFLE(1, 1, 1, 1));
            acc = positive ? _mm_max_ss(last, acc) : _mm_min_ss(last, acc);
            e = _mm_cvtss_f32(acc);
        }
    }
#endif
    for (; k < limit; ++k)
    {
        const float v = x[k];
        if (positive ? !(v >= 0.0f) : !(v <= 0.0f))
            break;
        e = positive ? (v > e ? v : e) : (v < e ? v : e);
    }
    *extreme = e;
    return k;
}

} // namespace

void LevelDetectorInit(LevelDetector* detector, int period)
{
    if (detector == nullptr)
        return;
    std::memset(detector, 0, sizeof(*detector));
    const int p = period > 0 ? period : 1;
    detector->slotCount = kLevelDetectorSlots;
    detector->period = p;
    detector->window = kLevelDetectorWindowPeriods * p;
    detector->longestRun = kLevelDetectorLongestRunPeriods * p;
    detector->runPositive = 1;
}

LevelDetector* LevelDetectorCreate(int period)
{
    auto* detector = static_cast<LevelDetector*>(MemAllocZeroed(sizeof(LevelDetector)));
    LevelDetectorInit(detector, period);
    return detector;
}

void LevelDetectorDestroy(LevelDetector* detector)
{
    LevelDetectorFree(detector);
    MemFree(detector);
}

void LevelDetectorFree(LevelDetector*) {}

void LevelDetectorClear(LevelDetector* detector)
{
    for (int i = 0; i < detector->slotCount; ++i)
    {
        detector->slots[i].value = 0.0f;
        detector->slots[i].length = 0;
    }
    detector->runValue = 0.0f;
    detector->runPositive = 1;
}

void LevelDetectorSetRms(LevelDetector* detector, int on)
{
    LevelDetectorClear(detector);
    detector->meanSquare = on != 0 ? 1 : 0;
}

namespace
{

// The exact walk over up to n samples, one half-wave at a time; with stopAtSlotChange it returns
// right after a stored half-wave moved the current slot on. Returns the samples consumed.
uint64_t PeakWalk(LevelDetector* d, const float* x, uint64_t n, bool stopAtSlotChange)
{
    bool positive = d->runPositive != 0;
    float run = d->runValue;
    int32_t length = d->runLength;
    const int32_t startSlot = d->current;
    uint64_t i = 0;
    while (i < n)
    {
        const uint64_t limit = Min(n - i, RunRoom(d, length));
        uint64_t k = 0;
        if (positive)
        {
            k = ScanRun<true>(x + i, limit, &run);
        }
        else
        {
            // A negative half-wave's peak is the negated minimum of its samples.
            float low = -run;
            k = ScanRun<false>(x + i, limit, &low);
            run = -low;
        }
        length += static_cast<int32_t>(k);
        i += k;
        if (i >= n)
            break;
        // The sample at i changes polarity or finds the run too long: the run ends,
        // and a new run of the other polarity starts with it.
        StoreRun(d, run, length);
        positive = !positive;
        run = positive ? x[i] : -x[i];
        length = 1;
        ++i;
        if (stopAtSlotChange && d->current != startSlot)
            break;
    }
    d->runValue = run;
    d->runLength = length;
    d->runPositive = positive ? 1 : 0;
    return i;
}

#if defined(__SSE2__)
// Lane masks: kBelow[l] has its lanes below l set. A constant table, so reading it takes no guard of a
// function's static.
alignas(16) constexpr uint32_t kBelow[5][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, ~0u}};

inline __m128 BelowLane(int lane)
{
    return _mm_load_ps(reinterpret_cast<const float*>(kBelow[lane]));
}

// Eight samples at a time from k while no slot can close within them (the block ends by
// closeAt) and none is zero or NaN: folds magnitudes into acc, follows the polarity in
// *previousSign and the newest half-wave start in *runStart. Returns the new k.
inline uint64_t FoldEights(const float* x, uint64_t k, uint64_t m, int64_t closeAt, __m128* acc,
                           unsigned* previousSign, int64_t* runStart)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // Blocks end by m and by closeAt: one bound for the loop.
    const uint64_t end =
        closeAt <= 0 ? 0 : (static_cast<uint64_t>(closeAt) < m ? static_cast<uint64_t>(closeAt) : m);
    for (; k + 8 <= end; k += 8)
    {
        const __m128 v0 = _mm_loadu_ps(x + k);
        const __m128 v1 = _mm_loadu_ps(x + k + 4);
        const __m128 m0 = _mm_andnot_ps(signBit, v0);
        const __m128 m1 = _mm_andnot_ps(signBit, v1);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(m0, zero), _mm_cmpgt_ps(m1, zero))) != 0xF)
            break;
        const unsigned sign =
            static_cast<unsigned>(_mm_movemask_ps(v0)) | static_cast<unsigned>(_mm_movemask_ps(v1)) << 4;
        const unsigned starts = sign ^ (((sign << 1) | *previousSign) & 0xFFu);
        *previousSign = sign >> 7;
        if (starts != 0)
            *runStart = static_cast<int64_t>(k) + 31 - __builtin_clz(starts);
        *acc = _mm_max_ps(_mm_max_ps(m0, m1), *acc);
    }
    return k;
}

// Eight samples at a time from k while none starts a half-wave and none is zero or NaN: folds
// magnitudes into acc; previousSign is the polarity before k (1: negative), which holds throughout.
// For the stretch after a slot has spanned its period, where the next half-wave start closes it.
// Returns the new k (at the block that holds a start).
// Eight samples at a time from k while every sample is strictly positive (positive) or strictly
// negative: their maximum (or minimum) into *extreme. Returns the new k.
template <bool positive>
inline uint64_t ScanStrictRun(const float* x, uint64_t k, uint64_t m, __m128* extreme)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 e = *extreme;
    for (; k + 8 <= m; k += 8)
    {
        const __m128 v0 = _mm_loadu_ps(x + k);
        const __m128 v1 = _mm_loadu_ps(x + k + 4);
        const __m128 in0 = positive ? _mm_cmpgt_ps(v0, zero) : _mm_cmplt_ps(v0, zero);
        const __m128 in1 = positive ? _mm_cmpgt_ps(v1, zero) : _mm_cmplt_ps(v1, zero);
        if (_mm_movemask_ps(_mm_and_ps(in0, in1)) != 0xF)
            break;
        e = positive ? _mm_max_ps(_mm_max_ps(v0, v1), e) : _mm_min_ps(_mm_min_ps(v0, v1), e);
    }
    *extreme = e;
    return k;
}

inline uint64_t SkipToStart(const float* x, uint64_t k, uint64_t m, __m128* acc, unsigned previousSign)
{
    // Without a start the polarity stays that of the run, so one test per block says both: every
    // sample strictly of the run's polarity (a zero, a NaN or a start fails it). Samples of a
    // positive run are their magnitudes; a negative run's magnitudes are the negated minimum.
    if (previousSign == 0)
        return ScanStrictRun<true>(x, k, m, acc);
    __m128 low = _mm_setzero_ps();
    k = ScanStrictRun<false>(x, k, m, &low);
    *acc = _mm_max_ps(_mm_xor_ps(low, _mm_set1_ps(-0.0f)), *acc);
    return k;
}

// Peak detection four samples at a time over m samples (a multiple of 4) that the running
// half-wave cannot take past its length cut. Each sample's magnitude joins the slot in which its
// half-wave began, so only where half-waves begin matters: a slot closes at the first half-wave
// start that takes it past one period, and the newest start splits the rest between the slot's
// stored length and the running half-wave. Stops before a block holding a zero or a NaN, whose
// polarity rules the exact walk handles. Needs a period of at least 4 samples (one slot change per
// block at most). Returns the samples done.
__attribute__((always_inline)) inline uint64_t PeakFold(LevelDetector* d, const float* x, uint64_t m)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps(-0.0f);
    LevelDetectorSlot* slot = &d->slots[d->current];
    // The running half-wave ends up in the current slot: its peak so far joins the slot now.
    __m128 acc = _mm_set1_ps(d->runValue > slot->value ? d->runValue : slot->value);
    int64_t runStart = -static_cast<int64_t>(d->runLength); // first sample of the running half-wave
    int64_t origin = runStart;                              // where the slot's own count began here
    int32_t slotLength = slot->length;                      // the slot's length before origin
    int64_t closeAt = origin + d->period + 1 - slotLength;  // a half-wave starting here or later closes it
    unsigned previousSign = d->runPositive != 0 ? 0u : 1u;
    uint64_t k = 0;
    // Eight samples at a time while no slot can close within them, then four at a time.
    k = FoldEights(x, k, m, closeAt, &acc, &previousSign, &runStart);
    for (; k < m; k += 4)
    {
        // Past the point where any half-wave start closes the slot: on to the next start.
        if (static_cast<int64_t>(k) >= closeAt)
        {
            k = SkipToStart(x, k, m, &acc, previousSign);
            if (k >= m)
                break;
        }
        const __m128 v = _mm_loadu_ps(x + k);
        const __m128 magnitude = _mm_andnot_ps(signBit, v);
        if (_mm_movemask_ps(_mm_cmpgt_ps(magnitude, zero)) != 0xF)
            break;
        const unsigned sign = static_cast<unsigned>(_mm_movemask_ps(v));
        const unsigned starts = sign ^ (((sign << 1) | previousSign) & 0xFu);
        previousSign = sign >> 3;
        if (starts == 0)
        {
            acc = _mm_max_ps(magnitude, acc);
            continue;
        }
        const int64_t base = static_cast<int64_t>(k);
        if (base + 4 > closeAt)
        {
            const int64_t from = closeAt > base ? closeAt - base : 0;
            const unsigned closing = starts & (0xFu << from) & 0xFu;
            if (closing != 0)
            {
                // Lanes before the closing start finish the slot; the rest open the next one.
                const int lane = __builtin_ctz(closing);
                const __m128 old = _mm_max_ps(_mm_and_ps(magnitude, BelowLane(lane)), acc);
                const __m128 half = _mm_max_ps(_mm_movehl_ps(old, old), old);
                slot->value =
                    _mm_cvtss_f32(_mm_max_ss(_mm_shuffle_ps(half, half, _MM_SHUFFLE(1, 1, 1, 1)), half));
                slot->length = slotLength + static_cast<int32_t>(base + lane - origin);
                d->current = d->current + 1 < d->slotCount ? d->current + 1 : 0;
                slot = &d->slots[d->current];
                slot->value = 0.0f;
                slot->length = 0;
                acc = _mm_andnot_ps(BelowLane(lane), magnitude);
                origin = base + lane;
                slotLength = 0;
                closeAt = origin + d->period + 1;
                runStart = base + 31 - __builtin_clz(starts);
                // Back to eight at a time while the new slot cannot close.
                k = FoldEights(x, k + 4, m, closeAt, &acc, &previousSign, &runStart) - 4;
                continue;
            }
        }
        runStart = base + 31 - __builtin_clz(starts);
        acc = _mm_max_ps(magnitude, acc);
    }
    const __m128 half = _mm_max_ps(_mm_movehl_ps(acc, acc), acc);
    slot->value = _mm_cvtss_f32(_mm_max_ss(_mm_shuffle_ps(half, half, _MM_SHUFFLE(1, 1, 1, 1)), half));
    slot->length = slotLength + static_cast<int32_t>(runStart - origin);
    d->runValue = 0.0f;
    d->runLength = static_cast<int32_t>(static_cast<int64_t>(k) - runStart);
    d->runPositive = previousSign != 0 ? 0 : 1;
    return k;
}
#endif

// LevelDetectorPeak's body, inlined into the bank's feed (one call less per channel and piece).
__attribute__((always_inline)) inline void PeakFeed(LevelDetector* d, const float* x, uint64_t n)
{
#if defined(__SSE2__)
    uint64_t i = 0;
    // A half-wave whose peak is NaN keeps it to its end: only the exact walk knows that.
    while (i < n && d->period >= 4)
    {
        const int64_t room = static_cast<int64_t>(d->longestRun) - d->runLength + 1;
        uint64_t blocks = Min(n - i, room > 0 ? static_cast<uint64_t>(room) : 0) & ~static_cast<uint64_t>(3);
        if (!(d->runValue == d->runValue))
            blocks = 0;
        const uint64_t folded = blocks != 0 ? PeakFold(d, x + i, blocks) : 0;
        i += folded;
        if (i < n && (folded < blocks || blocks == 0 || i + 4 > n))
            i += PeakWalk(d, x + i, Min(4, n - i), false);
    }
    if (i < n)
        PeakWalk(d, x + i, n - i, false);
#else
    PeakWalk(d, x, n, false);
#endif
}

} // namespace

void LevelDetectorPeak(LevelDetector* detector, const float* x, uint64_t n)
{
    PeakFeed(detector, x, n);
}

void LevelDetectorRms(LevelDetector* detector, const float* x, uint64_t n)
{
    if (n == 0)
        return;
    LevelDetector* d = detector;
    bool positive = d->runPositive != 0;
    float run = d->runValue;
    int32_t length = d->runLength;
    uint64_t i = 0;
    for (;;)
    {
        const uint64_t limit = Min(n - i, RunRoom(d, length));
        uint64_t k = 0;
        if (positive)
        {
            for (; k < limit; ++k)
            {
                const float v = x[i + k];
                if (!(v >= 0.0f))
                    break;
                run += v * v;
            }
        }
        else
        {
            for (; k < limit; ++k)
            {
                const float v = x[i + k];
                if (!(v <= 0.0f))
                    break;
                run += v * v;
            }
        }
        length += static_cast<int32_t>(k);
        i += k;
        if (i >= n)
            break;
        StoreRun(d, run, length);
        positive = !positive;
        run = x[i] * x[i];
        length = 1;
        if (++i >= n)
            break;
    }
    d->runValue = run;
    d->runLength = length;
    d->runPositive = positive ? 1 : 0;
}

void LevelDetectorFeed(LevelDetector* detector, const float* x, uint64_t n)
{
    if (detector->meanSquare != 0)
        LevelDetectorRms(detector, x, n);
    else
        LevelDetectorPeak(detector, x, n);
}

float LevelDetectorPeakLevel(const LevelDetector* detector)
{
    const LevelDetector* d = detector;
    // The walk with the slot order laid out once: the current slot, then back, wrapping.
    static constexpr int8_t kBack[kLevelDetectorSlots][kLevelDetectorSlots] = {
        {0, 4, 3, 2, 1}, {1, 0, 4, 3, 2}, {2, 1, 0, 4, 3}, {3, 2, 1, 0, 4}, {4, 3, 2, 1, 0}};
    const int8_t* order = kBack[d->current];
    float peak = 0.0f;
    int32_t length = 0;
    for (int i = 0; i < kLevelDetectorSlots; ++i)
    {
        const LevelDetectorSlot& slot = d->slots[order[i]];
        peak = slot.value > peak ? slot.value : peak;
        length += slot.length;
        if (length > d->window)
            break;
    }
    return d->runValue > peak ? d->runValue : peak;
}

float LevelDetectorRmsLevel(const LevelDetector* detector, int* count)
{
    const LevelDetector* d = detector;
    float sum = 0.0f;
    int32_t length = 0;
    int index = d->current;
    for (int i = 0; i < d->slotCount; ++i)
    {
        const LevelDetectorSlot& slot = d->slots[index];
        sum += slot.value;
        length += slot.length;
        if (length > d->window)
            break;
        index = index > 0 ? index - 1 : d->slotCount - 1;
    }
    if (count != nullptr)
        *count = length + d->runLength;
    return sum + d->runValue;
}

bool LevelDetectorBankInit(LevelDetectorBank* bank, int numChannels, int period)
{
    if (bank == nullptr)
        return false;
    for (int c = 0; c < kLevelDetectorMaxChannels; ++c)
        bank->detectors[c] = nullptr;
    int channels = numChannels < 1 ? 1 : numChannels;
    channels = channels > kLevelDetectorMaxChannels ? kLevelDetectorMaxChannels : channels;
    bank->numChannels = channels;
    bank->meanSquare = 0;
    bank->maxMeter.store(kLevelDetectorFloorDb, std::memory_order_relaxed);
    bank->minMeter.store(0.0f, std::memory_order_relaxed);
    bank->lastLevel = kLevelDetectorFloorDb;
    bank->computed = 0;
    bank->lastPeak = std::numeric_limits<float>::quiet_NaN();
    bank->fedCount.store(0, std::memory_order_relaxed);
    for (int c = 0; c < channels; ++c)
    {
        bank->detectors[c] = LevelDetectorCreate(period);
        if (bank->detectors[c] == nullptr)
        {
            LevelDetectorBankFreeDetectors(bank);
            return false;
        }
    }
    return true;
}

LevelDetectorBank* LevelDetectorBankCreate(int numChannels, int period)
{
    void* memory = MemAllocZeroed(sizeof(LevelDetectorBank));
    if (memory == nullptr)
        return nullptr;
    auto* bank = new (memory) LevelDetectorBank;
    if (!LevelDetectorBankInit(bank, numChannels, period))
    {
        bank->~LevelDetectorBank();
        MemFree(memory);
        return nullptr;
    }
    return bank;
}

void LevelDetectorBankFreeDetectors(LevelDetectorBank* bank)
{
    if (bank == nullptr)
        return;
    for (int c = 0; c < kLevelDetectorMaxChannels; ++c)
    {
        LevelDetectorDestroy(bank->detectors[c]);
        bank->detectors[c] = nullptr;
    }
}

void LevelDetectorBankFree(LevelDetectorBank* bank)
{
    if (bank == nullptr)
        return;
    LevelDetectorBankFreeDetectors(bank);
    bank->~LevelDetectorBank();
    MemFree(bank);
}

namespace
{

__attribute__((always_inline)) inline void BankFeed(LevelDetectorBank* bank, const float* const* channels,
                                                    uint64_t n)
{
    bank->computed = 0;
    // LevelDetectorFeed's choice made here, saving a call per channel and piece.
    for (int c = 0; c < bank->numChannels; ++c)
    {
        LevelDetector* detector = bank->detectors[c];
        if (detector->meanSquare != 0)
            LevelDetectorRms(detector, channels[c], n);
        else
            PeakFeed(detector, channels[c], n);
    }
}

} // namespace

void LevelDetectorBankFeed(LevelDetectorBank* bank, const float* const* channels, uint64_t n)
{
    BankFeed(bank, channels, n);
    LevelDetectorBankCount(bank, n);
}

void LevelDetectorBankFeedCounted(LevelDetectorBank* bank, const float* const* channels, uint64_t n)
{
    BankFeed(bank, channels, n);
}

float LevelDetectorBankLevel(LevelDetectorBank* bank)
{
    if (bank->computed != 0)
        return bank->lastLevel;
    float level = kLevelDetectorFloorDb;
    if (bank->meanSquare != 0)
    {
        float sum = 0.0f;
        int length = 0;
        for (int c = 0; c < bank->numChannels; ++c)
        {
            int count = 0;
            sum += LevelDetectorRmsLevel(bank->detectors[c], &count);
            length += count;
        }
        if (length > 0)
        {
            const float meanSquare = sum / static_cast<float>(length);
            if (meanSquare > 0.0f)
                level = 10.0f * std::log10(meanSquare);
        }
    }
    else
    {
        float peak = 0.0f;
        for (int c = 0; c < bank->numChannels; ++c)
        {
            const float p = LevelDetectorPeakLevel(bank->detectors[c]);
            peak = p > peak ? p : peak;
        }
        // A held peak gives the level of the last computation again without the logarithm.
        if (peak == bank->lastPeak)
            level = bank->lastLevel;
        else if (peak > 0.0f)
            level = 20.0f * std::log10(peak);
        bank->lastPeak = peak;
    }
    // Also catches a NaN level, which fails the comparison.
    if (!(level > kLevelDetectorFloorDb))
        level = kLevelDetectorFloorDb;
    bank->computed = 1;
    bank->lastLevel = level;
    // Compare-exchange, so the display's take-and-reset in between is never overwritten.
    float high = bank->maxMeter.load(std::memory_order_relaxed);
    while (level > high && !bank->maxMeter.compare_exchange_weak(high, level, std::memory_order_relaxed))
    {
    }
    if (level > kLevelDetectorFloorDb)
    {
        float low = bank->minMeter.load(std::memory_order_relaxed);
        while (level < low && !bank->minMeter.compare_exchange_weak(low, level, std::memory_order_relaxed))
        {
        }
    }
    return level;
}

void LevelDetectorBankReset(LevelDetectorBank* bank)
{
    for (int c = 0; c < bank->numChannels; ++c)
        LevelDetectorClear(bank->detectors[c]);
    bank->computed = 0;
    bank->minMeter.store(0.0f, std::memory_order_relaxed);
    bank->maxMeter.store(kLevelDetectorFloorDb, std::memory_order_relaxed);
}

void LevelDetectorBankSetRms(LevelDetectorBank* bank, int on)
{
    bank->meanSquare = on != 0 ? 1 : 0;
    bank->lastPeak = std::numeric_limits<float>::quiet_NaN(); // lastLevel may be a mean-square level
    for (int c = 0; c < bank->numChannels; ++c)
        LevelDetectorSetRms(bank->detectors[c], bank->meanSquare);
    LevelDetectorBankReset(bank);
}

float LevelDetectorBankTakeMax(LevelDetectorBank* bank)
{
    return bank->maxMeter.exchange(kLevelDetectorFloorDb, std::memory_order_relaxed);
}

float LevelDetectorBankTakeMin(LevelDetectorBank* bank)
{
    return bank->minMeter.exchange(0.0f, std::memory_order_relaxed);
}

bool LevelDetectorBankTakeFresh(LevelDetectorBank* bank)
{
    return bank->fedCount.exchange(0, std::memory_order_relaxed) != 0;
}
