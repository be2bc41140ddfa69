// Entry point of the editor tests: points HOME at a fresh temporary folder (no test touches the
// user's own preferences, presets or log), starts JUCE's GUI message manager, runs the tests and
// removes the folder.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    std::string home = (std::filesystem::temp_directory_path() / "tarvex-editor-tests-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr)
        return 2;
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
