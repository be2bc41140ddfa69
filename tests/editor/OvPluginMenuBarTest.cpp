// The menu bar over a real processor, preset list and manager: its buttons clicked with the
// mouse, the menus walked through their items, the dialogs, file choices and the manual.
#include "editor/OvPluginMenuBar.h"

#include "editor/AboutDialog.h"
#include "editor/SaveAsDialog.h"
#include "plugin/OvEnvironment.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/plugin/PresetMgrFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using dialogtest::click;
using dialogtest::pressKey;
using dialogtest::typeText;
using dialogtest::waitFor;

constexpr int kThresh = 2;

struct MenuItemSeen
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Every item of menu, submenus first-level flattened, in order.
std::vector<MenuItemSeen> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItemSeen> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
            items.push_back({item.itemID, item.text, item.isEnabled, item.isTicked});
    }
    return items;
}

const MenuItemSeen* find(const std::vector<MenuItemSeen>& items, int id)
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

class OvPluginMenuBarTest : public PresetFileTest
{
protected:
    void SetUp() override
    {
        PresetFileTest::SetUp();
        writeBytes(presetFile(), twoUserPresets());
        processor = editortest::makeProcessor();
        editor = std::make_unique<editortest::TestEditor>(*processor);
        list = std::make_unique<OvPresetMgr>();
        list->initFromProductDesc(kProductDesc);
        manager = std::make_unique<OvPluginPresetMgr>(*processor, editor.get());
        manager->addList(list.get());
        manager->reloadUserPresets();
        bar = std::make_unique<OvPluginMenuBar>(manager.get(), editor.get(), nullptr);
        bar->addToDesktop(0);
        bar->setVisible(true);
        editortest::TestEditor::pump(30);
    }
    void TearDown() override
    {
        bar.reset();
        editortest::TestEditor::pump(30);
        manager.reset();
        list.reset();
        editor.reset();
        processor.reset();
        PresetFileTest::TearDown();
    }
    float plain(int i) const { return processor->getParamValue(i); }

    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<editortest::TestEditor> editor;
    std::unique_ptr<OvPresetMgr> list;
    std::unique_ptr<OvPluginPresetMgr> manager;
    std::unique_ptr<OvPluginMenuBar> bar;
};

TEST_F(OvPluginMenuBarTest, TheBypassButtonMovesTheHostsBypassAndTheEnableTogether)
{
    auto& button = bar->getButton(OvPluginMenuBar::kBypass);
    auto* hostBypass = processor->getBypassParameter();
    click(button);
    EXPECT_TRUE(button.getToggleState());
    EXPECT_EQ(processor->getOvParameter(0)->getValue(), 0.0f); // "Tarvex enable" 0
    EXPECT_EQ(hostBypass->getValue(), 1.0f);                   // "Bypass" 1
    click(button);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(processor->getOvParameter(0)->getValue(), 1.0f);
    EXPECT_EQ(hostBypass->getValue(), 0.0f);

    // The host switches the product off: the editor's poll lights the button.
    processor->getOvParameter(0)->setValue(0.0f);
    bar->setBypassState(manager->isBypassed());
    EXPECT_TRUE(button.getToggleState());
}

TEST_F(OvPluginMenuBarTest, SettingButtonsApplyOnlyAChangeAndExactlyOneStaysOn)
{
    auto& a = bar->getButton(OvPluginMenuBar::kSettingA);
    auto& b = bar->getButton(OvPluginMenuBar::kSettingB);
    ASSERT_TRUE(a.getToggleState());
    manager->selectPreset(2);                         // A := Medium Gate
    manager->getSetting(1)->values[kThresh] = -33.0f; // B differs
    click(a);
    EXPECT_TRUE(a.getToggleState());
    EXPECT_FALSE(b.getToggleState());
    EXPECT_FLOAT_EQ(plain(kThresh), -18.0f); // nothing applied
    click(b);
    EXPECT_TRUE(b.getToggleState());
    EXPECT_FALSE(a.getToggleState());
    EXPECT_FLOAT_EQ(plain(kThresh), -33.0f); // B reached the host
    click(bar->getButton(OvPluginMenuBar::kUndo));
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kUndo).getToggleState());
    click(bar->getButton(OvPluginMenuBar::kCopy));
    EXPECT_FLOAT_EQ(manager->getSetting(0)->values[kThresh], manager->getSetting(1)->values[kThresh]);
}

TEST_F(OvPluginMenuBarTest, PreviousAndNextWrapOverFactoryAndUserPresets)
{
    click(bar->getButton(OvPluginMenuBar::kPrevious)); // from 0 to the last user preset
    EXPECT_EQ(list->getCurrentIndex(), 5);
    bar->timerCallback();
    EXPECT_EQ(bar->getNameText().getText(), "User Two");
    click(bar->getButton(OvPluginMenuBar::kNext));
    EXPECT_EQ(list->getCurrentIndex(), 0);
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kNext).getToggleState());
}

