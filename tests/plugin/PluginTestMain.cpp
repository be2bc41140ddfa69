// Entry point of the in-process plug-in tests: points HOME at a fresh temporary folder
// (so no test touches the user's own preferences, presets or log), starts JUCE's
// message manager, runs the tests and removes the folder.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // JUCE loads the X11 client library itself and unloads it when it shuts down, while Xlib still
    // holds its locale and input-method tables from its own globals: LeakSanitizer would report
    // those tables as leaks of an unloaded module. Keeping the library loaded until the process
    // ends keeps them reachable (JUCE's load then finds it already there).
    dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    // A test that starts this program again as a second process hands it its HOME.
    const char* given = std::getenv("TARVEX_TEST_HOME");
    std::string home = given != nullptr
                           ? given
                           : (std::filesystem::temp_directory_path() / "tarvex-plugin-tests-XXXXXX").string();
    if (given == nullptr && mkdtemp(home.data()) == nullptr)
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
    if (given == nullptr)
        std::filesystem::remove_all(home, ignored);
    return result;
}
