#include "plugin/TrvProcessor.h"

#include "engine/base/OvLog.h"
#include "engine/effects/RestFx.h"
#include "plugin/OvLogHandle.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvRestC.h"
#include "plugin/TrvProcessorConfig.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/BlockingCallCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A processor built as the format wrappers build it, for the wrapper type given.
std::unique_ptr<TrvProcessor>
makeProcessor(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<TrvProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->initialise();
    return processor;
}

std::vector<float> stateOf(TrvProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    std::vector<float> values(block.getSize() / sizeof(float));
    std::memcpy(values.data(), block.getData(), values.size() * sizeof(float));
    return values;
}

// Records what a parameter's listeners are sent.
struct ValueRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<float> values;
};

TEST(TrvProcessor, PresentsTenParametersAndTheBypass)
{
    auto processor = makeProcessor();
    const char* names[] = {"Tarvex enable", "Tarvex mon", "Gate thresh", "Gate ratio",  "Gate att",
                           "Gate rel",      "Gate look",  "Gate knee",   "Tarvex gain", "Tarvex mon gain"};
    const int steps[] = {2, 2, -1, -1, -1, -1, 4, 3, -1, -1}; // -1: continuous, JUCE's default count
    const auto& params = processor->getParameters();
    ASSERT_EQ(params.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        auto* p = processor->getOvParameter(i);
        EXPECT_EQ(p->getName(128), names[i]);
        EXPECT_EQ(p->paramID, TrvProcessor::kParameterIds[i]);
        EXPECT_EQ(p->getNumSteps(),
                  steps[i] > 0 ? steps[i] : juce::AudioProcessor::getDefaultNumParameterSteps())
            << names[i];
        EXPECT_EQ(p->isDiscrete(), steps[i] > 0) << names[i];
        EXPECT_EQ(p->isAutomatable(), i != 0) << names[i];
    }
    auto* bypass = processor->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getName(3), "Bypass");
    EXPECT_TRUE(bypass->isAutomatable());
    EXPECT_EQ(bypass->getDefaultValue(), 0.0f);
    EXPECT_EQ(processor->getOvParameter(2)->getName(4), "Gate");
}

TEST(TrvProcessor, ContinuousParametersHave2048StepsUnderAax)
{
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ(processor->getOvParameter(3)->getNumSteps(), 2048); // "Gate ratio"
    EXPECT_FALSE(processor->getOvParameter(3)->isDiscrete());
    EXPECT_EQ(processor->getOvParameter(6)->getNumSteps(), 4); // "Gate look" stays stepped
}

