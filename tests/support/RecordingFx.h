// Test fixture: an InterpFx that records every hook, command and parameter
// callback as a short text ("Prepare 1", "Ramping 256", "Command A", "A=3") and
// passes audio through unchanged. Two parameters A and B (range 0..10, default 0)
// queue commands A and B; each command starts a ramp of the ramp length.
#pragma once

#include "engine/fx/FxParam.h"
#include "engine/fx/InterpFx.h"

#include <string>
#include <vector>

class RecordingFx : public InterpFx
{
public:
    explicit RecordingFx(float sampleRate = 48000.0f, int numInputs = 2, int numOutputs = 2,
                         const char* name = "RecordingFx");

    // Each hook records its name (and piece length); Reset and ClearState then do the base's work.
    void Reset() override;
    void PostProcess(const float* const* in, float* const* out, size_t n) override;
    void BlockStart() override;
    void Prepare(bool on) override;
    void ClearState() override;
    void IoChanged() override;
    void RampLengthChanged(size_t n) override;
    void ProcessRamping(const float* const* in, float* const* out, size_t n) override;
    void ProcessSteady(const float* const* in, float* const* out, size_t n) override;
    void RampEnded() override;
    void RampStarting() override;
    // Records "AlignToTimeline <position>".
    void AlignToTimeline(int64_t position) override;

    // Commands that record "Command A" (B, C) and, when commandsStartRamps, start a ramp.
    static void CommandA(InterpFx* effect);
    static void CommandB(InterpFx* effect);
    static void CommandC(InterpFx* effect);

    // Returns the recorded events and forgets them.
    std::vector<std::string> take();

    FxParam paramA; // first in the list
    FxParam paramB; // second in the list
    std::vector<std::string> events;
    bool commandsStartRamps = true;  // commands call StartRamp
    bool paramsQueueCommands = true; // parameter callbacks queue their command
    bool recordOffsets = false;      // piece events end in "@v", v = the piece's first sample of input 0

private:
    static void ParamChanged(FxParam* param, void* owner);
    void recordPiece(const char* kind, const float* const* in, size_t n);
    static void runCommand(InterpFx* effect, const char* name);
    void passThrough(const float* const* in, float* const* out, size_t n) const;
};
