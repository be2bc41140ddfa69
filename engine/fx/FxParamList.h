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
    static void Init(FxParamList* list, const char* name);
    // Appends p, doubling the pointer array when full, and raises the hint; a p that is not its owner's
    // own parameter makes the list scan every call. Returns the new index, or -1 (list unchanged,
    // logged as an error) when the larger array cannot be allocated or p is null. Message thread.
    static int Add(FxParamList* list, FxParam* p);
    // The parameter at index; null when index < 0 or index >= count.
    static FxParam* Get(const FxParamList* list, int index);
    // Number of parameters held.
    static int Count(const FxParamList* list);
    // Raises the hint after a parameter's flag was raised. Any thread.
    static void RaisePending(FxParamList* list);
    // Whether a take-over must scan the parameters now: true when the list scans every call, or when
    // the hint was raised (then the hint is cleared). Audio thread.
    static bool TakePendingHint(FxParamList* list);
    // Raises the hint again after a scan that left a value pending (its owner was busy), so the next
    // take-over looks again. Audio thread.
    static void KeepPending(FxParamList* list);
    // Frees the pointer array (the parameters belong to their embedders) and empties the list.
    static void Free(FxParamList* list);
};
