// The list of an effect's parameters, in the order of their initialisation, which is
// the order in which pending values are taken over. Built during construction and not
// changed afterwards. Beside it a hint that some parameter may have a pending value, so
// a call with nothing handed over skips the scan.
#pragma once

#include <atomic>

struct FxParam;

struct FxParamList
{
    const char* name; // the effect's name ("" when none)
    int capacity;     // slots of items
    int count;        // parameters held
    FxParam** items;  // pointer array allocated zeroed with MemAllocZeroed
    // 1 when some parameter may have a pending value: raised by the parameters' hand-offs after
    // their own flag, taken by the scan before it looks at the flags.
    std::atomic<int> pendingHint{0};
    // The list holds a parameter that raises no hint here (one without an owner, or another
    // effect's), so every take-over scans all parameters.
    bool scanEveryCall = false;

    // Name ("" for null), capacity 16, count 0, 16 zeroed pointers (capacity 0 when that allocation fails),
    // hint lowered.
    void Init(const char* newName);
    // Appends p, doubling the pointer array when full, and raises the hint; a p that is not its owner's
    // own parameter makes the list scan every call. Returns the new index, or -1 (list unchanged,
    // logged as an error) when the larger array cannot be allocated or p is null. Message thread.
    int Add(FxParam* p);
    // The parameter at index; null when index < 0 or index >= count.
    FxParam* Get(int index) const;
    // Number of parameters held.
    int Count() const;
    // Raises the hint after a parameter's flag was raised. Any thread.
    void RaisePending();
    // Whether some parameter may have a pending value: the list scans every call, or the hint is
    // raised. A plain read, inline, so a call with nothing handed over costs a load and no locked
    // operation; a raise it misses stays in the hint for a later call. Audio thread.
    bool MayBePending() const { return scanEveryCall || pendingHint.load(std::memory_order_relaxed) != 0; }
    // Clears the hint before a scan (a flag raised after this raises it again after the flag). Audio
    // thread.
    void TakePendingHint();
    // Raises the hint again after a scan that left a value pending (its owner was busy), so the next
    // take-over looks again. Audio thread.
    void KeepPending();
    // Frees the pointer array (the parameters belong to their embedders) and empties the list.
    void Free();
};
