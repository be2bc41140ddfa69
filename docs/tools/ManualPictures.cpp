// Draws the pictures of the user manual offscreen (no window, no display needed): the editor
// with its menu bar after some speech-like audio has run through the processor, the About box,
// the preset manager, the Save As dialog and the preset menu's parts. Usage:
//     TarvexManualPictures <output folder>
// The program runs in a temporary HOME so it never touches the user's presets or preferences.
#include "editor/AboutDialog.h"
#include "editor/OvPluginMenuBar.h"
#include "editor/OvPresetUi.h"
#include "editor/PresetMgrWindow.h"
#include "editor/SaveAsDialog.h"
#include "editor/TrvEditor.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/TrvProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// True needs both an opened stream and a completed encode; the outcome is also printed with the
// full path, so a failed picture shows in the console.
bool writePng(const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file starts writing at its end, so without this delete a
    // second run would add the new PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    const bool ok = out.openedOk() && png.writeImageToStream(image, out);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8());
    return ok;
}

// The component drawn at scale times its size.
juce::Image draw(juce::Component& component, float scale = 2.0f)
{
    // The image starts fully transparent, and its size follows the component: the 348 x 272 About
    // panel at the default scale 2 gives 696 x 544 pixels.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(component.getWidth() * scale),
                      juce::roundToInt(component.getHeight() * scale), true);
    juce::Graphics g(image);
    // The scale must be set before painting, so text and shapes are rendered at the larger size
    // instead of being enlarged afterwards.
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

// Speech-like bursts with pauses through the processor, block by block, letting the editor's timers run.
void runAudio(TrvProcessor& processor, double seconds)
{
    const double rate = 48000.0;
    const int block = 512;
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // The fixed seed gives the same hiss on every run.
    juce::Random random(7);
    // Counts samples across blocks, so the tone and the pauses run on without a jump at block
    // edges.
    int64_t n = 0;
    // Whole blocks only: 4 s gives 4 * 48000 / 512 = 375 blocks; a remainder would be dropped.
    const int blocks = static_cast<int>(seconds * rate / block);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            const double t = static_cast<double>(n) / rate;
            // A cycle of 0.6 s of voice and 0.5 s of pause. In a 4 s run the last burst starts at
            // 3.3 s and ends at 3.9 s, so the run finishes in a pause.
            const bool talking = std::fmod(t, 1.1) < 0.6;
            const float voice =
                talking ? 0.3f * static_cast<float>(
                                     std::sin(2.0 * juce::MathConstants<double>::pi * 180.0 * t) *
                                     (0.6 + 0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 3.0 * t)))
                        : 0.0f;
            // Noise within +-0.004, about -48 dBFS at its peak, which also fills the pauses.
            const float hiss = 0.004f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample(0, i, voice + hiss);
            buffer.setSample(1, i, voice + hiss);
        }
        processor.processBlock(buffer, midi);
        if (b % 5 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    // A longer turn of the message loop at the end lets timers and queued updates catch up with
    // the last blocks before anything is drawn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(120);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // A relative argument is taken from the working directory; an absolute one is used as it
    // stands.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    // mkdtemp overwrites the six X characters in place, so home holds the real folder name
    // afterwards.
    std::string home = (std::filesystem::temp_directory_path() / "tarvex-manual-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr)
        return 2;
    // The environment must change before JUCE and the processor start, since they may look up
    // folders from then on. The XDG variables go too, because they would take precedence over
    // HOME.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    // An existing folder counts as success. A failure here does not stop the run but makes the
    // exit code 1.
    bool ok = out.createDirectory().wasOk();
    {
        // Declared first so that it outlives the processor and the components in the blocks below,
        // which need JUCE running while they are destroyed.
        juce::ScopedJuceInitialiser_GUI gui;
        auto processor = std::make_unique<TrvProcessor>();
        processor->initialise();
        {
            // The inner block destroys the editor while the processor it refers to still exists.
            auto editor = std::make_unique<TrvEditor>(*processor);
            OvPresetUi& presets = editor->getPresetUi();
            presets.getManager().selectPreset(2); // "Medium Gate"
            runAudio(*processor, 4.0);
            presets.getMenuBar().timerCallback();
            // writePng stands left of && so that a picture is still attempted after an earlier one
            // failed.
            ok = writePng(draw(*editor), out.getChildFile("editor.png")) && ok;
            ok = writePng(draw(presets.getMenuBar()), out.getChildFile("menubar.png")) && ok;
        }
        {
            AboutComponent about(*processor);
            ok = writePng(draw(about), out.getChildFile("about.png")) && ok;
        }
        {
            PresetMgrComponent manager;
            juce::Array<PresetRecord*> records;
            for (const char* name : {"Dialogue soft", "Interview room", "Field take"})
                records.add(PresetRecordCreate(name, "Tarvex 6", 607, 10));
            manager.setPresets(records);
            manager.getList().getListBox().selectRow(1);
            ok = writePng(draw(manager), out.getChildFile("presetmanager.png")) && ok;
        }
        {
            SaveAsPresetComponent saveAs("Interview room");
            ok = writePng(draw(saveAs), out.getChildFile("saveas.png")) && ok;
        }
        processor.reset();
    }
    // The error_code overload does not throw, and a failed cleanup leaves the exit code alone.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return ok ? 0 : 1;
}
