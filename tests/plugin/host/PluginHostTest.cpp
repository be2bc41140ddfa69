// Loads the installed VST3 and LV2 bundles through JUCE's own hosting classes, the way
// a Linux host does, and drives them as a host would. HOME points at a temporary folder
// into which the build's install step has copied the bundles.
#include "tests/plugin/host/HostedPlugin.h"
#include "tests/support/WindowWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLookahead = 96; // "Fast Gate" looks 2 ms ahead: 96 samples at 48 kHz

// A 1 kHz sine of the given peak on every channel, run through the plug-in in host blocks;
// returns channel 0 of input and output.
struct SineRun
{
    std::vector<float> in, out;
};

SineRun runSine(HostedPlugin& plugin, float peak, int numSamples)
{
    auto& instance = plugin.instance();
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    SineRun run;
    juce::AudioBuffer<float> buffer(channels, kBlock);
    for (int done = 0; done < numSamples; done += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const float x =
                peak * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (done + i) / kRate);
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample(ch, i, x);
            run.in.push_back(x);
        }
        plugin.process(buffer);
        for (int i = 0; i < kBlock; ++i)
            run.out.push_back(buffer.getSample(0, i));
    }
    return run;
}

// Largest |out[i] - in[i - delay]| from sample begin on.
float maxDelayedError(const SineRun& run, int delay, int begin)
{
    float worst = 0.0f;
    for (size_t i = (size_t)begin; i < run.out.size(); ++i)
        worst = std::max(worst, std::abs(run.out[i] - run.in[i - (size_t)delay]));
    return worst;
}

// Largest |out[i]| from sample begin on.
float peakFrom(const std::vector<float>& x, int begin)
{
    float peak = 0.0f;
    for (size_t i = (size_t)begin; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

// Sets a host-side parameter as host automation does.
void automate(HostedPlugin& plugin, const char* name, float normalised)
{
    auto* param = plugin.findParameter(name);
    ASSERT_NE(param, nullptr) << name;
    param->setValueNotifyingHost(normalised);
}

// Lets the plug-in's and the host's message threads deliver what is pending, with a block between.
void settle(HostedPlugin& plugin)
{
    juce::AudioBuffer<float> silence(plugin.instance().getTotalNumOutputChannels(), kBlock);
    for (int i = 0; i < 3; ++i)
    {
        silence.clear();
        plugin.process(silence);
        HostedPlugin::pumpMessages(100);
    }
}

class HostedFormat : public ::testing::TestWithParam<HostFormat>
{
};

TEST_P(HostedFormat, HostFindsTheProductWithItsIdentity)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.describe()) << plugin.error();
    const auto& desc = plugin.description();
    EXPECT_EQ(desc.name, "Tarvex 6");
    EXPECT_EQ(desc.manufacturerName, "Orvell");
    EXPECT_FALSE(desc.isInstrument);
    if (GetParam() == HostFormat::vst3)
    {
        EXPECT_EQ(desc.version, "6.7.0");
    }
}

TEST_P(HostedFormat, LoadsWithStereoBusesAndNoMidi)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(48000.0, 512)) << plugin.error();
    auto& instance = plugin.instance();
    EXPECT_EQ(instance.getName(), "Tarvex 6");
    EXPECT_EQ(instance.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(instance.acceptsMidi());
    EXPECT_FALSE(instance.producesMidi());
}

TEST_P(HostedFormat, OffersMonoAndStereoButNeverMonoToStereo)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(48000.0, 512)) << plugin.error();
    auto& instance = plugin.instance();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add(mono);
    monoToStereo.outputBuses.add(stereo);
    EXPECT_FALSE(plugin.relayout(monoToStereo));
    EXPECT_EQ(instance.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance.getMainBusNumOutputChannels(), 2);

    if (GetParam() == HostFormat::vst3) // an LV2 bundle fixes its port count
    {
        juce::AudioProcessor::BusesLayout monoToMono;
        monoToMono.inputBuses.add(mono);
        monoToMono.outputBuses.add(mono);
        EXPECT_TRUE(plugin.relayout(monoToMono));
        EXPECT_EQ(instance.getMainBusNumInputChannels(), 1);
        EXPECT_EQ(instance.getMainBusNumOutputChannels(), 1);
        const SineRun run = runSine(plugin, 0.1f, 24000);
        EXPECT_LT(maxDelayedError(run, kLookahead, 9600), 1e-4f); // the mono chain gates the same way
    }
}