TEST_F(OvPluginMenuBarTest, ThePresetMenuListsPresetsUnderTheFixedIdsAndEnablesSaveOnlyForAModifiedUserPreset)
{
    auto items = itemsOf(bar->buildPresetMenu());
    // 4 factory presets (ids 1-4), 2 user presets (5, 6), then the five fixed items.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].text, "Fast Gate");
    EXPECT_TRUE(items[0].ticked);
    EXPECT_EQ(items[4].id, 5);
    EXPECT_EQ(items[4].text, "User One");
    EXPECT_FALSE(find(items, OvPluginMenuBar::kSaveId)->enabled); // a factory preset
    EXPECT_TRUE(find(items, OvPluginMenuBar::kManagerId)->enabled);

    bar->presetMenuCallback(5);
    EXPECT_EQ(manager->getCurrentSettingName(), "User One");
    EXPECT_FALSE(find(itemsOf(bar->buildPresetMenu()), OvPluginMenuBar::kSaveId)->enabled); // unchanged
    processor->setParamValue(kThresh, -12.0f);
    bar->timerCallback();
    items = itemsOf(bar->buildPresetMenu());
    EXPECT_TRUE(find(items, OvPluginMenuBar::kSaveId)->enabled);
    EXPECT_FALSE(find(items, 5)->ticked); // modified: nothing ticked
    bar->presetMenuCallback(OvPluginMenuBar::kSaveId);
    EXPECT_NE(readBytes(presetFile()).find("1 0 -12 10 1 100"), std::string::npos);
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kPresetMenu).getToggleState());
}

TEST_F(OvPluginMenuBarTest, PresetItemsNeverTakeTheIdsOfTheFixedItems)
{
    std::string many;
    for (int i = 0; i < 1100; ++i)
        many += "preset name = \"P" + std::to_string(i) +
                "\", plug = Tarvex 6, version = 607, numparam = 10\n"
                "1 0 -30 10 1 100\n2 1 0 0\n";
    writeBytes(presetFile(), many);
    manager->reloadUserPresets();
    int largestPresetId = 0, fixedItems = 0;
    for (const auto& item : itemsOf(bar->buildPresetMenu()))
    {
        if (item.id >= OvPluginMenuBar::kSaveAsId)
            ++fixedItems;
        else
            largestPresetId = std::max(largestPresetId, item.id);
    }
    EXPECT_EQ(largestPresetId, 999);
    EXPECT_EQ(fixedItems, 5);
}

TEST_F(OvPluginMenuBarTest, SaveAsNamesTheNewPresetAndTheNameShowsOnTheNextTick)
{
    LogCapture log(3);
    bar->presetMenuCallback(OvPluginMenuBar::kSaveAsId);
    auto* dialog = dynamic_cast<SaveAsDialog*>(bar->getOpenDialog());
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->getPanel().getNameField(), "My");
    pressKey(dialog->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return bar->getOpenDialog() == nullptr; }));
    EXPECT_NE(
        readBytes(presetFile()).find("preset name = \"My\", plug = Tarvex 6, version = 607, numparam = 10"),
        std::string::npos);
    bar->timerCallback();
    EXPECT_EQ(bar->getNameText().getText(), "My");
    EXPECT_TRUE(log.contains("preset name changing from"));
}

TEST_F(OvPluginMenuBarTest, ImportAppendsAndRewritesTheUserFileExportWritesTheUserPresets)
{
    const juce::File other = presetFile().getSiblingFile("import me.txt");
    writeBytes(other, "preset name = \"Imported\", plug = Velmora 6 Gate, version = 600, numparam = 9\n"
                      "0 -30 8 1 90 1\n2 0 0\n");
    bar->chooseFileForTests = [&](bool saveMode) { return saveMode ? juce::File() : other; };
    bar->presetMenuCallback(OvPluginMenuBar::kImportId);
    EXPECT_EQ(list->getUserPresetNames(), juce::StringArray("User One", "User Two", "Imported"));
    EXPECT_NE(readBytes(presetFile()).find("\"Imported\", plug = Tarvex 6"), std::string::npos);

    const juce::File exported = presetFile().getSiblingFile("exported.txt");
    bar->chooseFileForTests = [&](bool saveMode) { return saveMode ? exported : juce::File(); };
    bar->presetMenuCallback(OvPluginMenuBar::kExportId);
    EXPECT_EQ(readBytes(exported), readBytes(presetFile()));
}

TEST_F(OvPluginMenuBarTest, TheToolsMenuOpensTheAboutBoxAndTheManualThroughXdgOpen)
{
    const auto items = itemsOf(bar->buildToolsMenu());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "About");
    EXPECT_EQ(items[1].id, 4);
    EXPECT_EQ(items[2].text, "Preferences");

    bar->toolsMenuCallback(OvPluginMenuBar::kAboutId);
    auto* about = dynamic_cast<AboutDialog*>(bar->getOpenDialog());
    ASSERT_NE(about, nullptr);
    pressKey(*about, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return bar->getOpenDialog() == nullptr; }));

    // A stub xdg-open first on PATH records its argument.
    const juce::File bin = presetFile().getParentDirectory().getChildFile("bin");
    bin.createDirectory();
    const juce::File record = bin.getChildFile("opened.txt");
    const juce::File stub = bin.getChildFile("xdg-open");
    stub.replaceWithText("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + "'\n", false, false,
                         "\n");
    stub.setExecutePermission(true);
    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable("PATH", "");
    setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    if (!bar->findManualFile().existsAsFile())
    {
        EXPECT_FALSE(bar->doOpenManual()); // no manual: nothing is started
        EXPECT_FALSE(record.exists());
        writeBytes(getUserDataFolder().getChildFile(bar->findManualFile().getFileName()), "%PDF-1.4\n");
    }
    const juce::File manual = bar->findManualFile();
    bar->toolsMenuCallback(OvPluginMenuBar::kManualId);
    EXPECT_TRUE(waitFor([&] { return record.existsAsFile() && record.getSize() > 0; }));
    EXPECT_EQ(record.loadFileAsString(), juce::URL(manual).toString(false));
    EXPECT_TRUE(record.loadFileAsString().startsWith("file://"));
    setenv("PATH", oldPath.toRawUTF8(), 1);
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kToolsMenu).getToggleState());
}

} // namespace
