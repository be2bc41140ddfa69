// The ramping effect: Fx plus a parameter ramp and a queue of commands. Its
// ProcessBlock alternates ramped processing, one queued command per pass, and
// steady processing. Before the first processed block (and after Reset) commands
// run at once and ramps do not start, so settings land without ramps.
#pragma once

#include "engine/fx/ArrayList.h"
#include "engine/fx/Fx.h"
#include "engine/fx/FxCommand.h"

class InterpFx : public Fx
{
public:
    // Commands the queue holds; it is allocated once and never grows.
    static constexpr uint32_t kCommandCapacity = 64;

    // As Fx; the command queue starts empty with room for kCommandCapacity commands.
    InterpFx(float sampleRate, int numInputs, int numOutputs, const char* name);
    // Frees the command queue, then the Fx part.
    ~InterpFx() override;

    // Flushes a running ramp and the queued commands (RampEnded, then every command at once without
    // ramps), then resets as Fx does. Audio thread, or while no audio runs.
    void Reset() override;
    // Runs ramps, queued commands and steady processing over n samples. Audio thread.
    void ProcessBlock(const float* const* in, float* const* out, size_t n) override;
    // False while prepared and a ramp runs or a command waits. Audio thread.
    bool IsIdle() override { return !(prepared && (rampLeft > 0 || commands.count > 0)); }

    // Called by SetRampLength with the new length in samples.
    virtual void RampLengthChanged(size_t n);
    // Processes n samples while a ramp runs. Audio thread.
    virtual void ProcessRamping(const float* const* in, float* const* out, size_t n) = 0;
    // Processes n samples with fixed settings. Audio thread.
    virtual void ProcessSteady(const float* const* in, float* const* out, size_t n) = 0;
    // Called when a ramp reaches its end, and by Reset.
    virtual void RampEnded();
    // Called before the first ramped sample of a new ramp.
    virtual void RampStarting();

    // Queues c when interpolation is active; otherwise, or when the queue is full (or was never
    // allocated), runs c at once. Never allocates.
    // Audio thread, or before the effect runs.
    void QueueCommand(FxCommand c);
    // Starts a ramp of the ramp length when interpolation is active (otherwise nothing); with ramp
    // length 0 the change completes at once (RampStarting, then RampEnded). Call after setting targets.
    // Audio thread, or before the effect runs.
    void StartRamp();
    // Sets the ramp length in samples, then calls RampLengthChanged.
    void SetRampLength(size_t n);
    // The ramp length in samples.
    size_t GetRampLength() const { return rampLength; }
    // Copies the oldest queued command to out and removes it; false when none waits.
    bool PopCommand(FxCommand* out);
    // Ends a running ramp and runs every queued command at once, without the rest of Reset.
    void FinishPending();

    size_t rampLeft;         // samples left in the running ramp; 0 = none
    size_t rampLength;       // ramp length in samples
    float rampStep;          // 1 / rampLength, 0 for length 0
    bool rampStartPending;   // RampStarting is still due for the ramp started last
    ArrayList commands;      // queued FxCommands
    size_t samplesProcessed; // samples since construction or the last Reset

private:
    // ProcessBlock's passes over n > 0 samples: ramped pieces, one queued command per pass between
    // them, then the steady rest. Audio thread.
    void RunPasses(const float* const* in, float* const* out, size_t n);
    // RampEnded, no ramp, and every queued command run with interpolation off.
    void FlushRampAndCommands();
};
