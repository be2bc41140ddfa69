// A ramping effect whose derived class registers ramped values in three tables of
// records. When a ramp starts, the addresses of the registered values are gathered
// into flat arrays for the ramping loop; when it ends, first-table values land on
// their targets and the tables empty. Abstract: ProcessRamping and ProcessSteady
// stay with the derived class.
#pragma once

#include "engine/fx/InterpFx.h"

// A ramped value of the first or second table.
struct InterpTabValue
{
    float target;
    float current;
    int kind;
};

// A ramped value of the third table, with a second value ramped beside it.
struct InterpTabPair
{
    float target;
    float current;
    int kind;
    float second;
};

// One gathered entry: where the value lives and what kind it is (second is null outside the third table).
struct InterpTabEntry
{
    float* current;
    float* second;
    int kind;
};

class InterpTabFx : public InterpFx
{
public:
    // As InterpFx, with room for tableCapacity records in each table (0 when allocation fails).
    InterpTabFx(float sampleRate, int numInputs, int numOutputs, const char* name, int tableCapacity);
    // Frees the three tables and the three gathered arrays, then the InterpFx part.
    ~InterpTabFx() override;

    // Registers a record of the first table (set to its target when the ramp ends); false when full.
    bool RegisterFirst(InterpTabValue* record);
    // Registers a record of the second table; false when full.
    bool RegisterSecond(InterpTabValue* record);
    // Registers a record of the third table; false when full.
    bool RegisterThird(InterpTabPair* record);

    // Snapshots the three counts and gathers the registered values' addresses and kinds.
    void RampStarting() override;
    // Sets each first-table record's current value to its target and empties all three tables.
    void RampEnded() override;

    InterpTabValue** first;  // first table: records that land on their targets when a ramp ends
    InterpTabValue** second; // second table
    InterpTabPair** third;   // third table: records with a second value
    int firstCount, secondCount, thirdCount; // records registered in each table
    int capacity;                            // slots of each table and gathered array
    InterpTabEntry* gatheredFirst;           // values of the first table gathered at the ramp's start
    InterpTabEntry* gatheredSecond;
    InterpTabEntry* gatheredThird;
    int gatheredFirstCount, gatheredSecondCount, gatheredThirdCount; // counts at the ramp's start
};
