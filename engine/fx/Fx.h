// The abstract effect: sample rate, channel counts, block settings and the effect's
// parameter list, with the one public entry Fx::Process that takes over pending
// parameter values, prepares the effect on its first call and cuts each call into
// pieces at block boundaries. Constructed and destroyed on the message thread;
// everything else runs on the audio thread.
#pragma once

#include "engine/fx/FxParamList.h"

#include <cstddef>
#include <cstdint>

// Whether self's virtual hook is still `body`, the base class's own (empty) version, read from the
// object's virtual table without calling it, so the framework can skip the call. It takes GCC's
// conversion of a bound member function to its address; with other compilers it says false and the
// hook is called.
template <class C, class... Args>
inline bool FxHookIsBase(C* self, void (C::*hook)(Args...), void (*body)(C*, Args...))
{
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    return reinterpret_cast<void (*)(C*, Args...)>(self->*hook) == body;
#pragma GCC diagnostic pop
#else
    (void)self;
    (void)hook;
    (void)body;
    return false;
#endif
}

class Fx
{
public:
    // The most main plus sidechain inputs, and the most outputs, an effect has.
    static constexpr int maxChannels = 4;

    // sampleRate in Hz; channel counts above 4 become 4; name "" for null (not copied: keep it alive).
    Fx(float sampleRate, int numInputs, int numOutputs, const char* name);
    // Frees the parameter pointer array (the parameters belong to the derived effect).
    virtual ~Fx();
    Fx(const Fx&) = delete;
    Fx& operator=(const Fx&) = delete;

    // Effects are allocated through the engine's allocation hooks; a failed allocation makes the
    // new-expression yield null (no exception), so the owner can pass audio through.
    static void* operator new(size_t size) noexcept;
    // Frees an effect's memory through the engine's allocation hooks.
    static void operator delete(void* pointer) noexcept;

    // Prepare(false), back to not prepared, then ClearState.
    virtual void Reset();
    // Processes n samples from in (main inputs, then sidechain) to out; in place allowed. Audio thread.
    virtual void ProcessBlock(const float* const* in, float* const* out, size_t n) = 0;
    // Called after each ProcessBlock when postProcess is set. Audio thread.
    virtual void PostProcess(const float* const* in, float* const* out, size_t n);
    // Called at the start of every block in block mode (unless maxBlockOnly). Audio thread.
    virtual void BlockStart();
    // Called with true before the first block after construction or reset, with false by Reset.
    virtual void Prepare(bool on);
    // Zeroes the effect's DSP state; the base calls OnClear.
    virtual void ClearState();
    // Empty hook called by the base ClearState.
    virtual void OnClear();
    // Called after the sidechain count changed.
    virtual void IoChanged();
    // Whether pending parameter values may be taken over now; the base is always idle.
    virtual bool IsIdle();
    // Spare slot; nothing calls it.
    virtual void SpareHook();
    // The host's timeline jumped (its transport started, moved or looped): the next call's first
    // sample lies at position, in samples from the timeline's 0 (negative before it). An effect with
    // a timing grid of its own moves the grid onto the timeline, keeping its audio state; the base
    // does nothing. Audio thread, between calls.
    virtual void AlignToTimeline(int64_t position);

    // The entry every owner calls: takes pending parameters over, prepares on the first call, then runs
    // ProcessBlock directly or in block pieces. The caller's pointer arrays are never modified. Audio thread.
    void Process(const float* const* in, float* const* out, size_t n);
    // As Process, for a caller whose in and out arrays each hold 4 slots: the effect's count of input
    // (main plus sidechain) and output pointers, then nulls, as Process's private copies would; a call
    // inside one block then runs on them without copying. Audio thread.
    void ProcessPadded(const float* const* in, float* const* out, size_t n);

    // Sample rate in Hz.
    float GetSampleRate() const { return sampleRate; }
    // Main input count.
    int GetNumInputs() const { return numInputs; }
    // Output count.
    int GetNumOutputs() const { return numOutputs; }
    // Sidechain input count.
    int GetNumSidechain() const { return numSidechain; }
    // Whether the first block after construction or reset has been prepared.
    bool IsPrepared() const { return prepared; }
    // The effect's name ("" when none).
    const char* GetName() const { return params.name; }

