// The editor's preset parts built and torn down as the editor does it.
#include "editor/OvPresetUi.h"

#include "editor/OvPluginMenuBar.h"
#include "editor/SaveAsDialog.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/plugin/PresetMgrFixture.h"

#include <gtest/gtest.h>

namespace
{

using OvPresetUiTest = PresetFileTest;

TEST_F(OvPresetUiTest, ClosingAndReopeningTheEditorKeepsSettingsAAndBAndTheirUndoCopies)
{
    auto processor = editortest::makeProcessor();
    auto editor = std::make_unique<editortest::TestEditor>(*processor);
    auto ui = std::make_unique<OvPresetUi>(*editor, nullptr);
    ui->attach(editor->getContent());
    EXPECT_EQ(ui->getMenuBar().getParentComponent(), &editor->getContent());
    ui->getManager().selectB();
    ui->getManager().selectPreset(3); // B := Mild Gate, its undo copy Fast Gate
    ui.reset();
    editor.reset();

    editor = std::make_unique<editortest::TestEditor>(*processor);
    ui = std::make_unique<OvPresetUi>(*editor, nullptr);
    ui->attach(editor->getContent());
    EXPECT_EQ(ui->getManager().getCurrentSettingIndex(), 1);
    EXPECT_TRUE(ui->getMenuBar().getButton(OvPluginMenuBar::kSettingB).getToggleState());
    EXPECT_EQ(ui->getManager().getCurrentSettingName(), "Mild Gate");
    ui->getManager().Undo();
    EXPECT_EQ(ui->getManager().getCurrentSettingName(), "Fast Gate");
}

TEST_F(OvPresetUiTest, AManagerWindowStillOpenWhenTheEditorClosesCommitsNothing)
{
    writeBytes(presetFile(), twoUserPresets());
    const std::string before = readBytes(presetFile());
    auto processor = editortest::makeProcessor();
    auto editor = std::make_unique<editortest::TestEditor>(*processor);
    auto ui = std::make_unique<OvPresetUi>(*editor, nullptr);
    ui->attach(editor->getContent());
    ui->getMenuBar().presetMenuCallback(OvPluginMenuBar::kManagerId);
    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE(dialogtest::waitFor([&] { return modal->getNumModalComponents() > 0; }));
    const juce::Component::SafePointer<juce::Component> window(modal->getModalComponent(0));
    ui.reset();
    editor.reset();
    // Gone, and whatever its end runs has run.
    ASSERT_TRUE(dialogtest::waitFor([&] { return window == nullptr; }));
    EXPECT_EQ(readBytes(presetFile()), before);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(OvPresetUiTest, SaveAsFromTheMenuOfAFocusedEditorTakesTypingAndEscapeWithoutAClick)
{
    auto processor = editortest::makeProcessor();
    auto editor = std::make_unique<editortest::TestEditor>(*processor);
    auto ui = std::make_unique<OvPresetUi>(*editor, nullptr);
    ui->attach(editor->getContent());
    ASSERT_TRUE(editor->showOnScreen());
    // A popup menu of the editor whose item opens the dialog, chosen with the keyboard as a user may: the
    // dialog opens while the menu's window goes away.
    juce::PopupMenu menu;
    menu.addItem(1, "Save As...");
    OvPluginMenuBar* bar = &ui->getMenuBar();
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(bar),
                       [bar](int id)
                       {
                           if (id == 1)
                               bar->presetMenuCallback(OvPluginMenuBar::kSaveAsId);
                       });
    juce::Component::SafePointer<juce::Component> menuWindow;
    ASSERT_TRUE(dialogtest::waitFor(
        [&]
        {
            menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent(0);
            return menuWindow != nullptr && menuWindow->isShowing() && menuWindow->getPeer() != nullptr;
        }));
    // The menu is still up (it closes at once if the editor's window has lost the focus meanwhile).
    ASSERT_NE(menuWindow, nullptr);
    menuWindow->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
    menuWindow->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(dialogtest::waitFor([&] { return ui->getMenuBar().getOpenDialog() != nullptr; }));
    auto* dialog = dynamic_cast<SaveAsDialog*>(ui->getMenuBar().getOpenDialog());
    ASSERT_NE(dialog, nullptr);
    juce::Component::SafePointer<SaveAsDialog> safe(dialog);
    juce::TextEditor& field = dialog->getPanel().getNameField();
    // The dialog's window has the focus as the system sees it; then the editor's window must not take it
    // back (nothing to wait for: a short settle).
    ASSERT_TRUE(dialogtest::waitFor(
        [&] { return field.hasKeyboardFocus(false) && editortest::hasWindowFocus(*dialog); }));
    editortest::TestEditor::pump(200);
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    dialog->getPeer()->handleKeyPress(juce::KeyPress('x', {}, 'x'));
    EXPECT_EQ(field.getText(), "x");
    dialog->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(dialogtest::waitFor([&] { return safe == nullptr; }));
}

} // namespace