TEST_P(HostedFormat, SeesTenNamedParametersAndTheBypass)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    const char* names[] = {"Tarvex enable", "Tarvex mon", "Gate thresh", "Gate ratio",  "Gate att",
                           "Gate rel",      "Gate look",  "Gate knee",   "Tarvex gain", "Tarvex mon gain"};
    // Normalised "Fast Gate", the start-up state and the defaults.
    const float defaults[] = {1, 0, 0.444444f, 1, 0, 0.447473f, 0.666667f, 0, 0.5f, 0.5f};
    const auto params = plugin.instance().getParameters();
    EXPECT_EQ(params.size(), 11); // the ten and the bypass
    for (int i = 0; i < 10; ++i)
    {
        // A VST3 host keeps the plug-in's order; an LV2 host orders the parameters itself.
        auto* param = GetParam() == HostFormat::vst3 ? params[i] : plugin.findParameter(names[i]);
        ASSERT_NE(param, nullptr) << names[i];
        EXPECT_EQ(param->getName(128), names[i]);
        EXPECT_NEAR(param->getDefaultValue(), defaults[i], 1e-5f) << names[i];
        EXPECT_NEAR(param->getValue(), defaults[i], 1e-5f) << names[i];
    }
    ASSERT_NE(plugin.instance().getBypassParameter(), nullptr);
    EXPECT_EQ(plugin.instance().getBypassParameter()->getValue(), 0.0f);
    if (GetParam() == HostFormat::vst3) // an LV2 host formats texts itself
    {
        EXPECT_EQ(params[2]->getText(params[2]->getValue(), 64), "-40.0");
        EXPECT_EQ(params[6]->getText(params[6]->getValue(), 64), "2 ms");
        EXPECT_EQ(plugin.instance().getBypassParameter()->getName(64), "Bypass");
    }
}

TEST_P(HostedFormat, ReportsTheLookaheadLatencyAfterPrepare)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    settle(plugin);
    EXPECT_EQ(plugin.instance().getLatencySamples(), kLookahead);
}

TEST_P(HostedFormat, LoudSineComesOutUnchangedLateByTheLatency)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    const SineRun run = runSine(plugin, 0.1f, 48000);         // -20 dBFS, far above the -40 dB threshold
    EXPECT_LT(maxDelayedError(run, kLookahead, 9600), 1e-4f); // after 0.2 s: unity gain
}

TEST_P(HostedFormat, QuietSineIsGatedAtLeast40dBDown)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    const SineRun run = runSine(plugin, 0.001f, 48000);  // -60 dBFS, 20 dB under the threshold
    EXPECT_LT(peakFrom(run.out, 24000), 0.001f * 0.01f); // once the gate has closed
}

TEST_P(HostedFormat, MonitorPlaysWhatTheGateRemoves)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    automate(plugin, "Tarvex mon", 1.0f);
    const SineRun loud = runSine(plugin, 0.1f, 48000);
    EXPECT_LT(peakFrom(loud.out, 24000), 0.1f * 0.01f); // the gate removes nothing of it
    const SineRun quiet = runSine(plugin, 0.001f, 48000);
    EXPECT_NEAR(peakFrom(quiet.out, 24000), 0.001f, 0.001f * 0.12f); // all of it, within 1 dB
}

TEST_P(HostedFormat, BypassGivesTheInputBackUnchangedAndUndelayed)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    bypass->setValueNotifyingHost(1.0f);
    const SineRun run = runSine(plugin, 0.001f, 48000);
    EXPECT_LT(maxDelayedError(run, 0, 24000), 1e-7f);
    settle(plugin);
    EXPECT_EQ(plugin.instance().getLatencySamples(), 0);
}

TEST_P(HostedFormat, AutomatedLookaheadReachesTheHostsLatency)
{
    HostedPlugin plugin(GetParam());
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    automate(plugin, "Gate look", 1.0f); // "5 ms"
    settle(plugin);
    EXPECT_EQ(plugin.instance().getLatencySamples(), 240); // 5 ms at 48 kHz
    const SineRun run = runSine(plugin, 0.1f, 48000);
    EXPECT_LT(maxDelayedError(run, 240, 9600), 1e-4f);
}