    // Sets the output count, limited to 0..4 so no block piece can address more outputs than exist.
    void SetNumOutputs(int count);
    // Sets the sidechain count, limited so inputs plus sidechain stay within 4, then calls IoChanged.
    void SetNumSidechain(int count);
    // blockSize := n (0 becomes 1); returns true.
    bool SetBlockSize(size_t n);
    // Raises a blockSize of 0 to 1.
    void ClampBlockSize();
    // Calls Prepare(on), then stores prepared.
    void SetPrepared(bool on);
    // Whether changes are queued and ramped now: prepared and interpolation enabled.
    bool IsInterpActive() const { return prepared && interpEnabled; }
    // Stores the interpolation flag and returns the previous one.
    bool SetInterpEnabled(bool on);

    FxParamList params; // the effect's name and its parameters in initialisation order
    float sampleRate;   // Hz
    int numInputs;      // main inputs, at most 4
    int numOutputs;     // outputs, at most 4
    int numSidechain;   // sidechain inputs; numInputs + numSidechain at most 4
    size_t blockSize;   // piece length in block mode (at least 1 when used)
    size_t blockPos;    // samples done in the current block (block mode)
    bool prepared;      // set by the first Process after construction or reset
    bool blockMode;     // Process cuts calls into pieces of blockSize
    bool maxBlockOnly;  // block mode without block phase: pieces only bounded by blockSize
    bool postProcess;   // Process calls PostProcess after each piece
    bool interpEnabled; // with prepared, the condition under which commands queue and ramps start

protected:
    // Private copies of a call's channel pointers that walk through it piece by piece, so the
    // caller's arrays are never modified.
    struct PiecePointers
    {
        const float* in[maxChannels];
        float* out[maxChannels];
        int inCount;
        int outCount;

        // Advances every pointer by n samples.
        void Advance(size_t n)
        {
            for (int c = 0; c < inCount; ++c)
                in[c] += n;
            for (int c = 0; c < outCount; ++c)
                out[c] += n;
        }
    };

    // Process and ProcessPadded: padded says the arrays already hold the private copies' layout.
    template <bool padded> void ProcessCall(const float* const* in, float* const* out, size_t n);
    // Block mode over a call that crosses the end of the current block: the pieces up to each block
    // boundary, walking private copies of the pointers; blockSize is at least 1 and blockPos below it.
    // Audio thread.
    void ProcessPieces(const float* const* in, float* const* out, size_t n);
    // Clears the list's hint and takes the pending parameter values over in list order; Process calls
    // it when the hint says something may be pending. Audio thread.
    void TakePendingValues();
    // Number of input pointers a piece carries (main plus sidechain, within 0..4).
    int InputPointerCount() const { return LimitChannels(numInputs + numSidechain); }
    // Number of output pointers a piece carries (within 0..4).
    int OutputPointerCount() const { return LimitChannels(numOutputs); }
    // Copies the effect's count of input and output pointers from in and out; the slots beyond the
    // counts are null. Inline, as it runs on every call.
    PiecePointers CopyPointers(const float* const* in, float* const* out) const
    {
        PiecePointers pointers = {};
        pointers.inCount = InputPointerCount();
        pointers.outCount = OutputPointerCount();
        // Falling through from the count down copies each pointer with one move; a loop bounded by
        // the count becomes a library copy per array.
        static_assert(maxChannels == 4, "one case per channel slot");
        switch (pointers.inCount)
        {
        case 4:
            pointers.in[3] = in[3];
            [[fallthrough]];
        case 3:
            pointers.in[2] = in[2];
            [[fallthrough]];
        case 2:
            pointers.in[1] = in[1];
            [[fallthrough]];
        case 1:
            pointers.in[0] = in[0];
            [[fallthrough]];
        default:
            break;
        }
        switch (pointers.outCount)
        {
        case 4:
            pointers.out[3] = out[3];
            [[fallthrough]];
        case 3:
            pointers.out[2] = out[2];
            [[fallthrough]];
        case 2:
            pointers.out[1] = out[1];
            [[fallthrough]];
        case 1:
            pointers.out[0] = out[0];
            [[fallthrough]];
        default:
            break;
        }
        return pointers;
    }
    // count limited to 0..4.
    static int LimitChannels(int count)
    {
        return count < 0 ? 0 : (count > maxChannels ? maxChannels : count);
    }
};
