/*
 * Drives an OvRestC the way a host does: make a context record, build the effect from it, write
 * parameter rows, process blocks, then read results back through the dispatcher. A row reaches an
 * engine parameter only while an effect exists, so the tests check rows both with the effect in
 * place and after it has gone. Several dispatcher reads consume what they return, which is why the
 * tests read twice and expect the second answer to be empty. The context record changes hands only
 * when createEffect succeeds; after a refusal the caller still holds it. The remaining tests cover
 * latency sums, learned noise floors, and builds that run out of memory.
 */
#include "plugin/OvRestC.h"

#include "engine/effects/HumBuzz.h"
#include "engine/effects/RestFx.h"
#include "engine/effects/RestFxParams.h"
#include "engine/fx/Fx.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RestFxTestAccess.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A context for Tarvex 6 at rate with the given channel counts; the caller owns it.
OvfxContext* makeContext(OvRestC& context, float rate, int numIn = 2, int numOut = 2)
{
    // The cast is needed because productId is set through OvRestContext, while the function hands
    // back the base pointer that createEffect and contextChanged are called with.
    auto* ctx = static_cast<OvRestContext*>(context.newContext());
    ctx->sampleRate = rate;
    ctx->numIn = numIn;
    ctx->numOut = numOut;
    ctx->productId = kProductIdTarvex;
    return ctx;
}

std::string rowName(const OvRestC& context, int r)
{
    char name[kParamTextSize];
    // The name is written into a local array, and the return copies it into a std::string, so
    // callers never hold a pointer into this frame.
    context.getRow(r)->GetName(name);
    return name;
}

std::string rowText(const OvRestC& context, int r, float value)
{
    char text[kParamTextSize];
    context.getRow(r)->ValueToText(value, text);
    return text;
}

// A context with an effect built at rate.
struct BuiltContext
{
    explicit BuiltContext(float rate = 48000.0f, int channels = 2)
    {
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a
        // constructor. A failed build is therefore reported here while the test body still runs.
        // On success the context takes over the record made here.
        EXPECT_TRUE(context.createEffect(makeContext(context, rate, channels, channels)));
    }
    OvRestC context;
};

TEST(OvRestC, SupportsUpToTwoChannelsAndUpTo192kHz)
{
    // The rate limit is inclusive: 192000 Hz is accepted and 192001 Hz is refused. Input and
    // output counts are varied separately, so a third channel on either side alone must be enough
    // for a refusal.
    const struct
    {
        float rate;
        int numIn;
        int numOut;
        bool supported;
    } cases[] = {
        {192000.0f, 2, 2, true}, {192001.0f, 2, 2, false}, {384000.0f, 2, 2, false},
        {48000.0f, 3, 2, false}, {48000.0f, 2, 3, false},  {44100.0f, 1, 1, true},
    };
    for (const auto& c : cases)
    {
        OvRestC context;
        // The unique_ptr frees the record in both branches: asking isContextSupported takes no
        // ownership, a refused createEffect leaves the record with the caller, and the supported
        // cases are never built.
        std::unique_ptr<OvfxContext> ctx(makeContext(context, c.rate, c.numIn, c.numOut));
        EXPECT_EQ(context.isContextSupported(ctx.get()), c.supported)
            << c.rate << " Hz " << c.numIn << "/" << c.numOut;
        if (!c.supported)
        {
            EXPECT_FALSE(context.createEffect(ctx.get()));
            EXPECT_EQ(context.getEffect(), nullptr);
            EXPECT_EQ(context.getContext(), nullptr);
        }
    }
}

TEST(OvRestC, UnsupportedContextKeepsTheCurrentEffect)
{
    BuiltContext built;
    // The pointer is kept to show that the refused call neither rebuilt nor replaced the effect.
    // The rate check at the end shows that the current record stayed as well, and tooFast still
    // owns the refused one.
    Fx* effect = built.context.getEffect();
    std::unique_ptr<OvfxContext> tooFast(makeContext(built.context, 384000.0f));
    EXPECT_FALSE(built.context.createEffect(tooFast.get()));
    EXPECT_EQ(built.context.getEffect(), effect);
    EXPECT_EQ(built.context.getContext()->sampleRate, 48000.0f);
}

