// The list of an effect's parameters, in the order of their initialisation, which is
// the order in which pending values are taken over. Built during construction and not
// changed afterwards.
#pragma once

struct FxParam;

struct FxParamList
{
    const char* name; // the effect's name ("" when none)
    int capacity;     // slots of items
    int count;        // parameters held
    FxParam** items;  // pointer array allocated zeroed with MemAllocZeroed

    // Name ("" for null), capacity 16, count 0, 16 zeroed pointers (capacity 0 when that allocation fails).
    static void Init(FxParamList* list, const char* name);
    // Appends p, doubling the pointer array when full; returns the new index, or -1 (list unchanged,
    // logged as an error) when the larger array cannot be allocated or p is null.
    static int Add(FxParamList* list, FxParam* p);
    // The parameter at index; null when index < 0 or index >= count.
    static FxParam* Get(const FxParamList* list, int index);
    // Number of parameters held.
    static int Count(const FxParamList* list);
    // Frees the pointer array (the parameters belong to their embedders) and empties the list.
    static void Free(FxParamList* list);
};
