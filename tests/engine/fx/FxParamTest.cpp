/*
 * Checks the two ways an FxParam takes a value: Set clamps and calls back at once, while
 * SetPending leaves the value behind a flag until ApplyPending takes it. Callbacks are observed
 * through recordValue and the shared seenValues for parameters without an owner, and through the
 * event list of a RecordingFx for parameters it owns. The closing tests cover FxParamList, which
 * holds pointers to parameters in the order they were added.
 */
#include "engine/fx/FxParam.h"

#include "engine/fx/FxParamList.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/RecordingFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Callback that records the values it saw.
std::vector<float> seenValues;
// Reads param->value, so the parameter must store the clamped value before it calls back.
void recordValue(FxParam* param, void*)
{
    seenValues.push_back(param->value);
}

struct FxParamTest : ::testing::Test
{
    // seenValues is a global and outlives each fixture object, so entries of an earlier test would
    // otherwise be counted here.
    void SetUp() override { seenValues.clear(); }
};

const float quietNaN = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(FxParamTest, InitCallsTheCallbackOnceOnlyWhenAsked)
{
    FxParam now;
    now.Init(nullptr, "Gain", -10.0f, 10.0f, 2.5f, &recordValue, true);
    EXPECT_EQ(seenValues, (std::vector<float>{2.5f}));
    EXPECT_STREQ(now.name, "Gain");
    // Init also sets the pending value to the default but leaves the flag clear, so there is
    // nothing to take yet.
    EXPECT_EQ(now.pendingValue.load(), 2.5f);
    EXPECT_EQ(now.pendingFlag.load(), 0);

    FxParam later;
    later.Init(nullptr, nullptr, 0.0f, 1.0f, 0.5f, &recordValue, false);
    FxParam none;
    none.Init(nullptr, nullptr, 0.0f, 1.0f, 0.5f, nullptr, true);
    // Still the single entry from the first Init: false suppresses the call, and a null callback
    // is skipped even when the call is asked for.
    EXPECT_EQ(seenValues.size(), 1u);
    EXPECT_STREQ(later.name, "");
}

TEST_F(FxParamTest, DefaultOutsideTheRangeStaysUntilTheFirstSet)
{
    FxParam param;
    param.InitRange(0.0f, 1.0f, 5.0f);
    EXPECT_EQ(param.value, 5.0f);
    EXPECT_EQ(param.owner, nullptr);
    // Clamping comes before the comparison with the current value. Compared first, 5 would equal
    // the stored 5 and the value would stay out of range.
    param.Set(5.0f); // clamped to 1
    EXPECT_EQ(param.value, 1.0f);
}

TEST_F(FxParamTest, SetClampsAndCallsBackOnlyOnChange)
{
    struct Case
    {
        float set;
        float expected;
        bool callback;
    };
    // Range [-1, 1], value 0 before each case.
    const Case cases[] = {
        {0.5f, 0.5f, true},      {0.0f, 0.0f, false},    {3.0f, 1.0f, true},       {-3.0f, -1.0f, true},
        {quietNaN, -1.0f, true}, {infinity, 1.0f, true}, {-infinity, -1.0f, true}, {1.0f, 1.0f, true},
    };
    // NaN ends at the minimum, so it moves 0 to -1 and calls back. Only setting 0 again leaves the
    // value unchanged and stays silent.
    for (const Case& c : cases)
    {
        FxParam param;
        param.Init(nullptr, "p", -1.0f, 1.0f, 0.0f, &recordValue, false);
        seenValues.clear();
        param.Set(c.set);
        EXPECT_EQ(param.value, c.expected) << c.set;
        EXPECT_EQ(seenValues.size(), c.callback ? 1u : 0u) << c.set;
    }
}

TEST_F(FxParamTest, NaNDefaultIsReplacedByAnySet)
{
    FxParam param;
    param.Init(nullptr, "p", 0.0f, 1.0f, quietNaN, &recordValue, false);
    param.Set(0.0f); // a NaN value counts as different from everything
    EXPECT_EQ(param.value, 0.0f);
    EXPECT_EQ(seenValues.size(), 1u);
}

TEST_F(FxParamTest, HandOffsTakeTheLastValueClamped)
{
    struct Case
    {
        std::vector<float> handOffs;
        float expected;
        size_t callbacks;
    };
    // Range [0, 1], value 0.25 before each case.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, 0.3f, 1}, // only the last before the take
        {{5.0f}, 1.0f, 1},
        {{-5.0f}, 0.0f, 1},
        {{quietNaN}, 0.0f, 1}, // a NaN hand-off becomes the minimum
        {{0.25f}, 0.25f, 0},   // the value in force: flag cleared, no callback
        {{0.9f, quietNaN}, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        FxParam param;
        param.Init(nullptr, "p", 0.0f, 1.0f, 0.25f, &recordValue, false);
        seenValues.clear();
        for (float v : c.handOffs)
            param.SetPending(v);
        // The result tells that a hand-off was taken, not that the value changed: it is true for
        // 0.25 as well, where no callback follows.
        EXPECT_TRUE(param.ApplyPending());
        EXPECT_EQ(param.value, c.expected);
        EXPECT_EQ(seenValues.size(), c.callbacks);
        EXPECT_EQ(param.pendingFlag.load(), 0);
        EXPECT_FALSE(param.ApplyPending()); // nothing pending any more
    }
}