TEST(OvRestC, ContextsDifferingOnlyInProductAreEqual)
{
    BuiltContext built;
    std::unique_ptr<OvfxContext> other(makeContext(built.context, 48000.0f));
    // Both records come from makeContext with the same rate and channel counts, so the product is
    // the only difference until the sample rate is changed below.
    static_cast<OvRestContext*>(other.get())->productId = kProductIdFennet;
    EXPECT_FALSE(built.context.contextChanged(other.get()));
    other->sampleRate = 44100.0f;
    EXPECT_TRUE(built.context.contextChanged(other.get()));
}

TEST(OvRestC, HostRowsHaveTheirNamesFlagsAndRanges)
{
    BuiltContext built;
    const struct
    {
        int row;
        const char* name;
        int flags;
        float min;
        float max;
    } cases[] = {
        {147, "Tarvex enable", 0x14, 0, 1},  {148, "Tarvex mon", 0x04, 0, 1},
        {149, "Gate thresh", 0, -72, 0},     {150, "Gate ratio", 0x01, 1, 50},
        {151, "Gate att", 0x01, 0.1f, 1000}, {152, "Gate rel", 0x01, 1, 2000},
        {153, "Gate look", 0x14, 0, 3},      {154, "Gate knee", 0x04, 0, 2},
        {155, "Tarvex gain", 0, -12, 12},    {156, "Tarvex mon gain", 0, -12, 12},
    };
    for (const auto& c : cases)
    {
        const FxUIParam* row = built.context.getRow(c.row);
        EXPECT_EQ(rowName(built.context, c.row), c.name);
        EXPECT_EQ(row->GetFlags(), c.flags) << c.name;
        EXPECT_FLOAT_EQ(row->GetMin(), c.min) << c.name;
        EXPECT_FLOAT_EQ(row->GetMax(), c.max) << c.name;
        // A non-null param shows that the row is attached to a live parameter, not merely labelled
        // and given a range.
        EXPECT_NE(row->param, nullptr) << c.name;
    }
    // The gate starts off and the row mirrors it; the row's default is the on state.
    EXPECT_EQ(built.context.getRow(147)->GetValue(), 0.0f);
    EXPECT_EQ(built.context.getRow(147)->GetDefault(), 1.0f);
}

TEST(OvRestC, EveryChainParameterDrivesTheRowOfItsName)
{
    BuiltContext built;
    auto* chain = built.context.getRestFx();
    for (int index = 0; index < kRestFxNumParams; ++index)
    {
        const RestFxParamSpec& spec = RestFxParamSpecAt(index);
        const FxUIParam* row = built.context.getRow(spec.row);
        ASSERT_NE(row, nullptr) << index;
        // Pointer identity is the strict check here: two parameters with equal ranges and defaults
        // could be swapped between rows and still pass a comparison by value.
        EXPECT_EQ(row->param, chain->GetParam(index)) << "entry " << index << " row " << spec.row;
        // Rows flagged FxUIParamOwnedName are exempt from the comparison with the spec table's
        // name; their parameter pointer has already been checked above.
        if (!(row->GetFlags() & FxUIParamOwnedName))
        {
            EXPECT_EQ(rowName(built.context, spec.row), spec.rowName) << "row " << spec.row;
        }
    }
}

