// The About box: its lines and logo, and every way of closing it.
#include "editor/AboutDialog.h"

#include "editor/OvDialogs.h"
#include "plugin/OvEnvironment.h"
#include "tests/editor/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using dialogtest::click;
using dialogtest::pressKey;
using dialogtest::waitFor;

// One showing of the box and its outcome. The dialog's callback captures this, so the object must
// stay where it is and live until the box has closed. A result of -1 means that no close code has
// arrived yet.
struct AboutRun
{
    explicit AboutRun(juce::AudioProcessor& processor)
    {
        dialog = showAboutDialog(processor, [this](int r) { result = r; });
        // The SafePointer turns null when the dialog is deleted, so the deletion can be detected
        // without touching the raw pointer, which dangles from then on.
        safe = dialog;
        onScreen = editortest::waitForWindowFocus(*dialog);
    }
    // Waits until the callback has delivered a code and the window is deleted, in whichever order
    // the two happen.
    bool closed()
    {
        return waitFor([this] { return result >= 0 && safe == nullptr; });
    }

    AboutDialog* dialog;
    juce::Component::SafePointer<AboutDialog> safe;
    bool onScreen = false; // whether it got the focus
    int result = -1;
};

TEST(AboutDialog, ShowsTheVersionLineTheBuildDateAndTheBuiltInLogo)
{
    auto processor = editortest::makeProcessor();
    AboutComponent panel(*processor);
    EXPECT_EQ(panel.getWidth(), 348);
    EXPECT_EQ(panel.getHeight(), 272);
    EXPECT_EQ(panel.getProductLabel().getText(), getVersionString(processor->wrapperType));
    EXPECT_EQ(panel.getBuildDateLabel().getText(), "Build date: " + getBuildDate());
    ASSERT_TRUE(panel.getLogo().isValid());
    EXPECT_EQ(panel.getLogo().getWidth(), 254);
    EXPECT_EQ(panel.getLogo().getHeight(), 114);

    // A second box shares the decoded logo.
    AboutComponent second(*processor);
    // Compares the pixel-data pointers, so an equal but separately decoded image would fail.
    EXPECT_EQ(second.getLogo().getPixelData(), panel.getLogo().getPixelData());

    // The panel fill around the logo; the logo itself sits at (44, 13): centred in a 132-pixel-high box.
    const juce::Image picture = editortest::snapshot(panel);
    EXPECT_EQ(picture.getPixelAt(5, 5).getARGB(), OvDialogColours::panelFill);
    int logoPixels = 0;
    // Samples every fourth pixel of the logo's area, which ends at x = 44 + 254 = 298 and y = 13 +
    // 114 = 127: 64 columns by 29 rows, 1856 samples. More than 50 must differ from the fill,
    // which shows that the logo was really painted.
    for (int y = 13; y < 127; y += 4)
        for (int x = 44; x < 298; x += 4)
            logoPixels += picture.getPixelAt(x, y).getARGB() != OvDialogColours::panelFill ? 1 : 0;
    EXPECT_GT(logoPixels, 50);
}

TEST(AboutDialog, ReturnAndOkCloseWithOneTheCloseButtonEscapeAndTheBackgroundWithZero)
{
    auto processor = editortest::makeProcessor();
    struct Case
    {
        const char* how;
        int expected;
    };
    // "background" clicks the panel at (10, 250), near the lower left corner of its 348 x 272
    // area.
    const Case cases[] = {{"return", 1}, {"ok", 1}, {"close", 0}, {"escape", 0}, {"background", 0}};
    for (const Case& c : cases)
    {
        // Each case needs a fresh box, because the previous one was closed and deleted.
        AboutRun run(*processor);
        ASSERT_NE(run.dialog, nullptr);
        ASSERT_TRUE(run.onScreen) << c.how;
        const juce::String how = c.how;
        if (how == "return")
            pressKey(*run.dialog, juce::KeyPress(juce::KeyPress::returnKey));
        else if (how == "ok")
            click(run.dialog->getPanel().getOkButton());
        else if (how == "close")
            click(*run.dialog->getCloseButton());
        else if (how == "escape")
            pressKey(*run.dialog, juce::KeyPress(juce::KeyPress::escapeKey));
        else
            click(run.dialog->getPanel(), 1, {10, 250});
        ASSERT_TRUE(run.closed()) << c.how;
        EXPECT_EQ(run.result, c.expected) << c.how;
    }
}

TEST(AboutDialog, AClickOnALabelLeavesItOpen)
{
    auto processor = editortest::makeProcessor();
    AboutRun run(*processor);
    ASSERT_TRUE(run.onScreen);
    click(run.dialog->getPanel().getProductLabel());
    EXPECT_TRUE(run.dialog->isCurrentlyModal());
    editortest::TestEditor::pump(50); // whatever the click set off
    EXPECT_NE(run.safe, nullptr);
    EXPECT_EQ(run.result, -1);
    // Closes the box before run goes out of scope, since the callback writes into run.
    run.dialog->closeButtonPressed();
    EXPECT_TRUE(run.closed());
}

} // namespace
