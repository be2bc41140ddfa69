#include "engine/fx/InterpFx.h"

namespace
{
// The base's own empty hooks: an effect that leaves a hook at one of these is never called there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
void (*const kRampLengthChangedBody)(InterpFx*, size_t) =
    reinterpret_cast<void (*)(InterpFx*, size_t)>(&InterpFx::RampLengthChanged);
void (*const kRampEndedBody)(InterpFx*) = reinterpret_cast<void (*)(InterpFx*)>(&InterpFx::RampEnded);
void (*const kRampStartingBody)(InterpFx*) = reinterpret_cast<void (*)(InterpFx*)>(&InterpFx::RampStarting);
#pragma GCC diagnostic pop
#else
void (*const kRampLengthChangedBody)(InterpFx*, size_t) = nullptr;
void (*const kRampEndedBody)(InterpFx*) = nullptr;
void (*const kRampStartingBody)(InterpFx*) = nullptr;
#endif

// Each hook through its call, skipped while the effect leaves it at the base's empty version.
void RunRampEnded(InterpFx* fx)
{
    if (!FxHookIsBase(fx, &InterpFx::RampEnded, kRampEndedBody))
        fx->RampEnded();
}

void RunRampStarting(InterpFx* fx)
{
    if (!FxHookIsBase(fx, &InterpFx::RampStarting, kRampStartingBody))
        fx->RampStarting();
}
} // namespace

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
    RunRampStarting(this);
    if (rampLeft == 0)
        RunRampEnded(this);
}

void InterpFx::SetRampLength(size_t n)
{
    rampLength = n;
    rampStep = n == 0 ? 0.0f : 1.0f / static_cast<float>(n);
    if (!FxHookIsBase(this, &InterpFx::RampLengthChanged, kRampLengthChangedBody))
        RampLengthChanged(n);
}

bool InterpFx::PopCommand(FxCommand* out)
{
    return ArrayListPop(&commands, out);
}

void InterpFx::FlushRampAndCommands()
{
    const bool wasEnabled = SetInterpEnabled(false);
    RunRampEnded(this);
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
                RunRampStarting(this); // may change rampLeft
                if (rampLeft == 0)
                {
                    RunRampEnded(this);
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
                RunRampEnded(this);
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
