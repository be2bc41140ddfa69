#include "engine/fx/Fx.h"

#include "engine/fx/FxParam.h"
#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A direct Fx that records its hooks and, for every piece, its length and where its first
// input and output pointers point, counted in samples from the caller's buffers.
class PieceFx : public Fx
{
public:
    PieceFx(int numInputs = 1, int numOutputs = 1) : Fx(48000.0f, numInputs, numOutputs, "PieceFx") {}

    void ProcessBlock(const float* const* in, float* const* out, size_t n) override
    {
        pieces.push_back(n);
        if (inBase != nullptr)
            inOffsets.push_back(in[0] - inBase);
        if (outBase != nullptr)
            outOffsets.push_back(out[0] - outBase);
        events.push_back("Block " + std::to_string(n));
    }
    void PostProcess(const float* const*, float* const*, size_t n) override
    {
        events.push_back("Post " + std::to_string(n));
    }
    void BlockStart() override { events.emplace_back("BlockStart"); }
    void Prepare(bool on) override { events.emplace_back(on ? "Prepare 1" : "Prepare 0"); }
    void OnClear() override { events.emplace_back("OnClear"); }
    void IoChanged() override { events.emplace_back("IoChanged"); }

    std::vector<size_t> pieces;
    std::vector<long> inOffsets, outOffsets;
    std::vector<std::string> events;
    const float* inBase = nullptr;
    const float* outBase = nullptr;
};

std::vector<std::string> take(PieceFx& fx)
{
    std::vector<std::string> taken;
    taken.swap(fx.events);
    return taken;
}
} // namespace

TEST(Fx, ConstructorLimitsChannelsAndStartsUnprepared)
{
    PieceFx fx(6, 9);
    EXPECT_EQ(fx.GetNumInputs(), 4);
    EXPECT_EQ(fx.GetNumOutputs(), 4);
    EXPECT_EQ(fx.GetNumSidechain(), 0);
    EXPECT_EQ(fx.GetSampleRate(), 48000.0f);
    EXPECT_STREQ(fx.GetName(), "PieceFx");
    EXPECT_FALSE(fx.IsPrepared());
    EXPECT_FALSE(fx.IsInterpActive()); // interpolation on, but not prepared
    EXPECT_TRUE(fx.interpEnabled);
    EXPECT_FALSE(fx.blockMode);
    EXPECT_EQ(fx.blockSize, 0u);
}

TEST(Fx, BlockModeCarriesTheBlockPhaseAcrossCalls)
{
    PieceFx fx;
    fx.blockMode = true;
    fx.SetBlockSize(256);
    std::vector<float> in(600), out(600);
    fx.inBase = in.data();
    fx.outBase = out.data();
    const float* inPtr = in.data();
    float* outPtr = out.data();
    fx.Process(&inPtr, &outPtr, 300);
    // 300 = one whole block of 256, then the first 44 of the next block, which starts afresh.
    EXPECT_EQ(take(fx),
              (std::vector<std::string>{"Prepare 1", "BlockStart", "Block 256", "BlockStart", "Block 44"}));
    EXPECT_EQ(fx.blockPos, 44u);

    const float* inPtr2 = in.data() + 300;
    float* outPtr2 = out.data() + 300;
    fx.Process(&inPtr2, &outPtr2, 300);
    // 212 complete the block started in the first call (44 + 212 = 256), then a new block of 88.
    EXPECT_EQ(take(fx), (std::vector<std::string>{"Block 212", "BlockStart", "Block 88"}));
    EXPECT_EQ(fx.blockPos, 88u);
    // The pieces walk through the caller's buffers without gaps; the caller's arrays stay put.
    EXPECT_EQ(fx.inOffsets, (std::vector<long>{0, 256, 300, 512}));
    EXPECT_EQ(fx.outOffsets, fx.inOffsets);
    EXPECT_EQ(inPtr, in.data());
    EXPECT_EQ(outPtr2, out.data() + 300);
}

TEST(Fx, MaxBlockOnlyBoundsPiecesWithoutPhase)
{
    PieceFx fx;
    fx.blockMode = true;
    fx.maxBlockOnly = true;
    fx.SetBlockSize(1024);
    std::vector<float> buffer(2500);
    const float* in = buffer.data();
    float* out = buffer.data();
    fx.Process(&in, &out, 2500);
    fx.Process(&in, &out, 100);
    // 2500 = 1024 + 1024 + 452; the next call starts a fresh series.
    EXPECT_EQ(fx.pieces, (std::vector<size_t>{1024, 1024, 452, 100}));
    EXPECT_EQ(fx.blockPos, 0u);
    for (const std::string& e : fx.events)
        EXPECT_NE(e, "BlockStart");
}