TEST_P(HostedFormat, StateIsSavedAndRestoredIntoANewInstance)
{
    juce::MemoryBlock state;
    {
        HostedPlugin plugin(GetParam());
        ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
        automate(plugin, "Gate thresh", 0.25f);
        automate(plugin, "Gate knee", 1.0f);
        automate(plugin, "Tarvex mon gain", 0.75f);
        settle(plugin);
        plugin.instance().getStateInformation(state);
    }
    HostedPlugin restored(GetParam());
    ASSERT_TRUE(restored.load(kRate, kBlock)) << restored.error();
    juce::MemoryBlock fresh;
    restored.instance().getStateInformation(fresh);
    EXPECT_NE(fresh, state);
    restored.instance().setStateInformation(state.getData(), (int)state.getSize());
    settle(restored);
    juce::MemoryBlock again;
    restored.instance().getStateInformation(again);
    EXPECT_EQ(again, state);
    // The host's own controls show the restored values: a VST3 host reads them back, an LV2 host
    // learns them from the plug-in's patch:Set messages of the next blocks.
    EXPECT_NEAR(restored.findParameter("Gate thresh")->getValue(), 0.25f, 1e-5f);
    EXPECT_NEAR(restored.findParameter("Gate knee")->getValue(), 1.0f, 1e-5f);
    EXPECT_NEAR(restored.findParameter("Tarvex mon gain")->getValue(), 0.75f, 1e-5f);
}

TEST(HostedLv2, EnableOfZeroStaysZeroWhileTheEnabledPortStaysOn)
{
    HostedPlugin plugin(HostFormat::lv2);
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    automate(plugin, "Tarvex enable", 0.0f);
    // 100 blocks with the host's "enabled" port on: the gate stays off, so a quiet sine passes
    // ungated and undelayed.
    const SineRun run = runSine(plugin, 0.001f, 100 * kBlock);
    EXPECT_LT(maxDelayedError(run, 0, 90 * kBlock), 1e-7f);
}

// What the host learns of one parameter through its listener: changes, and whether a gesture was
// open when each arrived.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override
    {
        values.push_back(value);
        insideGesture.push_back(open > 0);
    }
    void parameterGestureChanged(int, bool starting) override
    {
        open += starting ? 1 : -1;
        begins += starting ? 1 : 0;
        ends += starting ? 0 : 1;
    }
    bool allInsideGestures() const
    {
        return std::all_of(insideGesture.begin(), insideGesture.end(), [](bool inside) { return inside; });
    }
    std::vector<float> values;
    std::vector<bool> insideGesture;
    int open = 0, begins = 0, ends = 0;
};

// Runs xdotool with arguments (real X input events) while the message loop runs, then runs the loop until
// handled() says the events have arrived (each wait at most 30 s).
void runXdotool(const juce::StringArray& arguments, const std::function<bool()>& handled)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    juce::ChildProcess xdotool;
    ASSERT_TRUE(xdotool.start(command));
    ASSERT_TRUE(windowwait::waitUntil([&] { return !xdotool.isRunning(); }));
    windowwait::waitUntil(handled);
}