TEST(OvRestC, HumRowsDriveTheHumModulesOwnParameters)
{
    BuiltContext built;
    HumBuzz* hum = built.context.getRestFx()->GetHum();
    ASSERT_NE(hum, nullptr);
    const struct
    {
        int row;
        int param;
    } cases[] = {
        {5, HumBuzz::ParamHumEnable},     {6, HumBuzz::ParamHumFreq},
        {7, HumBuzz::ParamHarmonics},     {8, HumBuzz::ParamHumWidth},
        {9, HumBuzz::ParamBuzzEnable},    {10, HumBuzz::ParamBuzzFreq},
        {11, HumBuzz::ParamBuzzWidth},    {12, HumBuzz::ParamLowpassEnable},
        {13, HumBuzz::ParamLowpassFreq},  {14, HumBuzz::ParamHighpassEnable},
        {15, HumBuzz::ParamHighpassFreq}, {16, HumBuzz::ParamGain},
        {17, HumBuzz::ParamMonGain},
    };
    // Range and default are compared with the module's own parameter instead of literals, so a
    // change in HumBuzz does not break this loop as long as the row follows it. Only the two
    // defaults after the loop are pinned to numbers.
    for (const auto& c : cases)
    {
        const FxUIParam* row = built.context.getRow(c.row);
        const FxParam* param = hum->GetParam(c.param);
        EXPECT_EQ(row->param, param) << "row " << c.row;
        EXPECT_EQ(row->GetMin(), param->min) << "row " << c.row;
        EXPECT_EQ(row->GetMax(), param->max) << "row " << c.row;
        EXPECT_EQ(row->GetDefault(), param->defaultValue) << "row " << c.row;
    }
    // "BW Lo Freq" defaults to the low-pass's 8 kHz, "BW Hi Freq" to the high-pass's 40 Hz.
    EXPECT_EQ(built.context.getRow(13)->GetDefault(), 8000.0f);
    EXPECT_EQ(built.context.getRow(15)->GetDefault(), 40.0f);
    // The residual switch is the chain's, through "Dalmo mon": no row drives it.
    for (int r = 0; r < OvRestC::kNumRows; ++r)
        EXPECT_NE(built.context.getRow(r)->param, hum->GetParam(HumBuzz::ParamResidual)) << "row " << r;
}

TEST(OvRestC, RowsStayInPlaceAndLoseFreedParametersWhenTheEffectGoes)
{
    BuiltContext built;
    // The address of row 0 is compared after the delete and again after the rebuild, because a row
    // pointer taken earlier has to stay usable while the parameters behind it come and go.
    const FxUIParam* first = built.context.getRow(0);
    EXPECT_EQ(rowName(built.context, 41), "Floor L 1");
    // The left floors fill rows 41 to 71 (31 bands), the right ones start at 72, and the scale
    // rows follow from 103 = 72 + 31.
    EXPECT_EQ(rowName(built.context, 71), "Floor L 31");
    EXPECT_EQ(rowName(built.context, 103), "ThrScale 1");
    EXPECT_EQ(rowName(built.context, 146), "RelScale 11");

    built.context.deleteEffect();
    EXPECT_EQ(built.context.getRow(0), first);
    EXPECT_EQ(built.context.getEffect(), nullptr);
    EXPECT_EQ(rowName(built.context, 41), "");
    EXPECT_EQ(built.context.getRow(41)->GetFlags() & FxUIParamOwnedName, 0);
    // Each row has to drop its pointer, since the parameters belonged to the deleted effect and a
    // row still holding one would write into freed memory on the next SetValue.
    for (int r = 0; r < OvRestC::kNumRows; ++r)
        ASSERT_EQ(built.context.getRow(r)->param, nullptr) << "row " << r;
    built.context.getRow(153)->SetValue(3.0f); // nothing left to write through

    // The rebuild uses another rate on the same context: the rows must be filled again in place,
    // including the names that were blank after the delete.
    ASSERT_TRUE(built.context.createEffect(makeContext(built.context, 44100.0f)));
    EXPECT_EQ(built.context.getRow(0), first);
    EXPECT_EQ(rowName(built.context, 72), "Floor R 1");
    EXPECT_EQ(rowName(built.context, 114), "AmtScale 1");
}