TEST(Fx, EmptyCallPreparesButProcessesNothingInBlockMode)
{
    PieceFx blockFx;
    blockFx.blockMode = true;
    blockFx.SetBlockSize(256);
    FxParam param;
    param.Init(&blockFx, "p", 0.0f, 1.0f, 0.0f, nullptr, false);
    param.SetPending(0.5f);
    blockFx.Process(nullptr, nullptr, 0); // no channel pointers are read for 0 samples in block mode
    EXPECT_EQ(param.value, 0.5f);
    EXPECT_EQ(take(blockFx), (std::vector<std::string>{"Prepare 1"}));
    EXPECT_TRUE(blockFx.IsPrepared());

    PieceFx directFx(0, 0);
    directFx.Process(nullptr, nullptr, 0);
    EXPECT_EQ(take(directFx), (std::vector<std::string>{"Prepare 1", "Block 0"}));
}

TEST(Fx, PostProcessFollowsEachPieceWhenAsked)
{
    PieceFx fx;
    fx.postProcess = true;
    std::vector<float> buffer(300);
    const float* in = buffer.data();
    float* out = buffer.data();
    fx.Process(&in, &out, 300);
    EXPECT_EQ(take(fx), (std::vector<std::string>{"Prepare 1", "Block 300", "Post 300"}));
    fx.blockMode = true;
    fx.SetBlockSize(200);
    fx.Process(&in, &out, 300);
    EXPECT_EQ(take(fx), (std::vector<std::string>{"BlockStart", "Block 200", "Post 200", "BlockStart",
                                                  "Block 100", "Post 100"}));
}