// The hosted VST3's editor driven with real mouse events: dragging the threshold knob up reaches the
// host inside a gesture.
TEST(HostedVst3, EditorKnobDragReachesTheHostInsideAGesture)
{
    if (juce::SystemStats::getEnvironmentVariable("TARVEX_SHOT_DIR", {}).isEmpty())
        GTEST_SKIP() << "needs the display of editor-screenshot.sh";
    HostedPlugin plugin(HostFormat::vst3);
    ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
    auto* thresh = plugin.findParameter("Gate thresh");
    ASSERT_NE(thresh, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.instance().createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    juce::DocumentWindow window("Tarvex 6 VST3 host", juce::Colours::black, 0);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(60, 60);
    window.setVisible(true);
    // Focused: the window manager has placed the window, so the editor's screen position is final.
    ASSERT_TRUE(windowwait::waitForWindowFocus(window));

    GestureRecorder host;
    thresh->addListener(&host);
    const float before = thresh->getValue();
    const auto origin = editor->getScreenPosition();
    const auto at = [&](int x, int y) {
        return juce::StringArray{"mousemove", "--sync", juce::String(origin.x + x), juce::String(origin.y + y)};
    };
    // Knob 0 lies at (655, 101, 44, 36): press on its centre and drag 60 pixels up.
    juce::StringArray drag = at(677, 119);
    drag.addArray({"sleep", "0.2", "mousedown", "1"});
    for (int dy = 10; dy <= 60; dy += 10)
    {
        drag.addArray(at(677, 119 - dy));
        drag.addArray({"sleep", "0.05"});
    }
    drag.addArray({"mouseup", "1"});
    runXdotool(drag, [&] { return host.begins >= 1 && host.begins == host.ends; }); // the release arrived
    EXPECT_GT(thresh->getValue(), before);
    EXPECT_FALSE(host.values.empty());
    EXPECT_TRUE(host.allInsideGestures());
    EXPECT_GE(host.begins, 1);
    EXPECT_EQ(host.begins, host.ends);

    thresh->removeListener(&host);
    window.clearContentComponent();
}

// The editor of the hosted VST3 in a real window: at each interface scale the window takes the
// scaled size, and an X screenshot of it (ImageMagick's import) shows the panel. Needs a display
// with a window manager: editor-screenshot.sh provides one and names the folder for the pictures in
// TARVEX_SHOT_DIR; skipped without it.
TEST(HostedVst3, EditorOpensOnScreenAtEachInterfaceScale)
{
    if (juce::SystemStats::getEnvironmentVariable("TARVEX_SHOT_DIR", {}).isEmpty())
        GTEST_SKIP() << "needs the display of editor-screenshot.sh";
    const juce::File prefsFile = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                     .getChildFile("Orvell/Tarvex 6/Tarvex 6 Prefs.xml");
    const juce::File shotDir(juce::SystemStats::getEnvironmentVariable("TARVEX_SHOT_DIR", {}));
    for (const int scale : {100, 150, 200})
    {
        prefsFile.getParentDirectory().createDirectory();
        prefsFile.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"InterfaceScale\" val=\"" + juce::String(scale) +
                                  "\"/>\n</PROPERTIES>\n");
        HostedPlugin plugin(HostFormat::vst3);
        ASSERT_TRUE(plugin.load(kRate, kBlock)) << plugin.error();
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.instance().createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        const int width = 768 * scale / 100, height = 268 * scale / 100;
        {
            juce::DocumentWindow window("Tarvex 6 VST3 host", juce::Colours::black, 0);
            window.setUsingNativeTitleBar(true);
            window.setContentNonOwned(editor.get(), true);
            window.setTopLeftPosition(40, 40);
            window.setVisible(true);
            ASSERT_TRUE(windowwait::waitForWindowFocus(window)) << scale;
            EXPECT_EQ(editor->getWidth(), width) << scale;
            EXPECT_EQ(editor->getHeight(), height) << scale;

            auto* peer = editor->getPeer();
            ASSERT_NE(peer, nullptr);
            const juce::File shot = shotDir.getChildFile("vst3-editor-" + juce::String(scale) + ".png");
            juce::Image picture;
            // The panel, not an empty window: many colours along a row through the controls, and the
            // far corner of the scaled panel drawn (scaled, not cut).
            const auto rowColours = [&]
            {
                juce::Array<juce::uint32> colours;
                for (int x = 0; x < width && x < picture.getWidth(); x += 3)
                    colours.addIfNotAlreadyThere(picture.getPixelAt(x, height * 119 / 268).getARGB());
                return colours.size();
            };
            // The window paints on a message of its own: shoot again (every half second, up to 30 s)
            // until the picture shows the panel.
            for (int attempt = 0; attempt < 60; ++attempt)
            {
                juce::ChildProcess import;
                ASSERT_TRUE(import.start(
                    juce::StringArray{"import", "-window",
                                      juce::String((juce::pointer_sized_uint)peer->getNativeHandle()),
                                      shot.getFullPathName()}));
                import.waitForProcessToFinish(20000);
                picture = juce::ImageFileFormat::loadFrom(shot);
                if (picture.isValid() && rowColours() > 15)
                    break;
                HostedPlugin::pumpMessages(500);
            }
            ASSERT_TRUE(picture.isValid()) << scale;
            EXPECT_GE(picture.getWidth(), width) << scale;
            EXPECT_GE(picture.getHeight(), height) << scale;
            EXPECT_GT(rowColours(), 15) << scale;
            window.clearContentComponent();
        }
        editor.reset();
    }
    prefsFile.deleteFile();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedFormat, ::testing::Values(HostFormat::vst3, HostFormat::lv2),
                         [](const auto& info) { return std::string(formatName(info.param)); });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
