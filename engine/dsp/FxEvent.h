#pragma once

// A time-stamped display event, as the engine posts it for the editor.

enum FxEventType : int
{
    FxEventLevel = 1,        // dB; -160 for silence
    FxEventClick = 2,        // 10 log10 of the peak variance
    FxEventCrackle = 3,      // 20 log10 of the detector power
    FxEventCrackleOnset = 4, // marker, value 0
    FxEventGateGain = 5,     // dB; 0 when bypassed
    FxEventClear = 6,        // the reader empties what it has collected
};

struct FxEvent
{
    double time; // seconds: the queue set's sample clock / its sample rate when posted (a double keeps
                 // the 6 ms between events apart after months of running; a float would not after hours)
    int type;    // FxEventType
    float value; // depends on the type
};