TEST(TrvProcessor, FreshStateIsFactoryPresetZero)
{
    auto processor = makeProcessor();
    // Normalised "Fast Gate": thresh -40 on -72..0, ratio 50 (log 1..50), att 0.1 (log), rel 30 ms
    // (log 1..2000: ln 30 / ln 2000), look 2 of 0..3, knee 0, gains 0 on -12..12.
    const float expected[] = {1, 0, 0.444444f, 1, 0, 0.447473f, 0.666667f, 0, 0.5f, 0.5f};
    const auto state = stateOf(*processor);
    ASSERT_EQ(state.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(state[i], expected[i], 1e-5f) << "parameter " << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(processor->getOvParameter(i)->getDefaultValue(), expected[i], 1e-5f) << "default " << i;
}

TEST(TrvProcessor, StateRestoreIgnoresShortBlocksExtraBytesAndNonFiniteValues)
{
    auto processor = makeProcessor();
    const auto fresh = stateOf(*processor);
    std::vector<float> wanted = {1, 1, 0.25f, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.25f, 0.75f, 0.9f};

    processor->setStateInformation(wanted.data(), 39); // one byte short of ten floats
    EXPECT_EQ(stateOf(*processor), fresh);

    processor->setStateInformation(wanted.data(), 44); // ten floats and four more bytes
    auto restored = stateOf(*processor);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(restored[i], wanted[i], 1e-6f) << i;

    std::vector<float> bad = restored;
    bad[2] = std::numeric_limits<float>::quiet_NaN();
    bad[3] = std::numeric_limits<float>::infinity();
    bad[4] = 0.0f;
    processor->setStateInformation(bad.data(), 40);
    restored = stateOf(*processor);
    EXPECT_NEAR(restored[2], wanted[2], 1e-6f);
    EXPECT_NEAR(restored[3], wanted[3], 1e-6f);
    EXPECT_EQ(restored[4], 0.0f);
}

TEST(TrvProcessor, TextsComeFromTheRowFormats)
{
    auto processor = makeProcessor();
    auto* thresh = processor->getOvParameter(2);
    // -40 dB on -72..0 is (72 - 40) / 72.
    EXPECT_EQ(thresh->getText(0.444444f, 0), "-40.0");
    EXPECT_EQ(thresh->getLabel(), "dB");
    EXPECT_EQ(thresh->getTextWithUnit(0.444444f), "-40.0 dB");
    EXPECT_EQ(thresh->getText(0.444444f, 3), "-40");
    // (-12 + 72) / 72; a positive number typed is that much cut; no number reads as 0 dB.
    EXPECT_NEAR(thresh->getValueForText("-12"), 0.833333f, 1e-5f);
    EXPECT_NEAR(thresh->getValueForText("12"), 0.833333f, 1e-5f);
    EXPECT_NEAR(thresh->getValueForText("loud"), 1.0f, 1e-6f);
    EXPECT_EQ(processor->getOvParameter(6)->getText(1.0f, 0), "5 ms");
}

TEST(TrvProcessor, BypassMirrorsTheEnableSwitch)
{
    auto processor = makeProcessor();
    auto* bypass = processor->getBypassParameter();
    auto* enable = processor->getOvParameter(0);
    EXPECT_EQ(bypass->getValue(), 0.0f);
    EXPECT_EQ(bypass->getText(bypass->getValue(), 0), "Off");
    bypass->setValue(1.0f);
    EXPECT_EQ(enable->getPlainValue(), 0.0f);
    EXPECT_EQ(bypass->getValue(), 1.0f);
    EXPECT_EQ(bypass->getText(bypass->getValue(), 0), "On");
    bypass->setValue(0.0f);
    EXPECT_EQ(enable->getPlainValue(), 1.0f);
}

TEST(TrvProcessor, EditorEnableSwitchMovesTheHostsBypassControl)
{
    auto processor = makeProcessor();
    ValueRecorder recorder;
    processor->getBypassParameter()->addListener(&recorder);
    processor->setParamNormalised(0, 0.0f);
    processor->setParamNormalised(0, 1.0f);
    processor->getBypassParameter()->removeListener(&recorder);
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f, 0.0f}));
}

TEST(TrvProcessor, Lv2EnabledPortIsAppliedOnlyWhenItChanges)
{
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_LV2);
    auto* bypass = processor->getBypassParameter();
    auto* enable = processor->getOvParameter(0);
    enable->setValue(0.0f); // a restored state or the editor switches the product off
    for (int block = 0; block < 100; ++block)
        bypass->setValueNotifyingHost(0.0f); // the host's "enabled" port stays at 1
    EXPECT_EQ(enable->getPlainValue(), 0.0f);
    bypass->setValueNotifyingHost(1.0f); // the host disables the plug-in
    bypass->setValueNotifyingHost(0.0f); // and enables it again
    EXPECT_EQ(enable->getPlainValue(), 1.0f);

    auto vst3 = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    vst3->getOvParameter(0)->setValue(0.0f);
    vst3->getBypassParameter()->setValue(0.0f); // other formats apply every call
    EXPECT_EQ(vst3->getOvParameter(0)->getPlainValue(), 1.0f);
}

// Records the parameter changes a processor's listeners (a format wrapper) are told of.
struct ChangeRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<std::pair<int, float>> changes;
};

