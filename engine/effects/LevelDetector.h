#pragma once

#include <atomic>
#include <cstdint>

// Level detection of the dynamics core: the largest half-wave peak (or the
// mean square) over the last four control periods, linked over channels.

constexpr int kLevelDetectorSlots = 5;
constexpr int kLevelDetectorMaxChannels = 8;
constexpr int kLevelDetectorWindowPeriods = 4;
constexpr int kLevelDetectorLongestRunPeriods = 33;
constexpr float kLevelDetectorFloorDb = -144.0f;

struct LevelDetectorSlot
{
    float value;    // largest half-wave peak, or summed squares, gathered in the slot
    int32_t length; // samples of the half-waves gathered in the slot
};

struct LevelDetector
{
    int32_t slotCount; // 5
    LevelDetectorSlot slots[kLevelDetectorSlots];
    int32_t current;     // slot that gathers finished half-waves
    int32_t window;      // 4 control periods, samples
    int32_t period;      // control period, samples
    int32_t longestRun;  // 33 control periods, samples
    float runValue;      // running half-wave: its peak (as far as not yet gathered into the
                         // current slot, which it will join), or its sum of squares
    int32_t runLength;   // running half-wave length, samples
    int32_t runPositive; // polarity of the running half-wave (kept across calls, so a call
                         // boundary never changes how a stream is cut into half-waves)
    int32_t meanSquare;  // non-zero: mean-square mode
};

struct LevelDetectorBank
{
    LevelDetector* detectors[kLevelDetectorMaxChannels];
    int32_t numChannels;
    int32_t meanSquare;
    std::atomic<float> maxMeter;    // dB, reset -144; read and reset by the display
    std::atomic<float> minMeter;    // dB, reset 0: lowest level above -144 and below 0
    float lastLevel;                // dB, cached until the next feed
    int32_t computed;               // non-zero: lastLevel is up to date
    float lastPeak;                 // linear peak lastLevel was computed from in peak mode; NaN: none
    std::atomic<uint64_t> fedCount; // samples fed since the last meter read
};

// Initialises a detector for a control period in samples (below 1 taken as 1), cleared, peak mode.
void LevelDetectorInit(LevelDetector* detector, int period);
// Allocates and initialises a detector; null when memory is short.
LevelDetector* LevelDetectorCreate(int period);
// Frees a detector made by LevelDetectorCreate; null is ignored.
void LevelDetectorDestroy(LevelDetector* detector);
// Releases a detector's contents (its slots live inside the record: nothing to free).
void LevelDetectorFree(LevelDetector* detector);

// Zeroes every slot and the running half-wave's value, polarity positive; slot index and run length carry on.
void LevelDetectorClear(LevelDetector* detector);
// Clears as LevelDetectorClear and selects mean-square (on != 0) or peak mode.
void LevelDetectorSetRms(LevelDetector* detector, int on);

// Feeds n samples in peak mode (audio thread).
void LevelDetectorPeak(LevelDetector* detector, const float* x, uint64_t n);
// Feeds n samples in mean-square mode (audio thread).
void LevelDetectorRms(LevelDetector* detector, const float* x, uint64_t n);
// Feeds n samples in the detector's mode (audio thread).
void LevelDetectorFeed(LevelDetector* detector, const float* x, uint64_t n);
// Window peak, linear, including the running half-wave (audio thread).
float LevelDetectorPeakLevel(const LevelDetector* detector);
// Window sum of squares including the running half-wave; *count := their summed length (may be null).
float LevelDetectorRmsLevel(const LevelDetector* detector, int* count);

// Initialises a bank in caller memory: numChannels clamped to 1..8, period in samples; false when memory is
// short.
bool LevelDetectorBankInit(LevelDetectorBank* bank, int numChannels, int period);
// Allocates and initialises a bank; null when memory is short.
LevelDetectorBank* LevelDetectorBankCreate(int numChannels, int period);
// Frees the detectors and the bank made by LevelDetectorBankCreate; null is ignored.
void LevelDetectorBankFree(LevelDetectorBank* bank);
// Frees the detectors only (for a bank in caller memory); null is ignored.
void LevelDetectorBankFreeDetectors(LevelDetectorBank* bank);

// Feeds n samples of every channel (channel pointers, one per bank channel) (audio thread).
void LevelDetectorBankFeed(LevelDetectorBank* bank, const float* const* channels, uint64_t n);
// Counts n samples as fed for the meters' freshness (LevelDetectorBankTakeFresh) (audio thread).
inline void LevelDetectorBankCount(LevelDetectorBank* bank, uint64_t n)
{
    bank->fedCount.fetch_add(n, std::memory_order_relaxed);
}
// LevelDetectorBankFeed for samples already counted with LevelDetectorBankCount (audio thread).
void LevelDetectorBankFeedCounted(LevelDetectorBank* bank, const float* const* channels, uint64_t n);
// Linked level in dB, floored at -144, computed at most once per feed (audio thread).
float LevelDetectorBankLevel(LevelDetectorBank* bank);
// Clears every detector, the cached level and the meters (audio thread).
void LevelDetectorBankReset(LevelDetectorBank* bank);
// Selects mean-square (on != 0) or peak mode on every detector and resets the bank.
void LevelDetectorBankSetRms(LevelDetectorBank* bank, int on);
// Returns the maximum-level meter (dB) and resets it to -144 (any thread).
float LevelDetectorBankTakeMax(LevelDetectorBank* bank);
// Returns the minimum-level meter (dB) and resets it to 0 (any thread).
float LevelDetectorBankTakeMin(LevelDetectorBank* bank);
// Whether samples were fed since the last call; clears the count (any thread).
bool LevelDetectorBankTakeFresh(LevelDetectorBank* bank);
