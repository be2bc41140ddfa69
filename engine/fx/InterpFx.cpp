#include "engine/fx/InterpFx.h"

InterpFx::InterpFx(float sampleRate, int numInputs, int numOutputs, const char* name)
    : Fx(sampleRate, numInputs, numOutputs, name), rampLeft(0), rampLength(0), rampStep(0.0f),
      rampStartPending(false), commands{}, samplesProcessed(0)
{
    ArrayListInit(&commands, sizeof(FxCommand), kCommandCapacity, false);
}

InterpFx::~InterpFx()
{
    ArrayListFree(&commands);
}

void InterpFx::RampLengthChanged(size_t) {}

void InterpFx::RampEnded() {}

void InterpFx::RampStarting() {}

void InterpFx::QueueCommand(FxCommand c)
{
    if (c == nullptr)
        return;
    // The ring never grows (that would allocate on the audio thread) and a fixed ring would drop its
    // oldest command, so a command that finds it full is not queued: it lands at once, without its
    // ramp boundary, as one that cannot be queued for want of memory does.
    if (IsInterpActive() && commands.count < commands.capacity && ArrayListPush(&commands, &c))
        return;
    c(this);
}

void InterpFx::StartRamp()
{
    if (!IsInterpActive())
        return;
    rampLeft = rampLength;
    rampStartPending = true;
    if (rampLength > 0)
        return;
    // A ramp of length 0 completes at once instead of waiting forever for a sample.
    rampStartPending = false;
    RampStarting();
    if (rampLeft == 0)
        RampEnded();
}

void InterpFx::SetRampLength(size_t n)
{
    rampLength = n;
    rampStep = n == 0 ? 0.0f : 1.0f / static_cast<float>(n);
    RampLengthChanged(n);
}

bool InterpFx::PopCommand(FxCommand* out)
{
    return ArrayListPop(&commands, out);
}

void InterpFx::FlushRampAndCommands()
{
    const bool wasEnabled = SetInterpEnabled(false);
    RampEnded();
    rampLeft = 0;
    FxCommand c = nullptr;
    while (PopCommand(&c))
        c(this);
    SetInterpEnabled(wasEnabled);
}

void InterpFx::FinishPending()
{
    FlushRampAndCommands();
}

void InterpFx::Reset()
{
    if (rampLeft > 0 || commands.count > 0)
        FlushRampAndCommands();
    samplesProcessed = 0;
    rampStartPending = false;
    Fx::Reset();
}

void InterpFx::ProcessBlock(const float* const* in, float* const* out, size_t n)
{
    if (n == 0)
        return;
    // Nothing ramps or waits: the whole call is steady. In block mode the arrays are already the
    // private copies Process made, holding exactly the effect's channel count, so they pass on as
    // they are.
    if (rampLeft == 0 && commands.count == 0 && blockMode)
    {
        // Counted first so the steady call is the last thing done; no hook reads the count.
        samplesProcessed += n;
        ProcessSteady(in, out, n);
        return;
    }
    RunPasses(in, out, n);
}

void InterpFx::RunPasses(const float* const* in, float* const* out, size_t n)
{
    PiecePointers pointers = CopyPointers(in, out);

    while (n > 0)
    {
        if (rampLeft > 0)
        {
            if (rampStartPending)
            {
                rampStartPending = false;
                RampStarting(); // may change rampLeft
                if (rampLeft == 0)
                {
                    RampEnded();
                    continue;
                }
            }
            const size_t piece = rampLeft < n ? rampLeft : n;
            ProcessRamping(pointers.in, pointers.out, piece);
            pointers.Advance(piece);
            rampLeft -= piece;
            n -= piece;
            samplesProcessed += piece;
            if (rampLeft == 0)
                RampEnded();
            continue;
        }
        FxCommand c = nullptr;
        if (commands.count > 0 && PopCommand(&c))
        {
            c(this); // exactly one command per pass; it may start a ramp
            continue;
        }
        ProcessSteady(pointers.in, pointers.out, n);
        samplesProcessed += n;
        break;
    }
}
