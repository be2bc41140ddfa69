// The effect context: the seam between the JUCE processor and the procedural engine.
// It owns the engine effect, the processing context the effect was built for, and the
// parameter rows through which the plug-in side reads and sets every parameter of the
// effect. It runs each audio block through the effect under flush-to-zero and times it
// against the block's real-time duration. The rows are allocated once and never move:
// host parameters and controls keep pointers into them while effects come and go.
#pragma once

#include "engine/base/RunningStats.h"
#include "engine/fx/FxUIParam.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class Fx;

// What an effect is built for.
struct OvfxContext
{
    virtual ~OvfxContext() = default;
    // Whether other describes the same rate and channel counts (product identities are not compared).
    virtual bool equals(const OvfxContext& other) const;

    float sampleRate = 48000.0f; // Hz
    int numIn = 2;               // input channels
    int numSc = 0;               // sidechain channels
    int numOut = 2;              // output channels
};

// The restoration context adds the product's numeric identity (58 for this product; 57, the
// suite's click-removal product, changes which switches count towards the latency).
struct OvRestContext : OvfxContext
{
    int productId = 0;
};

// What the meter operations of the dispatcher fill.
struct MeterReading
{
    float first = 0.0f;  // dB
    float second = 0.0f; // dB
    int isNew = 0;       // 1 when the values are new since the last read
};

// The display queries of OvRestC::dispatcher.
enum DispatcherOpcode
{
    OpReadLevels = 121,      // output peaks (MeterReading)
    OpReadGateLevel = 122,   // the gate detector's lowest and highest level (MeterReading)
    OpReadGateGain = 123,    // the gate's lowest and highest gain in dB (MeterReading)
    OpReadClickEvents = 124, // events of one chain queue (FxEvent records)
    OpReadGateEvents = 125,  // events of the gate queue (FxEvent records)
    // The section and learn read-outs, which the suite's other products use.
    OpReadNoiseState = 126,       // the noise module's spectra shape {FFT size, rows} (int[2])
    OpReadNoiseSpectrum1 = 127,   // its input spectrum (float* rows[]); result 1 when fresh
    OpReadNoiseSpectrum2 = 128,   // its output or learning spectrum; result 1 when fresh
    OpReadNoiseSpectrum3 = 129,   // its noise profile; result 1 when fresh
    OpReadAnalyserInfo = 130,     // the display analyser's shape {FFT size, rows} (int[2])
    OpReadAnalyserSpectrum = 131, // its spectrum (float* rows[]); result 1 when fresh
    OpSetAnalyserFlags = 132,     // index: feed on; value: tap before the hum section
    OpTakeLearnComplete = 133,    // *(int*)data := 1 once after a completed learn, else 0
    OpReadLearnedFloor = 134,     // *(float*)data := learned floor entry index (0..61)
};

class OvfxC
{
public:
    // No context and no effect; allocates numRows rows, the effect's whole parameter table (none
    // for a negative count). Message thread.
    explicit OvfxC(int numRows);
    // Logs the block statistics, deletes the effect, the rows and a remaining context.
    virtual ~OvfxC();
    OvfxC(const OvfxC&) = delete;
    OvfxC& operator=(const OvfxC&) = delete;

    // A new context with the defaults; the caller owns it.
    virtual OvfxContext* newContext();
    // Whether ctx differs from the current effect's context (true without one).
    virtual bool contextChanged(const OvfxContext* ctx) const;
    // At most 2 inputs and 2 outputs at no more than 192000 Hz (and a positive rate); false for null.
    virtual bool isContextSupported(const OvfxContext* ctx) const;
    // Builds the effect for ctx and takes ctx over; false, with nothing changed and ctx still the
    // caller's, when ctx is not supported. Does not delete an existing effect.
    virtual bool createEffect(OvfxContext* ctx) = 0;
    // Deletes the effect and its context, frees the rows' owned names and unbinds every row from the
    // deleted effect's parameters (so no later set can write through them). Safe while the audio
    // thread processes: the effect is taken away first, and deleted once a block that still uses it
    // has ended (this waits for that block; never call it from inside process).
    virtual void deleteEffect();
    // What processAt is told of a block whose host transport is stopped or reports no position.
    static constexpr int64_t kNoTimelinePosition = INT64_MIN;

