// The restoration context: builds the restoration chain, binds the suite's 157 parameter
// rows to the chain's parameters, keeps the chain's latency and answers the editor's
// display queries through a dispatcher of numbered operations.
#pragma once

#include "engine/effects/RestFxRows.h"
#include "plugin/OvfxC.h"

#include <atomic>

class RestFx;

// Row numbers the shell names.
enum OvRestRow
{
    kRowEnable = 0,
    kRowHumFirst = 5, // rows 5..17 drive the hum module's own parameters
    kRowHumLast = 17,
    kRowFennetEnable = 18,
    kRowClickEnable = 20,
    kRowCrackEnable = 23,
    kRowGrisolEnable = 29,
    kRowNoiseLearn = 36,
    kRowFirstHost = 147, // host parameter k drives row 147 + k
    kRowTarvexEnable = 147,
    kRowTarvexMon = 148,
    kRowGateThresh = 149,
    kRowGateRatio = 150,
    kRowGateAtt = 151,
    kRowGateRel = 152,
    kRowGateLook = 153,
    kRowGateKnee = 154,
    kRowTarvexGain = 155,
    kRowTarvexMonGain = 156,
};

// Floors the context keeps from a completed noise learn: bands 0..30 of the left channel, then of
// the right.
constexpr int kLearnedFloorCount = 62;

// Product identities the context knows.
constexpr int kProductIdTarvex = 58;
constexpr int kProductIdFennet = 57;

class OvRestC : public OvfxC
{
public:
    // The suite's number of parameter rows (157), as the row table lists them.
    static constexpr int kNumRows = kRestFxNumRows;

    // No effect yet, latency 0; allocates the kNumRows rows.
    OvRestC();
    ~OvRestC() override;

    // A new OvRestContext with the defaults and product 0; the caller owns it.
    OvfxContext* newContext() override;
    // Builds a RestFx for ctx's rate and input count, fills the rows from it and resets it; false,
    // with nothing changed, when ctx is not supported or the chain cannot be built (memory short):
    // the caller then still owns ctx. The first effect gives every row its defaults; a later one
    // keeps the values and defaults of the host rows (147..156), hands those values to the new chain
    // and computes the latency, and gives the other rows the new chain's defaults. Message thread,
    // or under the processor's lock.
    bool createEffect(OvfxContext* ctx) override;
    // 0; completes the interface.
    int queryValue() override;
    // The display queries 121 to 134 (see DispatcherOpcode); without an effect, or with a null data
    // or count pointer where one is needed, nothing is touched and 0 returned. Message thread.
    int dispatcher(int opcode, int index, int value, void* data, int* count) override;
    // The chain's latency in samples as last computed. Any thread.
    int getLatency() const override;
    // False; completes the interface.
    bool queryFlag() override;

    // Recomputes the latency from the rows (enables, lookahead, product) and hands it to the chain's
    // bypass delay; without an effect the last latency stays.
    void recomputeLatency();
    // Row callback of the latency rows: recomputeLatency on the context, the value ignored.
    static void latencyParamCallback(FxUIParam* row, void* context, float value);
    // The chain (null without an effect).
    RestFx* getRestFx() const;

    // The learn-complete callback installed on the chain's noise module (user = the context): copies
    // the 62 floors of the chain whose block is running (also while deleteEffect swaps it out), then
    // marks the learn complete (release); without a chain nothing changes. Audio thread.
    static void learnCompleted(void* user);
    // Row callback of "Noise learn": learn mode off forgets a completion not yet taken.
    static void onNoiseLearnChanged(FxUIParam* row, void* context, float value);

private:
    // Computes the latency of chain, built for ctx (null: no product), from the rows, stores it and
    // hands it to the chain's bypass delay.
    void computeLatency(RestFx* chain, const OvRestContext* ctx);

    bool m_rowsFilled = false; // an effect has filled the rows once: later ones keep the host rows
    std::atomic<int> m_latency{0};
    // Floors in dB of the last completed learn; kept across effect re-creation. Written by the audio
    // thread before m_learnComplete is raised, read by the message thread after taking it.
    std::atomic<float> m_learnedFloors[kLearnedFloorCount];
    std::atomic<bool> m_learnComplete{false};
};