TEST(OvRestC, LatencyFollowsLookaheadAndEnable)
{
    // The look column is the choice index of the row, not milliseconds: index 2 is 2 ms and index
    // 3 is 5 ms, so 3 at 48 kHz gives 0.005 * 48000 = 240 samples.
    const struct
    {
        float rate;
        float look;
        float enable;
        int latency;
    } cases[] = {
        {48000.0f, 2, 1, 96},  // 2 ms at 48 kHz
        {44100.0f, 2, 1, 88},  // 2 ms at 44.1 kHz, 88.2 truncated
        {48000.0f, 3, 1, 240}, // 5 ms at 48 kHz
        {48000.0f, 3, 0, 0},   // the gate off counts nothing
        {48000.0f, 0, 1, 0},
    };
    for (const auto& c : cases)
    {
        BuiltContext built(c.rate);
        built.context.getRow(kRowTarvexEnable)->SetValue(c.enable);
        built.context.getRow(kRowGateLook)->SetValue(c.look);
        built.context.recomputeLatency();
        EXPECT_EQ(built.context.getLatency(), c.latency)
            << c.rate << " Hz look " << c.look << " enable " << c.enable;
        // The chain's bypass delay has to be given the same figure as the reported latency. It is
        // read from pendingValue because no block is processed in this test.
        EXPECT_EQ(built.context.getRestFx()->GetBypassDelayParam()->pendingValue.load(), (float)c.latency);
    }
}