    // Runs one host block in place through the effect under flush-to-zero, timed against its
    // real-time duration; without an effect the audio passes unchanged. A zero-length block is passed
    // on untimed. As processAt with no timeline position. Audio thread: no allocation, no lock, no wait.
    virtual void process(const float* const* in, float* const* out, size_t numSamples);
    // As process, for a block whose first sample lies at timelinePosition (samples) of a playing host
    // transport, or kNoTimelinePosition. When the position does not continue the previous block's
    // (the transport started, jumped or looped) or the effect is new or was reset since, the effect
    // aligns its timing to the timeline before the block (Fx::AlignToTimeline), so a render from a
    // position does not depend on what the host ran before it. Audio thread: no allocation, no lock.
    void processAt(const float* const* in, float* const* out, size_t numSamples, int64_t timelinePosition);
    // Logs "Reset()" and resets the effect (if any).
    virtual void reset();
    // The number of rows.
    virtual int getNumParams() const;
    // -1 here; completes the interface.
    virtual int queryValue();
    // Display queries; 0 and nothing done here.
    virtual int dispatcher(int opcode, int index, int value, void* data, int* count);
    // The effect's latency in samples; 0 here. Any thread.
    virtual int getLatency() const;
    // True here; completes the interface.
    virtual bool queryFlag();
    // Sets the sidechain count of the context and the effect (when they exist).
    virtual void setNumSidechain(int n);

    // The current effect's context (null without an effect).
    OvfxContext* getContext() const { return m_context.get(); }
    // The current effect (null without one). Any thread.
    Fx* getEffect() const { return m_fx.load(std::memory_order_acquire); }
    // The effect that process is running a block through (it may already be swapped out by
    // deleteEffect, which waits for the block); null outside process. Audio thread, inside process.
    Fx* getProcessingEffect() const { return m_processingFx.load(std::memory_order_relaxed); }
    // Row i, or null outside 0..getNumParams() - 1.
    FxUIParam* getRow(int i) const;
    // Channels the current effect reads and writes (the larger of its input and output counts);
    // 0 without an effect. Any thread.
    int getEffectChannels() const { return m_effectChannels.load(std::memory_order_acquire); }
    // Blocks that took longer than their real-time duration.
    int getNumOverruns() const { return m_numOverruns.load(std::memory_order_relaxed); }
    // Processing time of each timed block, in seconds (audio thread writes; read it when idle).
    const RunningStats& getTimeStats() const { return m_timeStats; }
    // Samples of each timed block (audio thread writes; read it when idle).
    const RunningStats& getSizeStats() const { return m_sizeStats; }

protected:
    // Makes fx (built for ctx) the current effect and ctx its context; both become owned.
    void installEffect(Fx* fx, OvfxContext* ctx);
    // Logs "Reset()" and resets fx (when not null).
    void resetEffect(Fx* fx);

    std::unique_ptr<OvfxContext> m_context;
    std::atomic<Fx*> m_fx{nullptr}; // owned
    const int m_numRows;
    std::unique_ptr<FxUIParam[]> m_rows;
    RunningStats m_timeStats;
    RunningStats m_sizeStats;
    std::atomic<int> m_numOverruns{0};
    std::atomic<float> m_sampleRate{48000.0f}; // of the current effect, for the block budget
    std::atomic<int> m_effectChannels{0};
    std::atomic<bool> m_inProcess{false}; // the audio thread is inside process
    // Raised by every installation and reset of an effect, whose timing then starts afresh.
    std::atomic<uint32_t> m_effectGeneration{0};
    // The audio thread's own record of the timeline: where the block after the last one on a playing
    // transport starts, and the effect generation that block ran with.
    bool m_followingTimeline = false;
    int64_t m_nextTimelinePosition = 0;
    uint32_t m_timelineGeneration = 0;
    std::atomic<Fx*> m_processingFx{nullptr}; // the effect of the block in process (audio thread)
};
