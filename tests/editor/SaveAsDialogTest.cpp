// The naming dialogs: typed names, OK, Return, Cancel, Escape and the close button.
#include "editor/SaveAsDialog.h"

#include "tests/editor/DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using dialogtest::click;
using dialogtest::pressKey;
using dialogtest::typeText;
using dialogtest::waitFor;

TEST(SaveAsDialog, ReturnOrOkGiveTheTypedNameThroughTheSanitiserTheOthersCancel)
{
    struct Case
    {
        const char* how;
        bool ok;
    };
    const Case cases[] = {
        {"return", true}, {"ok", true}, {"cancel", false}, {"escape", false}, {"close", false}};
    for (const Case& c : cases)
    {
        bool closed = false, ok = false;
        juce::String name = "untouched";
        SaveAsDialog* dialog = showSaveAsDialog(
            [&](bool isOk, const juce::String& text)
            {
                closed = true;
                ok = isOk;
                name = text;
            });
        juce::Component::SafePointer<SaveAsDialog> safe(dialog);
        SaveAsPresetComponent& panel = dialog->getPanel();
        // On screen, the name field has the keys without a click.
        ASSERT_TRUE(editortest::waitForWindowFocus(*dialog)) << c.how;
        ASSERT_TRUE(waitFor([&] { return panel.getNameField().hasKeyboardFocus(false); })) << c.how;
        EXPECT_EQ(panel.getPresetName(), "");
        typeText(panel.getNameField(), "My \"x\"");
        EXPECT_EQ(panel.getPresetName(), "My \"x\"");
        const juce::String how = c.how;
        if (how == "return")
            pressKey(panel.getNameField(), juce::KeyPress(juce::KeyPress::returnKey));
        else if (how == "ok")
            click(panel.getOkButton());
        else if (how == "cancel")
            click(panel.getCancelButton());
        else if (how == "escape")
            pressKey(panel.getNameField(), juce::KeyPress(juce::KeyPress::escapeKey));
        else
            click(*dialog->getCloseButton());
        ASSERT_TRUE(waitFor([&] { return closed && safe == nullptr; })) << c.how;
        EXPECT_EQ(ok, c.ok) << c.how;
        // A double quote cannot be carried by the preset file: the sanitiser makes it an apostrophe.
        EXPECT_EQ(name, c.ok ? "My 'x'" : "") << c.how;
    }
}

TEST(SaveAsDialog, TheRenameDialogStartsWithTheWholeNameSelectedSoTypingReplacesIt)
{
    juce::String name;
    bool closed = false;
    RenameDialog* dialog = showRenameDialog("Old Name",
                                            [&](bool ok, const juce::String& text)
                                            {
                                                closed = ok;
                                                name = text;
                                            });
    EXPECT_EQ(dialog->getName(), "Rename");
    auto& field = dialog->getPanel().getNameField();
    EXPECT_EQ(field.getHighlightedText(), "Old Name");
    typeText(field, "New");
    pressKey(field, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(name, "New");
}

} // namespace