TEST(TrvProcessor, UnderLv2ThePrepareAndEveryRestoreAnnounceAllValuesElseNothing)
{
    const struct
    {
        juce::AudioProcessor::WrapperType type;
        bool announces; // an LV2 host learns values only so; to a VST3 host a notice is an edit
    } cases[] = {{juce::AudioProcessor::wrapperType_LV2, true},
                 {juce::AudioProcessor::wrapperType_VST3, false}};
    for (const auto& c : cases)
    {
        auto processor = makeProcessor(c.type);
        auto saved = makeProcessor(c.type);
        saved->setParamNormalised(2, 0.25f);
        saved->setParamNormalised(9, 0.75f);
        juce::MemoryBlock state;
        saved->getStateInformation(state);

        ChangeRecorder recorder;
        processor->addListener(&recorder);
        const auto expectAnnounced = [&](const std::vector<float>& values, const char* when)
        {
            std::vector<std::pair<int, float>> expected;
            if (c.announces)
                for (int i = 0; i < (int)values.size(); ++i)
                    expected.emplace_back(i, values[(size_t)i]);
            EXPECT_EQ(recorder.changes, expected)
                << when << ", " << juce::AudioProcessor::getWrapperTypeDescription(c.type);
            recorder.changes.clear();
        };
        processor->prepareToPlay(48000.0, 512); // an LV2 wrapper prepares once, on instantiation
        expectAnnounced(stateOf(*processor), "after the instantiation");
        processor->setStateInformation(state.getData(), (int)state.getSize());
        expectAnnounced(stateOf(*saved), "after a restore");
        processor->removeListener(&recorder);
    }
}

TEST(TrvProcessor, FirstPrepareAt48kReportsTheLookaheadLatency)
{
    auto processor = makeProcessor();
    Fx* effect = processor->getEffectContext()->getEffect();
    processor->prepareToPlay(48000.0, 512);
    EXPECT_EQ(processor->getEffectContext()->getEffect(), effect); // same context: not rebuilt
    EXPECT_EQ(processor->getLatencySamples(), 96);                 // "Fast Gate": 2 ms at 48 kHz
}

TEST(TrvProcessor, PrepareAt441kRebuildsTheEffectAndKeepsHostValues)
{
    auto processor = makeProcessor();
    processor->setParamValue(2, -20.0f);
    processor->setParamValue(7, 2.0f);
    processor->getEffectContext()->getRow(1)->SetValue(-3.0f); // a row the host cannot see
    const auto before = stateOf(*processor);
    LogCapture log(3);
    processor->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(log.contains("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100"));
    EXPECT_EQ(processor->getEffectContext()->getContext()->sampleRate, 44100.0f);
    EXPECT_EQ(stateOf(*processor), before);
    EXPECT_EQ(processor->getEffectContext()->getRow(1)->GetValue(),
              processor->getEffectContext()->getRow(1)->GetDefault());
    EXPECT_EQ(processor->getLatencySamples(), 88); // 2 ms at 44.1 kHz
    ASSERT_NE(processor->getEffectContext()->getRow(149)->param, nullptr);

    // The new chain runs with the kept values from its first block on: the gate switched on, the
    // threshold and the knee the host set, and the latency on its dry path.
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    OvfxC* context = processor->getEffectContext();
    EXPECT_EQ(context->getRow(147)->param->value, 1.0f);
    EXPECT_EQ(context->getRow(149)->param->value, -20.0f);
    EXPECT_EQ(context->getRow(154)->param->value, 2.0f);
    EXPECT_EQ(static_cast<OvRestC*>(context)->getRestFx()->GetBypassDelayParam()->value, 88.0f);
}