TEST_F(FxParamTest, ThreeHandOffsBeforeACallGiveOneCallbackWithTheLast)
{
    RecordingFx fx(48000.0f, 0, 0);
    fx.paramsQueueCommands = false;
    // The first call gets the one-time preparation over with, and take() then empties the event
    // list, so only the hand-offs show up below.
    fx.Process(nullptr, nullptr, 0);
    fx.take();
    fx.paramA.SetPending(1.0f);
    fx.paramA.SetPending(2.0f);
    fx.paramA.SetPending(3.0f);
    fx.Process(nullptr, nullptr, 0);
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"A=3"})); // no samples: nothing processed
}

TEST_F(FxParamTest, BusyOwnerKeepsTheValuePending)
{
    RecordingFx fx(48000.0f, 0, 0);
    fx.SetRampLength(100);
    fx.Process(nullptr, nullptr, 0);
    fx.QueueCommand(&RecordingFx::CommandA); // busy until the command and its ramp ran
    fx.paramB.SetPending(2.0f);
    // A refused take leaves the flag set, so the value is not lost and needs no second SetPending
    // once the owner is idle.
    EXPECT_FALSE(fx.paramB.ApplyPending());
    EXPECT_EQ(fx.paramB.pendingFlag.load(), 1);
    fx.FinishPending();
    EXPECT_TRUE(fx.paramB.ApplyPending());
    EXPECT_EQ(fx.paramB.value, 2.0f);
}

TEST_F(FxParamTest, MarkPendingTakesTheStoredValueAgain)
{
    FxParam param;
    param.Init(nullptr, "p", 0.0f, 1.0f, 0.0f, &recordValue, false);
    param.SetPending(0.5f);
    EXPECT_TRUE(param.TakePending());
    EXPECT_FALSE(param.TakePending()); // taken exactly once
    // Raises the flag without handing over a new value; 0.5 is still stored from the SetPending
    // above.
    param.MarkPending();
    EXPECT_TRUE(param.ApplyPending());
    EXPECT_EQ(param.value, 0.5f);
}

TEST_F(FxParamTest, LimitsChangeWithoutClampingTheValue)
{
    FxParam param;
    param.InitRange(0.0f, 10.0f, 8.0f);
    param.SetMax(5.0f);
    // The minimum now lies above the maximum of 5. Neither setter checks the other limit, so the
    // range has to be put in order before the next Set clamps against it.
    param.SetMin(6.0f);
    EXPECT_EQ(param.value, 8.0f);
    param.SetMin(0.0f);
    param.Set(7.0f);
    EXPECT_EQ(param.value, 5.0f);
}

TEST_F(FxParamTest, NotifyCallsTheCallbackWithTheOwner)
{
    RecordingFx fx;
    fx.paramsQueueCommands = false;
    fx.take();
    // Unlike Set, Notify calls back without any change of value: paramB is still 0.
    fx.paramB.Notify();
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"B=0"}));
}

TEST(FxParamList, GrowsPastSixteenKeepingTheOrder)
{
    FxParamList list;
    list.Init(nullptr);
    EXPECT_STREQ(list.name, "");
    EXPECT_EQ(list.capacity, 16);
    // The parameters live on the stack and the list stores only their addresses, so Free gives up
    // the list's own storage and not the parameters.
    FxParam params[17];
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(list.Add(&params[i]), i);
    EXPECT_EQ(list.capacity, 32); // the 17th doubled the initial 16
    EXPECT_EQ(list.Count(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(list.Get(i), &params[i]);
    EXPECT_EQ(list.Get(17), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    list.Free();
    EXPECT_EQ(list.Count(), 0);
}

TEST(FxParamList, FailedGrowthLeavesTheListAsItWas)
{
    FxParamList list;
    list.Init("Fx");
    FxParam params[17];
    for (int i = 0; i < 16; ++i)
        list.Add(&params[i]);
    {
        AllocCounter counter;
        counter.setFailing(true);
        // The 17th entry needs a larger array. When that allocation fails, Add returns -1 instead
        // of an index and the 16 entries stay readable.
        EXPECT_EQ(list.Add(&params[16]), -1);
    }
    EXPECT_EQ(list.Count(), 16);
    EXPECT_EQ(list.capacity, 16);
    EXPECT_EQ(list.Get(15), &params[15]);
    // A null parameter is refused with the same -1 as a failed growth.
    EXPECT_EQ(list.Add(nullptr), -1);
    list.Free();
}

TEST(FxParamList, ParametersJoinTheirOwnersListInInitOrder)
{
    RecordingFx fx;
    // Nothing is added by hand here: Init with an owner puts the parameter into that owner's list,
    // so the index follows the order of the Init calls.
    EXPECT_EQ(fx.params.Count(), 2);
    EXPECT_EQ(fx.params.Get(0), &fx.paramA);
    EXPECT_EQ(fx.params.Get(1), &fx.paramB);
    EXPECT_EQ(fx.paramA.owner, &fx);
    EXPECT_STREQ(fx.params.name, "RecordingFx");
}
