/*
 * Collects the records a derived effect registers and turns them into flat address lists when a
 * ramp starts. Registration has to come before that start, because RampStarting reads the counts
 * as they stand; a record added later is missing from the gathered lists, yet RampEnded still
 * drops it with its table. The tables hold plain pointers and do not own the records, so each
 * record must outlive the ramp it is registered for.
 */
#include "engine/fx/InterpTabFx.h"

#include "engine/base/AllocHooks.h"

namespace
{
template <typename T> T* allocArray(int count)
{
    return static_cast<T*>(MemAllocZeroed(static_cast<size_t>(count) * sizeof(T)));
}
} // namespace

InterpTabFx::InterpTabFx(float sampleRate, int numInputs, int numOutputs, const char* name, int tableCapacity)
    : InterpFx(sampleRate, numInputs, numOutputs, name), first(nullptr), second(nullptr), third(nullptr),
      firstCount(0), secondCount(0), thirdCount(0), capacity(0), gatheredFirst(nullptr),
      gatheredSecond(nullptr), gatheredThird(nullptr), gatheredFirstCount(0), gatheredSecondCount(0),
      gatheredThirdCount(0)
{
    if (tableCapacity <= 0)
        return;
    first = allocArray<InterpTabValue*>(tableCapacity);
    second = allocArray<InterpTabValue*>(tableCapacity);
    third = allocArray<InterpTabPair*>(tableCapacity);
    gatheredFirst = allocArray<InterpTabEntry>(tableCapacity);
    gatheredSecond = allocArray<InterpTabEntry>(tableCapacity);
    gatheredThird = allocArray<InterpTabEntry>(tableCapacity);
    // Capacity stays 0 unless all six arrays exist, so after a partial failure every Register call
    // is refused and no null array is written.
    if (first && second && third && gatheredFirst && gatheredSecond && gatheredThird)
        capacity = tableCapacity;
}

InterpTabFx::~InterpTabFx()
{
    MemFree(first);
    MemFree(second);
    MemFree(third);
    MemFree(gatheredFirst);
    MemFree(gatheredSecond);
    MemFree(gatheredThird);
}

bool InterpTabFx::RegisterFirst(InterpTabValue* record)
{
    if (record == nullptr || firstCount >= capacity)
        return false;
    first[firstCount++] = record;
    return true;
}

bool InterpTabFx::RegisterSecond(InterpTabValue* record)
{
    if (record == nullptr || secondCount >= capacity)
        return false;
    second[secondCount++] = record;
    return true;
}

bool InterpTabFx::RegisterThird(InterpTabPair* record)
{
    if (record == nullptr || thirdCount >= capacity)
        return false;
    third[thirdCount++] = record;
    return true;
}

void InterpTabFx::RampStarting()
{
    gatheredFirstCount = firstCount;
    gatheredSecondCount = secondCount;
    gatheredThirdCount = thirdCount;
    // Entries point into the records themselves, so a write through current changes the record,
    // and moving a record during the ramp would leave its entry dangling.
    for (int i = 0; i < gatheredFirstCount; ++i)
        gatheredFirst[i] = InterpTabEntry{&first[i]->current, nullptr, first[i]->kind};
    for (int i = 0; i < gatheredSecondCount; ++i)
        gatheredSecond[i] = InterpTabEntry{&second[i]->current, nullptr, second[i]->kind};
    for (int i = 0; i < gatheredThirdCount; ++i)
        gatheredThird[i] = InterpTabEntry{&third[i]->current, &third[i]->second, third[i]->kind};
}

void InterpTabFx::RampEnded()
{
    // Second- and third-table values stay where the ramp left them. The base's flush calls this
    // before it runs queued commands, so records those commands register go into empty tables.
    for (int i = 0; i < firstCount; ++i)
        first[i]->current = first[i]->target;
    firstCount = 0;
    secondCount = 0;
    thirdCount = 0;
}