TEST(Fx, ChannelCountsStayWithinThePointerArrays)
{
    struct Case
    {
        int inputs, sidechainAsked, outputsAsked;
        int sidechain, outputs; // expected: inputs + sidechain <= 4, outputs <= 4
    };
    const Case cases[] = {
        {2, 1, 2, 1, 2}, {2, 8, 9, 2, 4}, {4, 1, 4, 0, 4}, {3, 5, 0, 1, 0}, {1, -2, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        PieceFx fx(c.inputs, 2);
        fx.SetNumSidechain(c.sidechainAsked);
        fx.SetNumOutputs(c.outputsAsked);
        EXPECT_EQ(fx.GetNumSidechain(), c.sidechain);
        EXPECT_EQ(fx.GetNumOutputs(), c.outputs);
        EXPECT_EQ(take(fx), (std::vector<std::string>{"IoChanged"}));
        // A block-mode call copies only as many pointers as its arrays hold (ASan checks the copies).
        std::vector<float> buffer(64);
        const float* in[8];
        float* out[8];
        for (int i = 0; i < 8; ++i)
        {
            in[i] = buffer.data();
            out[i] = buffer.data();
        }
        fx.blockMode = true;
        fx.SetBlockSize(16);
        fx.Process(in, out, 64);
        EXPECT_EQ(fx.pieces, (std::vector<size_t>{16, 16, 16, 16}));
    }
}

TEST(Fx, HooksAreCalledWhereverTheyAreOverriddenAndSkippedWhereLeftAtTheBase)
{
    // The hooks an effect leaves at the base's empty versions are skipped without a call; the skip
    // must see an override made anywhere below Fx: in the effect itself, in a class it derives from,
    // or in a class derived from it.
    struct Bare : Fx
    {
        Bare() : Fx(48000.0f, 1, 1, "Bare") {}
        void ProcessBlock(const float* const*, float* const*, size_t) override {}
    };
    struct Leaf : Bare
    {
        std::vector<std::string> events;
        void BlockStart() override { events.emplace_back("BlockStart"); }
        void OnClear() override { events.emplace_back("OnClear"); }
    };
    struct Inherits : PieceFx
    {
    };
    Bare bare;
    Leaf leaf;
    Inherits inherits;
    Fx* all[] = {&bare, &leaf, &inherits};
    for (Fx* fx : all)
    {
        fx->blockMode = true;
        fx->SetBlockSize(4);
        fx->postProcess = true;
        float buffer[6] = {};
        float* p[1] = {buffer};
        fx->Process(p, p, 6);
        fx->SetNumSidechain(0);
        fx->Reset();
    }
    EXPECT_EQ(leaf.events, (std::vector<std::string>{"BlockStart", "BlockStart", "OnClear"}));
    EXPECT_EQ(inherits.events, (std::vector<std::string>{"Prepare 1", "BlockStart", "Block 4", "Post 4",
                                                         "BlockStart", "Block 2", "Post 2", "IoChanged",
                                                         "Prepare 0", "OnClear"}));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
    const auto baseBlockStart = reinterpret_cast<void (*)(Fx*)>(&Fx::BlockStart);
#pragma GCC diagnostic pop
    EXPECT_TRUE(FxHookIsBase(static_cast<Fx*>(&bare), &Fx::BlockStart, baseBlockStart));
    EXPECT_FALSE(FxHookIsBase(static_cast<Fx*>(&leaf), &Fx::BlockStart, baseBlockStart));
    EXPECT_FALSE(FxHookIsBase(static_cast<Fx*>(&inherits), &Fx::BlockStart, baseBlockStart));
#endif
}

TEST(Fx, BlockSizeZeroBecomesOne)
{
    PieceFx fx;
    EXPECT_TRUE(fx.SetBlockSize(0));
    EXPECT_EQ(fx.blockSize, 1u);
    fx.blockSize = 0; // set directly: the splitter still never loops forever
    fx.blockMode = true;
    std::vector<float> buffer(3);
    const float* in = buffer.data();
    float* out = buffer.data();
    fx.Process(&in, &out, 3);
    EXPECT_EQ(fx.pieces, (std::vector<size_t>{1, 1, 1}));
}

TEST(Fx, ResetUnpreparesAndClearsState)
{
    PieceFx fx;
    fx.Process(nullptr, nullptr, 0);
    take(fx);
    fx.Reset();
    EXPECT_EQ(take(fx), (std::vector<std::string>{"Prepare 0", "OnClear"}));
    EXPECT_FALSE(fx.IsPrepared());
    fx.Process(nullptr, nullptr, 0);
    EXPECT_EQ(take(fx), (std::vector<std::string>{"Prepare 1", "Block 0"}));
}

TEST(Fx, SetPreparedAndInterpFlag)
{
    PieceFx fx;
    fx.SetPrepared(true);
    EXPECT_EQ(take(fx), (std::vector<std::string>{"Prepare 1"}));
    EXPECT_TRUE(fx.IsInterpActive());
    EXPECT_TRUE(fx.SetInterpEnabled(false)); // returns the previous flag
    EXPECT_FALSE(fx.IsInterpActive());
    EXPECT_FALSE(fx.SetInterpEnabled(true));
}

TEST(Fx, EffectsComeFromTheAllocationHooksAndFailWithoutThrowing)
{
    AllocCounter counter;
    PieceFx* fx = new PieceFx();
    ASSERT_NE(fx, nullptr);
    // The object itself and its parameter pointer array.
    EXPECT_EQ(counter.allocations(), 2);
    delete fx;
    EXPECT_EQ(counter.frees(), 2);

    counter.setFailing(true);
    EXPECT_EQ(new PieceFx(), nullptr); // no exception, no constructor run
}

namespace
{
// A direct Fx whose idleness the test sets, counting how often it is asked.
class GatedFx : public Fx
{
public:
    GatedFx() : Fx(48000.0f, 0, 0, "GatedFx") {}
    void ProcessBlock(const float* const*, float* const*, size_t) override {}
    bool IsIdle() override
    {
        ++idleQuestions;
        return !busy;
    }
    bool busy = false;
    int idleQuestions = 0;
};

// Parameter callbacks record "name=value"; a parameter with the handing callback also hands
// handOffValue to handOffTarget, as a chain entry forwards its value to a module's parameter.
std::vector<std::string> taken;
FxParam* handOffTarget = nullptr;
float handOffValue = 0.0f;

void recordTaken(FxParam* param, void*)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s=%.2f", param->name, static_cast<double>(param->value));
    taken.emplace_back(text);
}

void recordAndHandOn(FxParam* param, void* owner)
{
    recordTaken(param, owner);
    handOffTarget->SetPending(handOffValue);
}

std::vector<std::string> takeTaken()
{
    std::vector<std::string> result;
    result.swap(taken);
    return result;
}

void processCall(Fx& fx)
{
    fx.Process(nullptr, nullptr, 0);
}
} // namespace