TEST(TrvProcessor, BadOrUnsupportedPrepareKeepsTheEffect)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 512);
    Fx* effect = processor->getEffectContext()->getEffect();
    LogCapture log(3);
    processor->prepareToPlay(0.0, 512);
    processor->prepareToPlay(48000.0, 0);
    processor->prepareToPlay(384000.0, 512);
    EXPECT_TRUE(log.contains("bad play parameters"));
    EXPECT_TRUE(log.contains("context not supported after InitContext!"));
    EXPECT_EQ(processor->getEffectContext()->getEffect(), effect);
    EXPECT_EQ(processor->getEffectContext()->getContext()->sampleRate, 48000.0f);
}

TEST(TrvProcessor, NarrowerBufferThanTheKeptEffectPassesThrough)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 512);
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(processor->setBusesLayout(mono));
    processor->prepareToPlay(384000.0, 512); // unsupported: the stereo effect stays
    const auto sine = testsig::Sine(512, 1000.0, 48000.0, 0.5f);
    juce::AudioBuffer<float> buffer(1, 512);
    buffer.copyFrom(0, 0, sine.data(), 512);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), sine[(size_t)i]) << i;
}

TEST(TrvProcessorThreads, HostParameterSetNeverWaitsForTheProcessLock)
{
    // The message thread holds the processor's lock (an editor set, a state restore, a re-creation):
    // the host's automation and bypass, applied on its audio thread, must still land at once. The
    // host thread is joined with the lock held: a set that waited for it would never return.
    auto processor = makeProcessor();
    {
        const juce::ScopedLock lock(processor->getProcessLock());
        std::thread host(
            [&]
            {
                processor->getOvParameter(2)->setValue(0.25f); // "Gate thresh" -54 dB
                processor->getBypassParameter()->setValue(1.0f);
            });
        host.join();
    }
    EXPECT_FLOAT_EQ(processor->getParamValue(2), -54.0f); // -72 + 0.25 x 72
    EXPECT_EQ(processor->getParamValue(0), 0.0f);         // bypassed: "Tarvex enable" off
}

TEST(TrvProcessorThreads, RateChangesWhileAudioAndAutomationRunKeepTheLastHostValue)
{
    // A host that prepares while its audio thread processes and its automation runs: blocks pass
    // through the old effect, none, or the new one; a host set that arrives during a re-creation
    // lands after it; the last value set stands. ThreadSanitizer checks the hand-overs.
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 256);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(0, i, 0.1f * std::sin(0.05f * (float)i));
                buffer.copyFrom(1, 0, buffer, 0, 0, 256);
                processor->processBlock(buffer, midi);
            }
        });
    std::atomic<bool> automationDone{false};
    std::thread automation(
        [&]
        {
            for (int i = 0; i <= 20000; ++i)
                processor->getOvParameter(2)->setValue((float)(i % 100) / 100.0f);
            automationDone.store(true);
        });
    for (int i = 0; !automationDone.load() || i < 10; ++i)
        processor->prepareToPlay(i % 2 == 0 ? 44100.0 : 48000.0, 256);
    automation.join();
    processor->prepareToPlay(48000.0, 256);
    stop.store(true);
    audio.join();
    EXPECT_FLOAT_EQ(processor->getOvParameter(2)->getValue(), 0.0f); // i = 20000: 20000 % 100 = 0
    EXPECT_NE(processor->getEffectContext()->getRow(149)->param, nullptr);
}

TEST(TrvProcessorThreads, HostPreparingOnItsOwnThreadEndsWithTheLatencyOfTheLastPrepareAndLookahead)
{
    // A host that prepares on a thread of its own (JUCE's LV2 client does) while the message thread's
    // latency watch ticks: the latency is reported from one thread only, and the host is told the
    // latency of the last prepare and lookahead change.
    auto processor = makeProcessor();
    std::atomic<bool> hostDone{false};
    std::thread host(
        [&]
        {
            for (int i = 0; i < 20; ++i)
                processor->prepareToPlay(i % 2 == 0 ? 44100.0 : 48000.0, 256); // rebuilt every time
            processor->getOvParameter(6)->setValue(1.0f);                   // "Gate look" 5 ms
            hostDone.store(true);
        });
    while (!hostDone.load())
        processor->runLatencyWatch(); // the message loop's ticks meanwhile
    host.join();
    processor->runLatencyWatch();
    EXPECT_EQ(processor->getLatencySamples(), 240); // 5 ms at 48 kHz, the rate of the last prepare
}

