/*
 * Turns each callback from the effect framework into a text appended to events, so a test can
 * compare the exact order. A parameter change is recorded and may queue a command; the command,
 * when run, is recorded and may start a ramp. Audio pieces are recorded and then copied from input
 * to output. The two flags cut this chain after the parameter or after the command.
 */
#include "tests/support/RecordingFx.h"

#include <cstdio>
#include <cstring>

RecordingFx::RecordingFx(float sampleRate, int numInputs, int numOutputs, const char* name)
    : InterpFx(sampleRate, numInputs, numOutputs, name)
{
    paramA.Init(this, "A", 0.0f, 10.0f, 0.0f, &RecordingFx::ParamChanged, false);
    paramB.Init(this, "B", 0.0f, 10.0f, 0.0f, &RecordingFx::ParamChanged, false);
}

void RecordingFx::Reset()
{
    // Recorded before the base runs, so anything the base triggers appears after this entry.
    // ClearState keeps the same order.
    events.emplace_back("Reset");
    InterpFx::Reset();
}

void RecordingFx::PostProcess(const float* const*, float* const*, size_t n)
{
    events.push_back("PostProcess " + std::to_string(n));
}

void RecordingFx::BlockStart()
{
    events.emplace_back("BlockStart");
}

void RecordingFx::Prepare(bool on)
{
    events.emplace_back(on ? "Prepare 1" : "Prepare 0");
}

void RecordingFx::ClearState()
{
    events.emplace_back("ClearState");
    InterpFx::ClearState();
}

void RecordingFx::IoChanged()
{
    events.emplace_back("IoChanged");
}

void RecordingFx::RampLengthChanged(size_t n)
{
    events.push_back("RampLengthChanged " + std::to_string(n));
}

void RecordingFx::ProcessRamping(const float* const* in, float* const* out, size_t n)
{
    recordPiece("Ramping", in, n);
    passThrough(in, out, n);
}

void RecordingFx::ProcessSteady(const float* const* in, float* const* out, size_t n)
{
    recordPiece("Steady", in, n);
    passThrough(in, out, n);
}

void RecordingFx::RampEnded()
{
    events.emplace_back("RampEnded");
}

void RecordingFx::RampStarting()
{
    events.emplace_back("RampStarting");
}

void RecordingFx::AlignToTimeline(int64_t position)
{
    events.push_back("AlignToTimeline " + std::to_string(position));
}

void RecordingFx::CommandA(InterpFx* effect)
{
    runCommand(effect, "A");
}

void RecordingFx::CommandB(InterpFx* effect)
{
    runCommand(effect, "B");
}

void RecordingFx::CommandC(InterpFx* effect)
{
    // Neither parameter queues this one; a test has to queue it itself.
    runCommand(effect, "C");
}

std::vector<std::string> RecordingFx::take()
{
    std::vector<std::string> taken;
    // The swap leaves events empty, so the next take() returns only what happened since.
    taken.swap(events);
    return taken;
}

void RecordingFx::ParamChanged(FxParam* param, void* owner)
{
    // Goes through Fx first because a void pointer carries no type: a direct cast to the derived
    // class would be right only if both shared an address.
    RecordingFx* self = static_cast<RecordingFx*>(static_cast<Fx*>(owner));
    char text[64];
    // %g drops trailing zeros, so 3.0 is recorded as "A=3" and 0.5 as "A=0.5".
    snprintf(text, sizeof text, "%s=%g", param->name, static_cast<double>(param->value));
    self->events.emplace_back(text);
    if (self->paramsQueueCommands)
        self->QueueCommand(param == &self->paramA ? &RecordingFx::CommandA : &RecordingFx::CommandB);
}

void RecordingFx::runCommand(InterpFx* effect, const char* name)
{
    // The cast is unchecked, so these commands may only be queued on a RecordingFx.
    RecordingFx* self = static_cast<RecordingFx*>(effect);
    self->events.push_back(std::string("Command ") + name);
    if (self->commandsStartRamps)
        self->StartRamp();
}

void RecordingFx::recordPiece(const char* kind, const float* const* in, size_t n)
{
    std::string text = std::string(kind) + " " + std::to_string(n);
    // Reads in[0][0] only when there is a sample and an input pointer. If input 0 holds its own
    // sample index, a 64-sample piece from 128 gives "Steady 64 @128". %g keeps six significant
    // digits, so 1234567 would show as 1.23457e+06.
    if (recordOffsets && n > 0 && InputPointerCount() > 0)
    {
        char offset[32];
        snprintf(offset, sizeof offset, " @%g", static_cast<double>(in[0][0]));
        text += offset;
    }
    events.push_back(text);
}

void RecordingFx::passThrough(const float* const* in, float* const* out, size_t n) const
{
    // Copies the smallest of the three counts: 2 inputs, 1 input pointer and 2 output pointers
    // give 1 channel. Further outputs are not written.
    const int inputs = GetNumInputs() < InputPointerCount() ? GetNumInputs() : InputPointerCount();
    const int channels = inputs < OutputPointerCount() ? inputs : OutputPointerCount();
    for (int c = 0; c < channels; ++c)
    {
        // In-place channels need no copy; memmove also copes with buffers that partly overlap.
        if (in[c] != out[c])
            memmove(out[c], in[c], n * sizeof(float));
    }
}