TEST(Fx, HandOffsAreTakenWhereverTheParameterIsListed)
{
    enum Listing
    {
        ownParameter,    // joined its owner's list through Init
        noOwner,         // a free-standing parameter added to the list by hand
        otherEffects,    // another effect's parameter added to this list as well
        handedOverFirst, // a free-standing parameter handed a value before it joined the list
    };
    const Listing cases[] = {ownParameter, noOwner, otherEffects, handedOverFirst};
    for (Listing listing : cases)
    {
        SCOPED_TRACE(static_cast<int>(listing));
        taken.clear();
        GatedFx fx;
        GatedFx other;
        FxParam param;
        Fx* owner = listing == ownParameter ? &fx : (listing == otherEffects ? &other : nullptr);
        param.Init(owner, "p", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        if (listing == handedOverFirst)
            param.SetPending(0.25f);
        if (listing != ownParameter)
            fx.params.Add(&param);
        processCall(fx);
        EXPECT_EQ(takeTaken(), (listing == handedOverFirst ? std::vector<std::string>{"p=0.25"}
                                                           : std::vector<std::string>{}));

        // Calls with nothing handed over take nothing; the next hand-off is taken by the next call.
        for (int call = 0; call < 3; ++call)
            processCall(fx);
        param.SetPending(0.5f);
        processCall(fx);
        EXPECT_EQ(takeTaken(), (std::vector<std::string>{"p=0.50"}));
        param.MarkPending(); // the same value again: taken without a callback
        processCall(fx);
        EXPECT_EQ(param.pendingFlag.load(), 0);
        EXPECT_TRUE(takeTaken().empty());
    }
}

TEST(Fx, ValueWaitingForABusyOwnerIsTakenOnTheFirstCallThatFindsItIdle)
{
    // A parameter of another effect, listed here: its own owner gates it, whichever list scans it.
    for (bool listedElsewhere : {false, true})
    {
        SCOPED_TRACE(listedElsewhere);
        taken.clear();
        GatedFx fx;
        GatedFx other;
        GatedFx& owner = listedElsewhere ? other : fx;
        FxParam first, waiting, last;
        first.Init(&owner, "a", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        waiting.Init(&owner, "b", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        last.Init(&owner, "c", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        if (listedElsewhere)
            for (FxParam* p : {&first, &waiting, &last})
                fx.params.Add(p);
        processCall(fx);
        owner.idleQuestions = 0;

        owner.busy = true;
        waiting.SetPending(0.5f);
        for (int call = 0; call < 4; ++call)
            processCall(fx);
        // Asked once per call, for the one pending parameter only.
        EXPECT_EQ(owner.idleQuestions, 4);
        EXPECT_TRUE(takeTaken().empty());
        EXPECT_EQ(waiting.pendingFlag.load(), 1);

        owner.busy = false;
        processCall(fx);
        EXPECT_EQ(takeTaken(), (std::vector<std::string>{"b=0.50"}));
        processCall(fx);
        EXPECT_EQ(owner.idleQuestions, 5); // nothing pending any more: nobody asks
    }
}

TEST(Fx, ValueHandedOverDuringTheScanIsTakenInListOrder)
{
    // The middle parameter's callback hands a value on: to a later parameter it is taken in the
    // same call, to an earlier one (already passed) in the next call.
    struct Case
    {
        int target; // index of the parameter that receives the value
        std::vector<std::string> firstCall;
        std::vector<std::string> secondCall;
    };
    const Case cases[] = {
        {2, {"b=0.50", "c=0.70"}, {}},
        {0, {"b=0.50"}, {"a=0.70"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        taken.clear();
        GatedFx fx;
        FxParam params[3];
        params[0].Init(&fx, "a", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        params[1].Init(&fx, "b", 0.0f, 1.0f, 0.0f, &recordAndHandOn, false);
        params[2].Init(&fx, "c", 0.0f, 1.0f, 0.0f, &recordTaken, false);
        processCall(fx);
        handOffTarget = &params[c.target];
        handOffValue = 0.7f;
        params[1].SetPending(0.5f);
        processCall(fx);
        EXPECT_EQ(takeTaken(), c.firstCall);
        processCall(fx);
        EXPECT_EQ(takeTaken(), c.secondCall);
        processCall(fx);
        EXPECT_TRUE(takeTaken().empty());
        handOffTarget = nullptr;
    }
}