TEST(TrvProcessorThreads, ReadersSeeOnlyTheHostsValuesWhileTheEffectIsRebuilt)
{
    // The host's state and parameter reads (and the editor's poll) take no lock: while a re-creation
    // runs they must still see the values the host set, never the new effect's defaults. Every value
    // differs from its engine default and maps to and from its plain value exactly.
    auto processor = makeProcessor();
    // Enable on, monitor on, thresh -54 dB, ratio 1, att 0.1 ms, rel 1 ms (the log rows' minimum),
    // look "1 ms", knee "Medium", gains -6 and +6 dB.
    const float set[10] = {1.0f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f, 0.5f, 0.25f, 0.75f};
    for (int i = 0; i < 10; ++i)
        processor->getOvParameter(i)->setValue(set[i]);
    const auto expected = stateOf(*processor);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(expected[(size_t)i], set[i]) << i;

    std::atomic<bool> hostDone{false};
    std::thread host(
        [&]
        {
            for (int i = 0; i < 40; ++i)
                processor->prepareToPlay(i % 2 == 0 ? 44100.0 : 48000.0, 256);
            hostDone.store(true);
        });
    std::string firstStrayValue;
    long reads = 0;
    std::thread reader(
        [&]
        {
            while (!hostDone.load() && firstStrayValue.empty())
            {
                const auto state = stateOf(*processor);
                for (int i = 0; i < 10 && firstStrayValue.empty(); ++i)
                {
                    const float value = processor->getOvParameter(i)->getValue();
                    if (state[(size_t)i] != expected[(size_t)i] || value != expected[(size_t)i])
                        firstStrayValue = "parameter " + std::to_string(i) + ": state " +
                                          std::to_string(state[(size_t)i]) + ", value " + std::to_string(value);
                }
                ++reads;
            }
        });
    host.join();
    reader.join();
    EXPECT_EQ(firstStrayValue, "") << "after " << reads << " reads";
    EXPECT_EQ(stateOf(*processor), expected);
}

// What a run of host blocks cost its thread.
struct BlockRunCost
{
    long heapCalls = -1;
    long blockingCalls = -1;
    std::string firstBlockingCall;
};

// Runs kAudioBlocks host blocks on the calling thread, each after automation of "Gate thresh" (-54
// and -18 dB by turns), "Gate look" and the bypass, as a host applies them on its audio thread, and
// counts the allocations and the calls that can block.
constexpr int kAudioBlocks = 12; // few enough log lines for the parking ring
BlockRunCost runAutomatedBlocks(TrvProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi); // first block outside the counts
    BlockRunCost cost;
    HeapAllocCounter heap;
    BlockingCallCounter calls;
    for (int i = 0; i < kAudioBlocks; ++i)
    {
        processor.getOvParameter(2)->setValue(i % 2 == 0 ? 0.25f : 0.75f);
        processor.getOvParameter(6)->setValue((float)(i % 4) / 3.0f);
        processor.getBypassParameter()->setValue(i % 3 == 0 ? 1.0f : 0.0f);
        processor.processBlock(buffer, midi);
    }
    cost.heapCalls = heap.count();
    cost.blockingCalls = calls.count();
    cost.firstBlockingCall = calls.first();
    return cost;
}

// Expects a run that allocated nothing and made no call that can block (counted where the build can).
void expectNeverBlocked(const BlockRunCost& cost)
{
    EXPECT_EQ(cost.heapCalls, 0);
    if (BlockingCallCounter::available())
    {
        EXPECT_EQ(cost.blockingCalls, 0) << "first: " << cost.firstBlockingCall;
    }
}

