#include "engine/fx/FxParam.h"

#include "tests/support/RecordingFx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int handOffs = 50000;

std::vector<float>* takenValues = nullptr;
void recordTaken(FxParam* param, void*)
{
    takenValues->push_back(param->value);
}

// Every taken value was written, and values never go back: the writer hands over 1, 2, 3, ... so
// a take that saw an older value after a newer one would have read a stale pending value.
void expectRisingWrittenValues(const std::vector<float>& values)
{
    float previous = 0.0f;
    for (float v : values)
    {
        ASSERT_EQ(v, static_cast<float>(static_cast<int>(v)));
        ASSERT_GE(v, 1.0f);
        ASSERT_LE(v, static_cast<float>(handOffs));
        ASSERT_GT(v, previous);
        previous = v;
    }
}
} // namespace

TEST(FxParamThreads, HandOffsReachTheAudioThreadCompleteAndInOrder)
{
    std::vector<float> values;
    takenValues = &values;
    FxParam param;
    param.Init(nullptr, "p", 0.0f, static_cast<float>(handOffs), 0.0f, &recordTaken, false);
    std::atomic<bool> writerDone{false};

    std::thread writer(
        [&]
        {
            for (int i = 1; i <= handOffs; ++i)
                param.SetPending(static_cast<float>(i));
            writerDone.store(true);
        });
    std::thread audio(
        [&]
        {
            while (!writerDone.load())
                param.ApplyPending();
            param.ApplyPending(); // the last hand-off
        });
    writer.join();
    audio.join();

    expectRisingWrittenValues(values);
    EXPECT_EQ(param.value, static_cast<float>(handOffs));
    EXPECT_EQ(param.pendingFlag.load(), 0);
    takenValues = nullptr;
}

TEST(FxParamThreads, HandOffsToARampingEffectLandWhenItIsIdle)
{
    RecordingFx fx(48000.0f, 1, 1);
    fx.SetRampLength(64);
    fx.paramA.SetMax(static_cast<float>(handOffs));
    std::atomic<bool> writerDone{false};
    std::vector<float> buffer(128);

    std::thread writer(
        [&]
        {
            for (int i = 1; i <= handOffs; ++i)
                fx.paramA.SetPending(static_cast<float>(i));
            writerDone.store(true);
        });
    std::thread audio(
        [&]
        {
            const float* in = buffer.data();
            float* out = buffer.data();
            while (!writerDone.load())
                fx.Process(&in, &out, 48);
            // Two more calls: one to finish a running ramp, one to take the last value.
            for (int i = 0; i < 4; ++i)
                fx.Process(&in, &out, 48);
        });
    writer.join();
    audio.join();

    // Each taken value queued a command with a 64-sample ramp, and no value was taken while a ramp
    // ran: every "A=" event is followed by its command before the next one.
    std::vector<float> values;
    bool commandDue = false;
    for (const std::string& e : fx.events)
    {
        if (e.rfind("A=", 0) == 0)
        {
            ASSERT_FALSE(commandDue) << "value taken while the effect was busy";
            values.push_back(std::stof(e.substr(2)));
            commandDue = true;
        }
        else if (e == "Command A")
        {
            commandDue = false;
        }
    }
    ASSERT_FALSE(values.empty());
    expectRisingWrittenValues(values);
    EXPECT_EQ(fx.paramA.value, static_cast<float>(handOffs));
}