TEST(OvRestC, FormatTextsOfTheChoiceRows)
{
    // The table includes values outside the rows' choices, and the fallback differs by row. Row
    // 153 reads "Off" for 4 instead of staying at its last choice "5 ms", row 154 gives "Soft"
    // below its range and "Hard" above it, and row 35 gives "Hard" for -1 although 0 is "Soft".
    BuiltContext built;
    const struct
    {
        int row;
        float value;
        const char* text;
    } cases[] = {
        {153, 0, "Off"},   {153, 1, "1 ms"},   {153, 2, "2 ms"}, {153, 3, "5 ms"}, {153, 4, "Off"},
        {154, -1, "Soft"}, {154, 1, "Medium"}, {154, 5, "Hard"}, {35, -1, "Hard"}, {35, 0, "Soft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowText(built.context, c.row, c.value), c.text) << "row " << c.row << " value " << c.value;
}

TEST(OvRestC, DispatcherWithoutEffectTouchesNothing)
{
    OvRestC context;
    LogCapture log(3);
    for (int opcode = 121; opcode <= 134; ++opcode)
    {
        // The odd starting values make a stray write visible. One reading is passed for all the
        // opcodes whatever type each would fill, which works because none may write while there is
        // no effect.
        MeterReading reading{7.0f, 8.0f, 9};
        int count = 5;
        EXPECT_EQ(context.dispatcher(opcode, 0, 0, &reading, &count), 0);
        EXPECT_EQ(reading.first, 7.0f);
        EXPECT_EQ(reading.isNew, 9);
        EXPECT_EQ(count, 5);
    }
    EXPECT_TRUE(log.contains("Dispatcher: m_fx is NULL"));
}

TEST(OvRestC, LatencyCountsTheSectionStagesThatRun)
{
    // The first case adds up all the stages: 504 + 144 + 640 + 240 = 1528. At 44.1 kHz, 1455 less
    // the lookahead's 220 leaves 1235 for the three section stages, against 1288 at 48 kHz. The
    // last two cases differ only in the product, and the latency goes from 0 to 504 + 144 = 648.
    const struct
    {
        float rate;
        int product;
        float fennet, click, crack, grisol, look;
        int latency;
    } cases[] = {
        // Click 504, crackle 144, noise 640 at 48 kHz; the gate's 5 ms lookahead 240 (220 at 44.1 kHz).
        {48000.0f, kProductIdTarvex, 1, 1, 1, 1, 3, 1528},
        {44100.0f, kProductIdTarvex, 1, 1, 1, 1, 3, 1455},
        {48000.0f, kProductIdTarvex, 1, 1, 0, 0, 0, 504},
        {48000.0f, kProductIdTarvex, 1, 0, 1, 0, 0, 144},
        {48000.0f, kProductIdTarvex, 0, 0, 0, 1, 0, 640},
        // Without "Fennet Enable" this product counts neither click stage; the click product does.
        {48000.0f, kProductIdTarvex, 0, 1, 1, 0, 0, 0},
        {48000.0f, kProductIdFennet, 0, 1, 1, 0, 0, 648},
    };
    for (const auto& c : cases)
    {
        // The context is built by hand because BuiltContext is fixed to the Tarvex product, and
        // the product has to be set on the record before createEffect sees it.
        OvRestC context;
        auto* ctx = static_cast<OvRestContext*>(makeContext(context, c.rate));
        ctx->productId = c.product;
        ASSERT_TRUE(context.createEffect(ctx));
        context.getRow(kRowTarvexEnable)->SetValue(1.0f);
        context.getRow(kRowFennetEnable)->SetValue(c.fennet);
        context.getRow(kRowClickEnable)->SetValue(c.click);
        context.getRow(kRowCrackEnable)->SetValue(c.crack);
        context.getRow(kRowGrisolEnable)->SetValue(c.grisol);
        context.getRow(kRowGateLook)->SetValue(c.look);
        // No recomputeLatency call comes first, so the latency must already be up to date after
        // the row writes alone.
        EXPECT_EQ(context.getLatency(), c.latency) << c.rate << " Hz, product " << c.product;
        EXPECT_EQ(context.getRestFx()->GetBypassDelayParam()->pendingValue.load(), (float)c.latency);
    }
}

TEST(OvRestC, DispatcherReadsOutputPeaksAndGateEvents)
{
    BuiltContext built;
    built.context.getRow(kRowTarvexEnable)->SetValue(1.0f);
    const int n = 4800; // 100 ms of a 1 kHz tone
    std::vector<float> left = testsig::Sine(n, 1000.0, 48000.0, 0.5f);
    std::vector<float> right = testsig::Sine(n, 1000.0, 48000.0, 0.25f);
    float* channels[2] = {left.data(), right.data()};
    // Ten blocks of 480 samples, processed in place: the same pointers serve as input and output.
    // The peaks read afterwards must cover all the blocks since the last read, and the two levels
    // tell the channels apart.
    for (int done = 0; done < n; done += 480)
    {
        float* block[2] = {channels[0] + done, channels[1] + done};
        built.context.process(block, block, 480);
    }

    MeterReading levels;
    built.context.dispatcher(OpReadLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ(levels.isNew, 1);
    EXPECT_NEAR(levels.first, -6.02f, 0.05f);   // 20 log10(0.5)
    EXPECT_NEAR(levels.second, -12.04f, 0.05f); // 20 log10(0.25)
    // Reading takes the peaks: with no audio in between, the second read is not new and falls back
    // to -144 dB.
    built.context.dispatcher(OpReadLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ(levels.isNew, 0);
    EXPECT_EQ(levels.first, -144.0f);

    MeterReading gain;
    built.context.dispatcher(OpReadGateGain, 0, 0, &gain, nullptr);
    EXPECT_EQ(gain.isNew, 1);

    FxEvent events[200];
    // count goes in holding the size of events. With two events per 288 samples, 4800 samples give
    // about 32, so 200 entries leave ample room.
    int count = 200;
    EXPECT_EQ(built.context.dispatcher(OpReadGateEvents, 0, 0, events, &count), 0);
    EXPECT_GT(count, 0); // a level and a gain event every 288 samples
    EXPECT_EQ(built.context.dispatcher(OpReadGateEvents, 0, 0, events, nullptr), 0); // no count: nothing
}

// Runs the context over seconds of noise in 512-sample calls (both channels).
void runNoise(OvRestC& context, double seconds, uint32_t seed = 7)
{
    // Only whole blocks are processed and the remainder is dropped: 0.5 s is 24000 samples, of
    // which 46 blocks (23552 samples) run. The length is always worked out at 48 kHz. The right
    // channel has half the amplitude and its own seed, so a mix-up of the channels shows in the
    // results.
    const int n = (int)(seconds * 48000.0);
    std::vector<float> left = testsig::Noise(n, 0.1f, seed);
    std::vector<float> right = testsig::Noise(n, 0.05f, seed + 1);
    for (int done = 0; done + 512 <= n; done += 512)
    {
        float* block[2] = {left.data() + done, right.data() + done};
        context.process(block, block, 512);
    }
}

int takeLearnComplete(OvRestC& context)
{
    // Starts at -1 so that an opcode that writes nothing is seen as neither 0 (no completion) nor
    // 1 (completion taken).
    int complete = -1;
    EXPECT_EQ(context.dispatcher(OpTakeLearnComplete, 0, 0, &complete, nullptr), 0);
    return complete;
}

float learnedFloor(OvRestC& context, int index)
{
    // The sentinel lies far outside the range of a floor in dB, so callers can tell an index that
    // was refused, and so left the value alone, from a real reading.
    float floor = 12345.0f;
    EXPECT_EQ(context.dispatcher(OpReadLearnedFloor, index, 0, &floor, nullptr), 0);
    return floor;
}

// The noise section on with a 50 ms learn (index 0: 19 frames of 128 samples at 48 kHz), learn mode on.
void startLearn(OvRestC& context)
{
    // A 50 ms learn is 2400 samples, or 18.75 frames of 128, rounded up to 19 frames (2432
    // samples). It therefore needs five 512-sample blocks, and the 0.5 s that the tests run is
    // ample.
    context.getRow(kRowGrisolEnable)->SetValue(1.0f);
    context.getRow(37)->SetValue(0.0f);
    context.getRow(kRowNoiseLearn)->SetValue(1.0f);
}

TEST(OvRestC, CompletedLearnHandsItsFloorsOverOnce)
{
    BuiltContext built;
    OvRestC& context = built.context;
    for (int i = 0; i < kLearnedFloorCount; ++i)
        ASSERT_EQ(learnedFloor(context, i), -160.0f) << i; // nothing learned yet
    EXPECT_EQ(takeLearnComplete(context), 0);

    startLearn(context);
    runNoise(context, 0.5);
    EXPECT_EQ(takeLearnComplete(context), 1);
    EXPECT_EQ(takeLearnComplete(context), 0); // taken
    RestFx* chain = context.getRestFx();
    // Entries 0 to 30 are the left channel's bands and 31 to 61 the right's, so band 10 is found
    // at 10 and at 41. Each handed-over value must equal the floor that the chain itself reports.
    for (int b = 0; b < 31; ++b)
    {
        EXPECT_EQ(learnedFloor(context, b), chain->GetFloor(0, b)) << b;
        EXPECT_EQ(learnedFloor(context, 31 + b), chain->GetFloor(1, b)) << b;
    }
    EXPECT_GT(learnedFloor(context, 10), -160.0f);                   // noise was there to learn
    EXPECT_NE(learnedFloor(context, 10), learnedFloor(context, 41)); // the right channel is 6 dB lower
    EXPECT_EQ(learnedFloor(context, -1), 12345.0f);                  // outside 0..61: untouched
    EXPECT_EQ(learnedFloor(context, 62), 12345.0f);

    // Learn mode switched off before the completion is taken forgets it.
    context.getRow(kRowNoiseLearn)->SetValue(0.0f);
    // These four blocks let the engine take the "off" value. Without audio in between, the
    // following "on" would overwrite it while still pending, and no second learn would start.
    runNoise(context, 0.05);
    context.getRow(kRowNoiseLearn)->SetValue(1.0f);
    runNoise(context, 0.5, 99);
    // The second learn has had time to complete but has not been taken yet, so switching learn
    // mode off here must clear a flag that is already waiting.
    context.getRow(kRowNoiseLearn)->SetValue(0.0f);
    EXPECT_EQ(takeLearnComplete(context), 0);
}

TEST(OvRestC, LearnedFloorsSurviveEffectRecreationAndTheFlagDoesNot)
{
    BuiltContext built;
    OvRestC& context = built.context;
    startLearn(context);
    runNoise(context, 0.5);
    std::vector<float> floors;
    for (int i = 0; i < kLearnedFloorCount; ++i)
        floors.push_back(learnedFloor(context, i));
    // Guards the comparison at the end: if nothing had been learned, all the floors would be -160
    // dB, and a new effect with empty floors would match them too.
    ASSERT_GT(floors[10], -160.0f);

    // A prepare at a new rate: the effect goes and a new one comes; its completion is not yet taken.
    context.deleteEffect();
    ASSERT_TRUE(context.createEffect(makeContext(context, 44100.0f)));
    // The first effect's completion was never taken, and it must not be reported on behalf of the
    // new effect. The floors outlive the effect that learned them, so they have to be held outside
    // it.
    EXPECT_EQ(takeLearnComplete(context), 0);
    for (int i = 0; i < kLearnedFloorCount; ++i)
        EXPECT_EQ(learnedFloor(context, i), floors[i]) << i;
}

TEST(OvRestC, MonoLearnLeavesTheRightChannelsFloorsAtTheMinimum)
{
    BuiltContext built(48000.0f, 1);
    OvRestC& context = built.context;
    startLearn(context);
    std::vector<float> audio = testsig::Noise(24000, 0.1f, 3);
    for (int done = 0; done < 24000; done += 480)
    {
        // Only one channel pointer is passed, matching the mono record. runNoise cannot be used
        // here because it supplies two channels. The 24000 samples divide evenly into 50 blocks.
        float* block[1] = {audio.data() + done};
        context.process(block, block, 480);
    }
    EXPECT_EQ(takeLearnComplete(context), 1);
    EXPECT_GT(learnedFloor(context, 10), -160.0f);
    for (int i = 31; i < kLearnedFloorCount; ++i)
        EXPECT_EQ(learnedFloor(context, i), -160.0f) << i;
}

TEST(OvRestC, DispatcherReadsTheSectionShapesAndSpectra)
{
    BuiltContext built;
    OvRestC& context = built.context;
    // shape receives the FFT size first and the number of spectrum rows second.
    int shape[2] = {};
    context.dispatcher(OpReadNoiseState, 0, 0, shape, nullptr);
    EXPECT_EQ(shape[0], 2048); // the noise module's FFT, one row per channel
    EXPECT_EQ(shape[1], 2);
    context.dispatcher(OpReadAnalyserInfo, 0, 0, shape, nullptr);
    EXPECT_EQ(shape[0], 32768); // twice 16384 at 48 kHz, one summed row
    EXPECT_EQ(shape[1], 1);

    // A spectrum has half the FFT size plus one bins: 16385 for the analyser and 1025 for the
    // noise module. The dispatcher is given only row pointers and no length, so each buffer must
    // be at least this long.
    std::vector<float> spectrum(32768 / 2 + 1),
        noiseRows[2] = {std::vector<float>(1025), std::vector<float>(1025)};
    float* analyserRows[1] = {spectrum.data()};
    float* rows[2] = {noiseRows[0].data(), noiseRows[1].data()};
    EXPECT_EQ(context.dispatcher(OpReadAnalyserSpectrum, 0, 0, analyserRows, nullptr), 0); // nothing yet

    // The tap after the hum section, the hum and noise sections on: both analysers see the audio.
    EXPECT_EQ(context.dispatcher(OpSetAnalyserFlags, 1, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(RestFxTestAccess::tapOn(*context.getRestFx()));
    EXPECT_FALSE(RestFxTestAccess::tapBeforeHum(*context.getRestFx()));
    context.getRow(3)->SetValue(1.0f);
    context.getRow(kRowGrisolEnable)->SetValue(1.0f);
    runNoise(context, 0.5);
    EXPECT_EQ(context.dispatcher(OpReadAnalyserSpectrum, 0, 0, analyserRows, nullptr), 1);
    EXPECT_EQ(context.dispatcher(OpReadAnalyserSpectrum, 0, 0, analyserRows, nullptr), 0); // read already
    EXPECT_GT(*std::max_element(spectrum.begin(), spectrum.end()), 0.0f);
    EXPECT_EQ(context.dispatcher(OpReadNoiseSpectrum1, 0, 0, rows, nullptr), 1);
    // The second noise spectrum is still new after the first has been read, so taking one must not
    // mark the other as read.
    EXPECT_EQ(context.dispatcher(OpReadNoiseSpectrum2, 0, 0, rows, nullptr), 1);
    EXPECT_EQ(context.dispatcher(OpReadNoiseSpectrum1, 0, 0, nullptr, nullptr), 0); // no rows: nothing
}

TEST(OvRestC, ZeroLengthBlockIsPassedOnUntimed)
{
    BuiltContext built;
    float sample[2] = {0.1f, 0.1f};
    float* channels[2] = {&sample[0], &sample[1]};
    built.context.process(channels, channels, 0);
    EXPECT_EQ(RunningStatsCount(&built.context.getSizeStats()), 0);
    EXPECT_EQ(RunningStatsCount(&built.context.getTimeStats()), 0);
    EXPECT_EQ(built.context.getNumOverruns(), 0);
    // A single sample is enough to be counted, which shows that it is the zero length alone that
    // kept the previous call out of the statistics.
    built.context.process(channels, channels, 1);
    EXPECT_EQ(RunningStatsCount(&built.context.getSizeStats()), 1);
}

TEST(OvRestC, WithoutEffectAudioPassesUnchanged)
{
    OvRestC context;
    std::vector<float> audio = testsig::Sine(256, 440.0, 48000.0, 0.3f);
    const std::vector<float> original = audio;
    // Input and output are the same buffer, so an unchanged result means that the context wrote
    // nothing to it, neither silence nor a gain.
    float* channels[1] = {audio.data()};
    context.process(channels, channels, audio.size());
    EXPECT_EQ(audio, original);
}

TEST(OvRestC, ChainShortOfMemoryIsRefusedAndAudioPassesThrough)
{
    // Fail the allocations of createEffect from the first on, then from the second on, and so on up to
    // the first build that succeeds: every shorter build is refused with nothing installed (the caller
    // keeps its context record), the audio passes untouched, and nothing leaks (the sanitizer build
    // checks the freeing).
    std::vector<float> left = testsig::Sine(512, 440.0, 48000.0, 0.3f);
    std::vector<float> right = testsig::Sine(512, 220.0, 48000.0, 0.3f);
    const std::vector<float> originalLeft = left, originalRight = right;
    float* channels[2] = {left.data(), right.data()};
    AllocCounter counter;
    for (int allowed = 0; allowed < 2000; ++allowed)
    {
        // Context and record are made anew each round and before the failure is armed, so that
        // only allocations inside createEffect can fail.
        OvRestC context;
        std::unique_ptr<OvfxContext> ctx(makeContext(context, 48000.0f));
        counter.failAfter(allowed);
        const bool built = context.createEffect(ctx.get());
        // Failing is switched off straight after the call, because the checks below, and gtest
        // itself when it reports, may allocate.
        counter.failAfter(-1);
        if (built)
        {
            // Must come before the return: otherwise the unique_ptr would delete the record that
            // the context now owns.
            ctx.release(); // the context owns it now
            EXPECT_GT(allowed, 10) << "the chain takes dozens of allocations";
            EXPECT_NE(context.getRestFx(), nullptr);
            return;
        }
        EXPECT_EQ(context.getEffect(), nullptr) << allowed;
        EXPECT_EQ(context.getContext(), nullptr) << allowed;
        // A build that failed halfway may already have attached rows to parameters that were then
        // freed, so a write through a row is tried before any audio runs.
        context.getRow(kRowGateThresh)->SetValue(-10.0f); // no row reaches a freed parameter
        context.process(channels, channels, left.size());
        ASSERT_EQ(left, originalLeft) << allowed;
        ASSERT_EQ(right, originalRight) << allowed;
        MeterReading reading;
        EXPECT_EQ(context.dispatcher(OpReadLevels, 0, 0, &reading, nullptr), 0);
        // The same context builds once memory is back.
        EXPECT_TRUE(context.createEffect(ctx.release())) << allowed;
    }
    // Reached only when none of the 2000 allocation limits was enough for a build; without it the
    // test would end with the successful build never checked.
    ADD_FAILURE() << "the chain never built";
}

} // namespace
