/*
 * Drives EqObjInterp through its functions and reads its fields to check how filter changes are
 * smoothed. A change made with a last argument of true starts a ramp that later process calls
 * consume: small changes move the coefficients, large ones mix two filters. A change arriving
 * mid-ramp is held, then taken up at the start of a later block or by EqObjInterpApplyHeld, while
 * one made with false takes effect at once. Tests that start from Running pick block lengths
 * against kRamp, so changing that constant means rechecking their sample counts.
 */
#include "engine/dsp/EqObjInterp.h"
#include "tests/engine/dsp/BiquadTestUtil.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kRamp = 64;

struct EqDeleter
{
    void operator()(EqObjInterp* eq) const { EqObjInterpDestroy(eq); }
};
using EqPtr = std::unique_ptr<EqObjInterp, EqDeleter>;

EqParams Params(float freq, float width = 1.0f, float gainDb = 6.0f)
{
    return EqParams{48000.0f, freq, width, gainDb, 1.0f};
}

// A mono or stereo object already running `params` with ramps of kRamp samples.
EqPtr Running(int type, const EqParams& params, int channels = 1)
{
    EqPtr eq(EqObjInterpCreate(type, channels));
    // A new object has no ramp length, and false asks for an immediate change, so the object is
    // settled on params before kRamp is set. Changes made by the test afterwards are the ones that
    // ramp.
    EqObjInterpSetFilter(eq.get(), params, type, false);
    EqObjInterpSetInterpCount(eq.get(), kRamp);
    return eq;
}

// Wraps single buffers in the channel arrays the object expects, so it fits only objects made with
// one channel. The result is true while a ramp is still unfinished at the end of the block.
bool Process(EqObjInterp* eq, const float* in, float* out, int n)
{
    const float* i[1] = {in};
    float* o[1] = {out};
    return EqObjInterpProcess(eq, i, o, n);
}

} // namespace