// runAutomatedBlocks on a thread of its own, as the host's audio thread.
void expectAudioThreadNeverBlocks(TrvProcessor& processor)
{
    BlockRunCost cost;
    std::thread audio([&] { cost = runAutomatedBlocks(processor); });
    audio.join();
    expectNeverBlocked(cost);
}

TEST(TrvProcessorThreads, AudioThreadTakesNoLockWritesNoFileAndAllocatesNothingWithLoggingOff)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 256);
    const int savedLevel = OvLogGetLevel();
    OvLogSetLevel(OvLogLevelNone);
    expectAudioThreadNeverBlocks(*processor);
    OvLogSetLevel(savedLevel);
}

TEST(TrvProcessorThreads, MostVerboseLoggingKeepsTheAudioThreadOffLocksFilesAndTheHeap)
{
    // Logging at level 5 into a file that forces every line to disk: the audio thread's lines
    // (automation of a plain and a latency row, bypass, the engine's bypass delay, overruns) are
    // parked, and the message thread writes them later, in order.
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 256);
    const int savedLevel = OvLogGetLevel(), savedDecor = OvLogGetDecor(), savedFlush = OvLogGetFlushLevel();
    const juce::TemporaryFile logFile(".txt");
    ASSERT_TRUE(OvLogOpenFile(logFile.getFile().getFullPathName().toRawUTF8()));
    OvLogUseFileSink();
    OvLogSetLevel(OvLogLevelDetailed);
    OvLogSetDecor(0x0f); // date, time, tag, newline
    OvLogSetFlushLevel(OvLogLevelDetailed);
    OvLogSetWriterThread(); // as initialise does on the message thread
    expectAudioThreadNeverBlocks(*processor);

    OvLogFlushParked(); // what the message thread's timer does
    OvLogCloseFile();
    OvLogSetLevel(savedLevel);
    OvLogSetDecor(savedDecor);
    OvLogSetFlushLevel(savedFlush);

    // The thresholds the automation set, in the order set: -54.0 and -18.0 dB by turns.
    juce::StringArray lines;
    logFile.getFile().readLines(lines);
    std::vector<std::string> thresholds;
    for (const auto& line : lines)
        if (line.contains("FxUIParam Gate thresh"))
            thresholds.push_back(
                line.fromFirstOccurrenceOf("Gate thresh ", false, false).trim().toStdString());
    ASSERT_EQ(thresholds.size(), (size_t)kAudioBlocks);
    for (int i = 0; i < kAudioBlocks; ++i)
        EXPECT_EQ(thresholds[(size_t)i], i % 2 == 0 ? "-54.0 dB" : "-18.0 dB") << i;
    EXPECT_TRUE(lines.joinIntoString("\n").contains("OvBypassParameter::setValue 1.000000"));
    EXPECT_TRUE(lines.joinIntoString("\n").contains("RestFx SetBypassDelay: delay"));
    EXPECT_FALSE(lines.joinIntoString("\n").contains("lines dropped"));
}

