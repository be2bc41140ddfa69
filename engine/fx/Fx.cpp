#include "engine/fx/Fx.h"

#include "engine/base/AllocHooks.h"
#include "engine/fx/FxParam.h"

namespace
{
int clampCount(int count, int limit)
{
    return count < 0 ? 0 : (count > limit ? limit : count);
}

// The base's own empty hooks: an effect that leaves a hook at one of these is never called there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
void (*const kPostProcessBody)(Fx*, const float* const*, float* const*, size_t) =
    reinterpret_cast<void (*)(Fx*, const float* const*, float* const*, size_t)>(&Fx::PostProcess);
void (*const kBlockStartBody)(Fx*) = reinterpret_cast<void (*)(Fx*)>(&Fx::BlockStart);
void (*const kPrepareBody)(Fx*, bool) = reinterpret_cast<void (*)(Fx*, bool)>(&Fx::Prepare);
void (*const kOnClearBody)(Fx*) = reinterpret_cast<void (*)(Fx*)>(&Fx::OnClear);
void (*const kIoChangedBody)(Fx*) = reinterpret_cast<void (*)(Fx*)>(&Fx::IoChanged);
#pragma GCC diagnostic pop
#else
void (*const kPostProcessBody)(Fx*, const float* const*, float* const*, size_t) = nullptr;
void (*const kBlockStartBody)(Fx*) = nullptr;
void (*const kPrepareBody)(Fx*, bool) = nullptr;
void (*const kOnClearBody)(Fx*) = nullptr;
void (*const kIoChangedBody)(Fx*) = nullptr;
#endif

// Each hook through its call, skipped while the effect leaves it at the base's empty version.
void RunPostProcess(Fx* fx, const float* const* in, float* const* out, size_t n)
{
    if (!FxHookIsBase(fx, &Fx::PostProcess, kPostProcessBody))
        fx->PostProcess(in, out, n);
}

void RunBlockStart(Fx* fx)
{
    if (!FxHookIsBase(fx, &Fx::BlockStart, kBlockStartBody))
        fx->BlockStart();
}

void RunPrepare(Fx* fx, bool on)
{
    if (!FxHookIsBase(fx, &Fx::Prepare, kPrepareBody))
        fx->Prepare(on);
}
} // namespace

Fx::Fx(float sampleRate, int numInputs, int numOutputs, const char* name)
    : sampleRate(sampleRate), numInputs(numInputs > maxChannels ? maxChannels : numInputs),
      numOutputs(numOutputs > maxChannels ? maxChannels : numOutputs), numSidechain(0), blockSize(0),
      blockPos(0), prepared(false), blockMode(false), maxBlockOnly(false), postProcess(false),
      interpEnabled(true)
{
    params.Init(name);
}

Fx::~Fx()
{
    params.Free();
}

void* Fx::operator new(size_t size) noexcept
{
    return MemAlloc(size);
}

void Fx::operator delete(void* pointer) noexcept
{
    MemFree(pointer);
}

void Fx::Reset()
{
    RunPrepare(this, false);
    prepared = false;
    ClearState();
}

void Fx::PostProcess(const float* const*, float* const*, size_t) {}

void Fx::BlockStart() {}

void Fx::Prepare(bool) {}

void Fx::ClearState()
{
    if (!FxHookIsBase(this, &Fx::OnClear, kOnClearBody))
        OnClear();
}

void Fx::OnClear() {}

void Fx::IoChanged() {}

bool Fx::IsIdle()
{
    return true;
}

void Fx::SpareHook() {}

void Fx::AlignToTimeline(int64_t) {}

void Fx::Process(const float* const* in, float* const* out, size_t n)
{
    ProcessCall<false>(in, out, n);
}

void Fx::ProcessPadded(const float* const* in, float* const* out, size_t n)
{
    ProcessCall<true>(in, out, n);
}

template <bool padded> void Fx::ProcessCall(const float* const* in, float* const* out, size_t n)
{
    // Nothing handed over since the last scan: no flag can be raised, so the scan is skipped.
    if (params.MayBePending())
        TakePendingValues();

    if (!prepared)
    {
        RunPrepare(this, true);
        prepared = true;
    }

    if (!blockMode)
    {
        ProcessBlock(in, out, n);
        if (postProcess)
            RunPostProcess(this, in, out, n);
        return;
    }

    if (n == 0)
        return;
    if (blockSize == 0)
        blockSize = 1;
    // A block size lowered below the current position starts a fresh block.
    if (blockPos >= blockSize)
        blockPos = 0;
    // A call that ends inside the current block is a single piece.
    if (n <= blockSize - blockPos)
    {
        if (blockPos == 0 && !maxBlockOnly)
            RunBlockStart(this);
        if (padded)
        {
            // The caller's arrays already look like the private copies.
            ProcessBlock(in, out, n);
            if (postProcess)
                RunPostProcess(this, in, out, n);
        }
        else
        {
            const PiecePointers pointers = CopyPointers(in, out);
            ProcessBlock(pointers.in, pointers.out, n);
            if (postProcess)
                RunPostProcess(this, pointers.in, pointers.out, n);
        }
        blockPos += n;
        if (blockPos >= blockSize || maxBlockOnly)
            blockPos = 0;
        return;
    }
    ProcessPieces(in, out, n);
}

void Fx::ProcessPieces(const float* const* in, float* const* out, size_t n)
{
    PiecePointers pointers = CopyPointers(in, out);
    for (;;)
    {
        if (blockPos == 0 && !maxBlockOnly)
            RunBlockStart(this);
        const size_t left = blockSize - blockPos;
        const size_t piece = left < n ? left : n;
        ProcessBlock(pointers.in, pointers.out, piece);
        if (postProcess)
            RunPostProcess(this, pointers.in, pointers.out, piece);
        blockPos += piece;
        n -= piece;
        if (blockPos >= blockSize || maxBlockOnly)
            blockPos = 0;
        if (n == 0)
            return;
        // The pointers only move on when another piece follows.
        pointers.Advance(piece);
        // The hooks may have lowered the block size below the current position.
        if (blockPos >= blockSize)
            blockPos = 0;
    }
}

// Out of line: Process and ProcessPadded keep their common path (nothing pending) short.
[[gnu::noinline]] void Fx::TakePendingValues()
{
    if (!params.scanEveryCall)
        params.TakePendingHint();
    // The count is read again for every index; IsIdle is asked again for every parameter, so a
    // callback that queues a command keeps its owner's later parameters pending.
    bool leftPending = false;
    for (int i = 0; i < params.Count(); ++i)
        if (params.Get(i)->TryApplyPending() == FxPendingTake::waiting)
            leftPending = true;
    // A value that waits for its owner is looked at again on the next call; a value handed over during
    // the scan has raised the hint itself.
    if (leftPending)
        params.KeepPending();
}

void Fx::SetNumOutputs(int count)
{
    numOutputs = clampCount(count, maxChannels);
}

void Fx::SetNumSidechain(int count)
{
    numSidechain = clampCount(count, maxChannels - clampCount(numInputs, maxChannels));
    if (!FxHookIsBase(this, &Fx::IoChanged, kIoChangedBody))
        IoChanged();
}

bool Fx::SetBlockSize(size_t n)
{
    blockSize = n == 0 ? 1 : n;
    return true;
}

void Fx::ClampBlockSize()
{
    if (blockSize == 0)
        blockSize = 1;
}

void Fx::SetPrepared(bool on)
{
    RunPrepare(this, on);
    prepared = on;
}

bool Fx::SetInterpEnabled(bool on)
{
    const bool previous = interpEnabled;
    interpEnabled = on;
    return previous;
}
