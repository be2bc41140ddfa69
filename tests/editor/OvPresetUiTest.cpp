// The editor's preset parts built and torn down as the editor does it.
#include "editor/OvPresetUi.h"

#include "editor/OvPluginMenuBar.h"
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
    editortest::TestEditor::pump(50);
    ui.reset();
    editor.reset();
    editortest::TestEditor::pump(50);
    EXPECT_EQ(readBytes(presetFile()), before);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

} // namespace