TEST(EqObjInterp, ChoosesInterpolationOrCrossfadeAtTheThresholds)
{
    struct Case
    {
        const char* what;
        EqParams to;
        int type;
        bool crossfade;
    };
    // Each limit is tested on both sides, starting from 100 Hz, width 1 and 6 dB. The limit itself
    // still interpolates: a ratio of 2 up or down, a width step of 0.5 and a gain step of 12 dB (6
    // to 18). A type change cross-fades even with equal parameters.
    const Case cases[] = {
        {"100 -> 200 Hz", Params(200), EqTypePeak, false},
        {"100 -> 201 Hz", Params(201), EqTypePeak, true},
        {"100 -> 50 Hz", Params(50), EqTypePeak, false},
        {"100 -> 49 Hz", Params(49), EqTypePeak, true},
        {"width +0.5", Params(100, 1.5f), EqTypePeak, false},
        {"width +0.51", Params(100, 1.51f), EqTypePeak, true},
        {"gain +12 dB", Params(100, 1.0f, 18.0f), EqTypePeak, false},
        {"gain +12.5 dB", Params(100, 1.0f, 18.5f), EqTypePeak, true},
        {"to 0 Hz", Params(0), EqTypePeak, false}, // a zero frequency alone is never large
        {"type change", Params(100), EqTypeNotch, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EqPtr eq = Running(EqTypePeak, Params(100));
        EqObjInterpSetFilter(eq.get(), c.to, c.type, true);
        EXPECT_EQ((eq->flags & kEqRampIsCrossfade) != 0, c.crossfade);
        // No block has been processed yet, so the full ramp is still waiting. The getters below
        // already report the target rather than the filter in use.
        EXPECT_EQ(eq->samplesLeft, static_cast<uint64_t>(kRamp));
        EXPECT_EQ(EqObjInterpGetType(eq.get()), c.type);
        EXPECT_EQ(EqObjInterpGetParams(eq.get()).freq, c.to.freq);
    }
}

TEST(EqObjInterp, ZeroInterpCountMakesEveryChangeImmediate)
{
    EqPtr eq(EqObjInterpCreate(EqTypePeak, 2));
    ASSERT_NE(eq, nullptr);
    ExpectCoefsEq(eq->curCoefs, BiquadCoefs{0, 0, 0, 0, 0}); // silent until the first change
    // Passing true asks for a ramp, but with a ramp length of zero the change is complete on
    // return, without any process call.
    EqObjInterpSetParams(eq.get(), Params(1000), true);
    EqObjInterpSetType(eq.get(), EqTypeLoShelf, true);
    EXPECT_EQ(eq->samplesLeft, 0u);
    EXPECT_EQ(eq->curType, EqTypeLoShelf);
    ExpectCoefsEq(eq->curCoefs, EqDesignBiquad(EqTypeLoShelf, Params(1000)));
}

TEST(EqObjInterp, InterpolationLandsExactlyOnTheTargetDesign)
{
    EqPtr eq = Running(EqTypePeak, Params(100));
    EqObjInterpSetParams(eq.get(), Params(150), true);
    std::vector<float> x = testsig::Noise(100, 1.0f, 4), y(100);
    EXPECT_TRUE(Process(eq.get(), x.data(), y.data(), 40)); // ends mid-ramp
    EXPECT_FALSE(EqObjInterpIsIdle(eq.get()));
    // 24 of the 64 ramp samples remain, so this block runs them and then 16 samples with the final
    // filter.
    EXPECT_FALSE(Process(eq.get(), x.data() + 40, y.data() + 40, 40)); // the ramp ends in this block
    EXPECT_TRUE(EqObjInterpIsIdle(eq.get()));
    // The comparison is exact, so rounding gathered over the coefficient steps must not remain
    // once the ramp has ended.
    ExpectCoefsEq(eq->curCoefs, EqDesignBiquad(EqTypePeak, Params(150)));
    EXPECT_EQ(eq->curParams.freq, 150.0f);
}

TEST(EqObjInterp, CrossfadeMixesOldAndNewFilters)
{
    const EqParams p = Params(1000);
    EqPtr eq = Running(EqTypePeak, p);
    const std::vector<float> x = testsig::Noise(200, 1.0f, 5);
    std::vector<float> y(200);
    Process(eq.get(), x.data(), y.data(), 100);
    // Copied before the type change, because the object goes on advancing its own state while the
    // reference needs the same starting point.
    BiquadState oldState = eq->states[0];

    EqObjInterpSetType(eq.get(), EqTypeHipass, true);
    Process(eq.get(), x.data() + 100, y.data() + 100, 100);

    // Reference: the old filter continues, the new one starts from zero state,
    // mixed with g = k / kRamp (1/64 steps are exact) for the ramp's samples.
    const BiquadCoefs oldC = EqDesignBiquad(EqTypePeak, p), newC = EqDesignBiquad(EqTypeHipass, p);
    BiquadState newState = {0, 0};
    for (int k = 0; k < 100; ++k)
    {
        float yo, yn;
        BiquadProcess(&x[100 + k], &yo, 1, &oldC, &oldState);
        BiquadProcess(&x[100 + k], &yn, 1, &newC, &newState);
        // The weight starts at 0, so sample 0 is purely the old filter; k = 32 mixes both halves
        // equally, and from k = 64 on only the new filter is heard.
        const float g = k / static_cast<float>(kRamp);
        const float expected = k < kRamp ? (1.0f - g) * yo + g * yn : yn;
        ASSERT_EQ(y[100 + k], expected) << k;
    }
    EXPECT_EQ(eq->curType, EqTypeHipass);
}

TEST(EqObjInterp, ResultDoesNotDependOnBlockCutsOrInPlace)
{
    struct Change
    {
        const char* what;
        EqParams to;
        int type;
    };
    // The first change stays within every limit (ratio 1.8, width +0.2, gain -3 dB) and so
    // interpolates; the second changes the type and so cross-fades.
    const Change changes[] = {
        {"interpolation", Params(180, 1.2f, 3.0f), EqTypePeak},
        {"crossfade", Params(900), EqTypeBandpass},
    };
    const int n = 1000;
    const std::vector<float> src[2] = {testsig::Noise(n, 1.0f, 11), testsig::Noise(n, 1.0f, 12)};
    for (const Change& c : changes)
    {
        SCOPED_TRACE(c.what);
        auto run = [&](const std::vector<int>& pieces, bool inPlace)
        {
            EqPtr eq = Running(EqTypePeak, Params(100), 2);
            // Replaces kRamp with a longer ramp so that the cuts matter: 333 falls inside it, 500
            // exactly on its end, and 666 after it.
            EqObjInterpSetInterpCount(eq.get(), 500);
            EqObjInterpSetFilter(eq.get(), c.to, c.type, true);
            // Fresh copies for each run, since in-place processing overwrites its input and would
            // otherwise change what the next run reads.
            std::vector<float> buf[2] = {src[0], src[1]};
            std::vector<float> out[2] = {std::vector<float>(n), std::vector<float>(n)};
            int at = 0;
            for (int piece : pieces)
            {
                const float* in[2] = {buf[0].data() + at, buf[1].data() + at};
                float* o[2] = {(inPlace ? buf[0] : out[0]).data() + at,
                               (inPlace ? buf[1] : out[1]).data() + at};
                EqObjInterpProcess(eq.get(), in, o, piece);
                at += piece;
            }
            return inPlace ? std::vector<std::vector<float>>{buf[0], buf[1]}
                           : std::vector<std::vector<float>>{out[0], out[1]};
        };
        const auto whole = run({n}, false);
        // Float vectors are compared exactly, so even a last-bit difference caused by a block cut
        // fails the test.
        EXPECT_EQ(run({333, 333, 334}, false), whole);
        EXPECT_EQ(run({500, 500}, false), whole);
        EXPECT_EQ(run({333, 333, 334}, true), whole);
    }
}

TEST(EqObjInterp, BypassOffDuringCrossfadeWaitsThenInterpolatesBack)
{
    EqPtr eq = Running(EqTypePeak, Params(1000));
    const BiquadCoefs designed = eq->curCoefs;
    std::vector<float> x = testsig::Noise(400, 1.0f, 6), y(400);

    EqObjInterpSetBypass(eq.get(), true, true);
    EXPECT_NE(eq->flags & kEqRampIsCrossfade, 0); // bypass always cross-fades
    Process(eq.get(), x.data(), y.data(), 10);
    EqObjInterpSetBypass(eq.get(), false, true); // mid-way: held
    // Switching bypass back now would need a third filter in the running mix, so the request is
    // only recorded until the cross-fade is over.
    EXPECT_EQ(eq->pendingBypassFlag, 1);
    // The remaining 54 samples finish the ramp exactly at the block's end. The result is false
    // although the held change has yet to be applied, so false does not mean that nothing is
    // waiting.
    EXPECT_FALSE(Process(eq.get(), x.data() + 10, y.data() + 10, kRamp - 10)); // the cross-fade ends
    EXPECT_TRUE(EqObjInterpIsBypassed(eq.get()));
    ExpectCoefsEq(eq->curCoefs, BiquadPassThrough);

    // The held off is applied at the start of the next block: a coefficient ramp back.
    EXPECT_TRUE(Process(eq.get(), x.data() + kRamp, y.data() + kRamp, 1));
    EXPECT_FALSE(EqObjInterpIsBypassed(eq.get()));
    EXPECT_EQ(eq->flags & kEqRampIsCrossfade, 0);
    // One of the 64 ramp samples has been used, so this block covers the other 63 and one more.
    Process(eq.get(), x.data() + kRamp + 1, y.data() + kRamp + 1, kRamp);
    // Leaving bypass restores the design that was in use before it, without the parameters being
    // set again.
    ExpectCoefsEq(eq->curCoefs, designed);
}

TEST(EqObjInterp, ChangesHeldMidRampKeepTheLatestOfEachKind)
{
    EqPtr eq = Running(EqTypePeak, Params(100));
    std::vector<float> x = testsig::Noise(400, 1.0f, 7), y(400);
    EqObjInterpSetParams(eq.get(), Params(120), true);
    Process(eq.get(), x.data(), y.data(), 10);
    EqObjInterpSetParams(eq.get(), Params(130), true);
    EqObjInterpSetParams(eq.get(), Params(140), true); // replaces 130
    EqObjInterpSetType(eq.get(), EqTypeNotch, true);
    // Held changes are not visible here: the getter reports the target of the running ramp,
    // neither 130 nor 140.
    EXPECT_EQ(EqObjInterpGetParams(eq.get()).freq, 120.0f);
    Process(eq.get(), x.data() + 10, y.data() + 10, kRamp - 10);
    // Two ramp lengths leave room for the held type and parameters to finish, whether they share a
    // ramp or follow one another.
    Process(eq.get(), x.data() + kRamp, y.data() + kRamp, 2 * kRamp);
    EXPECT_EQ(eq->curParams.freq, 140.0f);
    EXPECT_EQ(eq->curType, EqTypeNotch);
    EXPECT_EQ(eq->pendingParamsFlag, 0);
    EXPECT_EQ(eq->pendingTypeFlag, 0);
}

TEST(EqObjInterp, NewChangeSupersedesOneStillHeldAfterTheRamp)
{
    EqPtr eq = Running(EqTypePeak, Params(100));
    std::vector<float> x = testsig::Noise(400, 1.0f, 8), y(400);
    EqObjInterpSetParams(eq.get(), Params(120), true);
    Process(eq.get(), x.data(), y.data(), 10);
    EqObjInterpSetParams(eq.get(), Params(130), true);           // held
    // Held changes are looked at when a block starts, not when a ramp ends, so one ending exactly
    // on the block boundary leaves 130 waiting.
    Process(eq.get(), x.data() + 10, y.data() + 10, kRamp - 10); // the ramp ends; 130 still held
    // No ramp is running at this point, yet a change is still held. The new request has to discard
    // it, or 130 would be applied later and undo 150.
    EqObjInterpSetParams(eq.get(), Params(150), true);           // newer than the held one
    Process(eq.get(), x.data() + kRamp, y.data() + kRamp, 2 * kRamp);
    EXPECT_EQ(eq->curParams.freq, 150.0f);
}

TEST(EqObjInterp, SteadyOnlyWithNoRampRunningOrWaitingAndNothingHeld)
{
    EqPtr eq = Running(EqTypePeak, Params(100));
    std::vector<float> x = testsig::Noise(400, 1.0f, 9), y(400);
    // Steady demands more than samplesLeft being 0: the check further down finds no samples left
    // and still expects false, because a change is held.
    EXPECT_TRUE(EqObjInterpIsSteady(eq.get()));
    EqObjInterpSetParams(eq.get(), Params(120), true);
    EXPECT_FALSE(EqObjInterpIsSteady(eq.get())); // the ramp waits for the next block
    Process(eq.get(), x.data(), y.data(), 10);
    EqObjInterpSetParams(eq.get(), Params(130), true); // held
    EqObjInterpApplyHeld(eq.get());                    // mid-ramp: still held
    EXPECT_EQ(eq->pendingParamsFlag, 1);
    Process(eq.get(), x.data() + 10, y.data() + 10, kRamp - 10);
    EXPECT_EQ(eq->samplesLeft, 0u);
    EXPECT_FALSE(EqObjInterpIsSteady(eq.get())); // the ramp ended with 130 held
    // With no ramp running this starts the held change without waiting for a block. The flag
    // clears and the getter shows 130, but the object is not steady until the new ramp has been
    // processed.
    EqObjInterpApplyHeld(eq.get());
    EXPECT_EQ(eq->pendingParamsFlag, 0);
    EXPECT_EQ(EqObjInterpGetParams(eq.get()).freq, 130.0f);
    EXPECT_FALSE(EqObjInterpIsSteady(eq.get()));
    // One ramp length is enough, since the ramp was already set up by EqObjInterpApplyHeld before
    // this block.
    Process(eq.get(), x.data() + kRamp, y.data() + kRamp, kRamp);
    EXPECT_TRUE(EqObjInterpIsSteady(eq.get()));
}

TEST(EqObjInterp, ImmediateChangeMidRampEndsTheRampFirst)
{
    struct Case
    {
        const char* what;
        EqParams ramp;
        int rampType;
    };
    // The two ways of ramping are both interrupted after 20 of 64 samples.
    const Case cases[] = {
        {"interpolation", Params(150), EqTypePeak},
        {"crossfade", Params(150), EqTypeNotch},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EqPtr eq = Running(EqTypePeak, Params(100));
        std::vector<float> x = testsig::Noise(200, 1.0f, 9), y(200);
        EqObjInterpSetFilter(eq.get(), c.ramp, c.rampType, true);
        Process(eq.get(), x.data(), y.data(), 20);
        EqObjInterpSetParams(eq.get(), Params(170), false);
        EXPECT_EQ(eq->samplesLeft, 0u);
        // The expected design uses rampType, not the starting type: the interrupted ramp is
        // completed first, so its type survives and only the parameters are replaced by 170 Hz.
        ExpectCoefsEq(eq->curCoefs, EqDesignBiquad(c.rampType, Params(170)));
        EXPECT_FALSE(Process(eq.get(), x.data() + 20, y.data() + 20, 100));
        // A coarse limit rather than a reference signal: it catches output that blows up after the
        // jump. A NaN fails as well, because it never compares as less than 10.
        for (int i = 20; i < 120; ++i)
            ASSERT_LT(std::fabs(y[i]), 10.0f) << i;
    }
}

TEST(EqObjInterp, FinishAndResetApplyEverythingAtOnce)
{
    EqPtr eq = Running(EqTypePeak, Params(100));
    std::vector<float> x = testsig::Noise(100, 1.0f, 10), y(100);
    EqObjInterpSetParams(eq.get(), Params(1000), true); // a cross-fade (ratio 10)
    Process(eq.get(), x.data(), y.data(), 5);
    // Both this and the bypass arrive with 59 samples of the cross-fade left, so they are held,
    // and three changes are open when the reset comes.
    EqObjInterpSetType(eq.get(), EqTypeLoShelf, true);
    EqObjInterpSetBypass(eq.get(), true, true);
    EqObjInterpReset(eq.get());
    EXPECT_EQ(eq->samplesLeft, 0u);
    EXPECT_EQ(eq->pendingTypeFlag + eq->pendingBypassFlag + eq->pendingParamsFlag, 0);
    // Bypass replaces only the coefficients. The type and parameters still record the filter that
    // would return when bypass is switched off.
    EXPECT_EQ(eq->curType, EqTypeLoShelf);
    EXPECT_EQ(eq->curParams.freq, 1000.0f);
    EXPECT_TRUE(EqObjInterpIsBypassed(eq.get()));
    ExpectCoefsEq(eq->curCoefs, BiquadPassThrough);
    EXPECT_EQ(eq->states[0].w1, 0.0);
    EXPECT_EQ(eq->newStates[0].w2, 0.0);
}

TEST(EqObjInterp, ProcessingAllocatesNothing)
{
    EqPtr eq = Running(EqTypePeak, Params(100), 2);
    std::vector<float> a = testsig::Noise(256, 1.0f, 1), b = testsig::Noise(256, 1.0f, 2);
    float* ch[2] = {a.data(), b.data()};
    // Constructed after the object and the buffers so that their own allocations stay out of the
    // count; the setters and both blocks are inside it.
    AllocCounter counter;
    // 100 to 300 Hz is a ratio of 3, so this cross-fades, as the type change below does. Each
    // 256-sample block is long enough to finish its 64-sample ramp, in place on both channels.
    EqObjInterpSetParams(eq.get(), Params(300), true);
    EqObjInterpProcess(eq.get(), ch, ch, 256);
    EqObjInterpSetType(eq.get(), EqTypeHiShelf, true);
    EqObjInterpProcess(eq.get(), ch, ch, 256);
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(EqObjInterp, UnexpectedMidRampChangeIsLoggedAtDebugLevel)
{
    LogCapture log(4);
    EqPtr eq = Running(EqTypePeak, Params(100));
    std::vector<float> x(10, 0.0f), y(10);
    EqObjInterpSetFilter(eq.get(), Params(120), EqTypePeak, true);
    Process(eq.get(), x.data(), y.data(), 10);
    // The change is made while the first ramp is under way, which is what triggers the message;
    // the number in it is the count of ramp samples left.
    EqObjInterpSetFilter(eq.get(), Params(130), EqTypePeak, true);
    EXPECT_TRUE(log.contains("unexpected interpCount 54")); // 64 - 10 samples left
}

TEST(EqObjInterp, CreateFailsCleanlyWhenAllocationFails)
{
    AllocCounter counter;
    // The first two requests succeed and the third fails, so creation stops with two blocks
    // already held that must be given back.
    counter.failAfter(2); // the object and one state array
    EXPECT_EQ(EqObjInterpCreate(EqTypePeak, 2), nullptr);
    // The failed request is counted too: 3 allocations less 1 must equal 2 frees.
    EXPECT_EQ(counter.allocations() - 1, counter.frees()); // the failed one was never held
}