TEST(TrvProcessorThreads, InstanceBuiltAndRunOnAHostThreadParksItsLogLinesFromTheFirst)
{
    // A host that builds the instance on its own thread (as LV2 hosts do) and processes there, with
    // the log at its most verbose and every line forced to disk, before any timer of the message
    // thread has run: that thread's lines park from the first (the banner) on, and the message thread
    // writes them at its next tick.
    const int savedLevel = OvLogGetLevel(), savedDecor = OvLogGetDecor(), savedFlush = OvLogGetFlushLevel();
    const auto setLogPrefs = [](bool on)
    {
        OvPrefsStore prefs = openPrefsStore(getPrefsFile());
        for (const char* key : {OvPrefKey::logLevel, OvPrefKey::logFlushLevel})
            if (on)
                prefs.file->setValue(key, OvLogLevelDetailed);
            else
                prefs.file->removeValue(key);
        prefs.file->saveIfNeeded();
    };
    setLogPrefs(true);
    getLogFile().deleteFile();
    ASSERT_EQ(TrvProcessorConfig::sharedLogHolders(), 0); // this instance opens the log

    std::unique_ptr<TrvProcessor> processor;
    BlockRunCost cost;
    std::thread host(
        [&]
        {
            processor = makeProcessor();
            processor->prepareToPlay(48000.0, 256);
            cost = runAutomatedBlocks(*processor);
        });
    host.join();
    EXPECT_EQ(OvLogGetLevel(), OvLogLevelDetailed);
    expectNeverBlocked(cost);

    processor->runLatencyWatch(); // the message thread writes what the host thread parked
    const juce::String text = getLogFile().loadFileAsString();
    EXPECT_TRUE(text.contains("Log started at level 5"));
    EXPECT_TRUE(text.contains("OvProcessor product: "));
    processor.reset(); // the last holder closes the log
    setLogPrefs(false);
    OvLogSetLevel(savedLevel);
    OvLogSetDecor(savedDecor);
    OvLogSetFlushLevel(savedFlush);
}

TEST(TrvProcessor, LayoutsAreMonoAndStereoOnly)
{
    auto processor = makeProcessor();
    const auto layout = [](juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    using S = juce::AudioChannelSet;
    EXPECT_TRUE(processor->checkBusesLayoutSupported(layout(S::mono(), S::mono())));
    EXPECT_TRUE(processor->checkBusesLayoutSupported(layout(S::stereo(), S::stereo())));
    EXPECT_FALSE(processor->checkBusesLayoutSupported(layout(S::mono(), S::stereo())));
    EXPECT_FALSE(processor->checkBusesLayoutSupported(layout(S::createLCR(), S::createLCR())));
}

TEST(TrvProcessor, HostAutomationOfTheLookaheadReachesTheHostWithoutAPrepare)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 512);
    processor->getOvParameter(6)->setValue(1.0f); // "5 ms", as a host's automation sets it
    processor->runLatencyWatch();                 // the watch's next tick
    EXPECT_EQ(processor->getLatencySamples(), 240); // 5 ms at 48 kHz
    processor->getBypassParameter()->setValue(1.0f);
    processor->runLatencyWatch();
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST(TrvProcessor, InstancesShareOneLogAndOnePresetChangeManager)
{
    const int logHolders = TrvProcessorConfig::sharedLogHolders();
    auto first = makeProcessor();
    auto second = makeProcessor();
    EXPECT_EQ(first->getPresetChangeMgr(), second->getPresetChangeMgr());
    EXPECT_EQ(TrvProcessorConfig::sharedLogHolders(), logHolders + 2);
    first.reset();
    EXPECT_EQ(TrvProcessorConfig::sharedPresetChangeMgrHolders(), 1);
    second.reset();
    EXPECT_EQ(TrvProcessorConfig::sharedPresetChangeMgrHolders(), 0);
    EXPECT_EQ(TrvProcessorConfig::sharedLogHolders(), logHolders);
}

TEST(TrvProcessor, PreferencesAreReadWithDefaultsAndStoredUnchanged)
{
    auto processor = makeProcessor();
    processor->setPrefMeterUpdateMsec(5);
    processor->setPrefGateVertAxis(2);
    EXPECT_EQ(processor->getPrefMeterUpdateMsec(), 20);
    EXPECT_EQ(processor->getPrefGateVertAxis(), 2);
    EXPECT_EQ(processor->getPrefs()->getFile(), getPrefsFile());
    juce::Array<int> scales;
    processor->getInterfaceScales(scales);
    EXPECT_EQ(scales, juce::Array<int>({100, 125, 150, 200}));
    processor->setPrefMeterUpdateMsec(50);
    processor->setPrefGateVertAxis(0);
}

} // namespace
