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
#include <string>
#include <vector>

namespace
{

using dialogtest::click;
using dialogtest::pressKey;
using dialogtest::typeText;
using dialogtest::waitFor;

// Clicks the bar's buttons and calls its menu callbacks directly, then checks the processor's
// parameters, the two settings, the preset list and the preset file on disk. The fixture builds a
// new processor, editor, list, manager and bar for each test, with two user presets on disk before
// the manager loads them. Menus are flattened into plain items and looked up by id. Tests call
// timerCallback themselves to bring the name text up to date, and wait on the message loop where a
// dialog or another process has to finish.
constexpr int kThresh = 2;

// Owns its text rather than pointing into the menu, because itemsOf is mostly given a temporary
// menu that is gone once the call's statement ends.
struct MenuItemSeen
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Every item of menu, submenus first-level flattened, in order.
std::vector<MenuItemSeen> itemsOf(const juce::PopupMenu& menu)
{
    // The iterator's second argument makes it walk into submenus as well, so presets in a submenu
    // come out in the same list as the top level.
    std::vector<MenuItemSeen> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // An entry that merely opens a submenu is left out, so the size of the result counts the
        // items a user can choose.
        if (item.subMenu == nullptr)
            items.push_back({item.itemID, item.text, item.isEnabled, item.isTicked});
    }
    return items;
}

// The pointer goes into items and lives no longer than that vector. With a temporary vector it has
// to be used within the same expression, as the tests do.
const MenuItemSeen* find(const std::vector<MenuItemSeen>& items, int id)
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// The bar is given raw pointers to the manager and editor, and the manager one to the list, so the
// fixture owns them all and fixes the order in which they come and go.
class OvPluginMenuBarTest : public PresetFileTest
{
protected:
    void SetUp() override
    {
        PresetFileTest::SetUp();
        // Written before reloadUserPresets below reads the file; the tests count on User One at
        // index 4 and User Two at index 5, behind four factory presets.
        writeBytes(presetFile(), twoUserPresets());
        processor = editortest::makeProcessor();
        editor = std::make_unique<editortest::TestEditor>(*processor);
        list = std::make_unique<OvPresetMgr>();
        list->initFromProductDesc(kProductDesc);
        manager = std::make_unique<OvPluginPresetMgr>(*processor, editor.get());
        manager->addList(list.get());
        manager->reloadUserPresets();
        bar = std::make_unique<OvPluginMenuBar>(manager.get(), editor.get(), nullptr);
        // The bar has no parent component in this fixture, so it gets a window of its own.
        bar->addToDesktop(0);
        bar->setVisible(true);
        editortest::TestEditor::pump(30);
    }
    void TearDown() override
    {
        // The bar goes first because it points to the manager and the editor. The pump then runs
        // messages that are still queued while both of them exist.
        bar.reset();
        editortest::TestEditor::pump(30);
        manager.reset();
        list.reset();
        editor.reset();
        processor.reset();
        PresetFileTest::TearDown();
    }
    // The value in the parameter's own unit, such as -18 for the threshold, whereas getValue on a
    // parameter gives the host's 0 to 1 range.
    float plain(int i) const { return processor->getParamValue(i); }
    // The text of the message box the bar shows ("title. message"), or "" when none is open.
    juce::String messageBoxText() const
    {
        // The cast gives null for a dialog of another kind too, so an open Save As or About box
        // also reads as "".
        auto* box = dynamic_cast<juce::AlertWindow*>(bar->getOpenDialog());
        return box != nullptr ? box->getDescription() : juce::String();
    }
    // Closes the open message box with Return, as a user would.
    void closeMessageBox()
    {
        // With no box open this does nothing and the wait below passes at once.
        if (auto* box = dynamic_cast<juce::AlertWindow*>(bar->getOpenDialog()))
            pressKey(*box, juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_TRUE(waitFor([&] { return bar->getOpenDialog() == nullptr; }));
    }

    // Declared in order of creation, so that even without TearDown the members would be destroyed
    // from the bar back to the processor.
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
    // The two parameters run opposite ways: bypassed is enable 0 with bypass 1, and active is
    // enable 1 with bypass 0.
    EXPECT_EQ(processor->getOvParameter(0)->getValue(), 0.0f); // "Tarvex enable" 0
    EXPECT_EQ(hostBypass->getValue(), 1.0f);                   // "Bypass" 1
    click(button);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_EQ(processor->getOvParameter(0)->getValue(), 1.0f);
    EXPECT_EQ(hostBypass->getValue(), 0.0f);

    // The host switches the product off: the editor's poll lights the button.
    processor->getOvParameter(0)->setValue(0.0f);
    // Takes the part of the editor's poll: the manager's answer is handed to the bar, with no
    // click involved.
    bar->setBypassState(manager->isBypassed());
    EXPECT_TRUE(button.getToggleState());
}

TEST_F(OvPluginMenuBarTest, SettingButtonsApplyOnlyAChangeAndExactlyOneStaysOn)
{
    auto& a = bar->getButton(OvPluginMenuBar::kSettingA);
    auto& b = bar->getButton(OvPluginMenuBar::kSettingB);
    ASSERT_TRUE(a.getToggleState());
    manager->selectPreset(2);                         // A := Medium Gate
    // Edits B in memory while A is current, so the processor keeps -18 and a later -33 can only
    // have come from switching to B.
    manager->getSetting(1)->values[kThresh] = -33.0f; // B differs
    // A is already on. The click must neither put its button out nor switch over to B, which would
    // bring the threshold to -33.
    click(a);
    EXPECT_TRUE(a.getToggleState());
    EXPECT_FALSE(b.getToggleState());
    EXPECT_FLOAT_EQ(plain(kThresh), -18.0f); // nothing applied
    click(b);
    EXPECT_TRUE(b.getToggleState());
    EXPECT_FALSE(a.getToggleState());
    EXPECT_FLOAT_EQ(plain(kThresh), -33.0f); // B reached the host
    // Undo and Copy are actions rather than states, so their buttons have to be off again after
    // the click.
    click(bar->getButton(OvPluginMenuBar::kUndo));
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kUndo).getToggleState());
    click(bar->getButton(OvPluginMenuBar::kCopy));
    // Compares the settings with each other instead of with a number, so the check does not depend
    // on what Undo left in B.
    EXPECT_FLOAT_EQ(manager->getSetting(0)->values[kThresh], manager->getSetting(1)->values[kThresh]);
}

TEST_F(OvPluginMenuBarTest, PreviousAndNextWrapOverFactoryAndUserPresets)
{
    // Four factory and two user presets have indices 0 to 5, so one step back from 0 gives 5 and
    // one step on from 5 gives 0.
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
    // A preset's id is its list index plus one, since JUCE reports 0 when a menu is dismissed
    // without a choice.
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].text, "Fast Gate");
    EXPECT_TRUE(items[0].ticked);
    EXPECT_EQ(items[4].id, 5);
    EXPECT_EQ(items[4].text, "User One");
    EXPECT_FALSE(find(items, OvPluginMenuBar::kSaveId)->enabled); // a factory preset
    EXPECT_TRUE(find(items, OvPluginMenuBar::kManagerId)->enabled);

    // Id 5 is index 4, the first user preset.
    bar->presetMenuCallback(5);
    EXPECT_EQ(manager->getCurrentSettingName(), "User One");
    // The menu is built anew for each check, because an item's enabled and ticked state is fixed
    // when the menu is built.
    EXPECT_FALSE(find(itemsOf(bar->buildPresetMenu()), OvPluginMenuBar::kSaveId)->enabled); // unchanged
    processor->setParamValue(kThresh, -12.0f);
    bar->timerCallback();
    items = itemsOf(bar->buildPresetMenu());
    EXPECT_TRUE(find(items, OvPluginMenuBar::kSaveId)->enabled);
    EXPECT_FALSE(find(items, 5)->ticked); // modified: nothing ticked
    bar->presetMenuCallback(OvPluginMenuBar::kSaveId);
    // The values stand in parameter order, so the third number is the threshold, parameter 2, now
    // -12.
    EXPECT_NE(readBytes(presetFile()).find("1 0 -12 10 1 100"), std::string::npos);
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kPresetMenu).getToggleState());
}

TEST_F(OvPluginMenuBarTest, PresetItemsNeverTakeTheIdsOfTheFixedItems)
{
    // With the four factory presets this makes 1104, so ids simply counted up from 1 would reach
    // 1104 and run into the fixed ones. The callback receives nothing but the id, so choosing such
    // a preset would run a command instead.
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
        // Relies on kSaveAsId being the lowest of the fixed ids. A preset numbered past the limit
        // would be counted here and push the count above five.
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
    // The callback returns while the dialog is still open, so the test can type into it and then
    // has to wait for its end.
    auto* dialog = dynamic_cast<SaveAsDialog*>(bar->getOpenDialog());
    ASSERT_NE(dialog, nullptr);
    typeText(dialog->getPanel().getNameField(), "My");
    pressKey(dialog->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return bar->getOpenDialog() == nullptr; }));
    // The new entry carries this product's own name, version and parameter count.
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
    // A preset of another product with nine values, six on the first line and three on the second.
    // Its entry in the user file has to name Tarvex 6 after the import.
    writeBytes(other, "preset name = \"Imported\", plug = Velmora 6 Gate, version = 600, numparam = 9\n"
                      "0 -30 8 1 90 1\n2 0 0\n");
    // Replaces the file dialog. The mode that is not expected gets an empty File, so an import
    // that asked for a file to save to would add nothing.
    bar->chooseFileForTests = [&](bool saveMode) { return saveMode ? juce::File() : other; };
    bar->presetMenuCallback(OvPluginMenuBar::kImportId);
    EXPECT_EQ(list->getUserPresetNames(), juce::StringArray("User One", "User Two", "Imported"));
    EXPECT_NE(readBytes(presetFile()).find("\"Imported\", plug = Tarvex 6"), std::string::npos);

    const juce::File exported = presetFile().getSiblingFile("exported.txt");
    bar->chooseFileForTests = [&](bool saveMode) { return saveMode ? exported : juce::File(); };
    bar->presetMenuCallback(OvPluginMenuBar::kExportId);
    // Equal byte for byte, so the export holds the user presets and none of the factory ones.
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
    // The line feed is given because JUCE's default is CR LF, with which the system would look for
    // an interpreter named "/bin/sh" plus a carriage return. printf adds no newline, so the record
    // is exactly the argument.
    stub.replaceWithText("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + "'\n", false, false,
                         "\n");
    stub.setExecutePermission(true);
    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable("PATH", "");
    // This changes the environment of the whole test process. Keep to EXPECT until PATH is
    // restored below: a failed ASSERT would return early and leave the changed PATH to later
    // tests.
    setenv("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    if (!bar->findManualFile().existsAsFile())
    {
        EXPECT_FALSE(bar->doOpenManual()); // no manual: nothing is started
        EXPECT_FALSE(record.exists());
        closeMessageBox();
        // findManualFile gives a usable file name even when nothing exists, and a small file of
        // that name in the user data folder is then found by the next lookup.
        writeBytes(getUserDataFolder().getChildFile(bar->findManualFile().getFileName()), "%PDF-1.4\n");
    }
    const juce::File manual = bar->findManualFile();
    bar->toolsMenuCallback(OvPluginMenuBar::kManualId);
    // The opener is a separate process, and the shell creates the record before printf fills it,
    // so the wait asks for content and not just for the file.
    EXPECT_TRUE(waitFor([&] { return record.existsAsFile() && record.getSize() > 0; }));
    EXPECT_EQ(record.loadFileAsString(), juce::URL(manual).toString(false));
    EXPECT_TRUE(record.loadFileAsString().startsWith("file://"));
    setenv("PATH", oldPath.toRawUTF8(), 1);
    EXPECT_FALSE(bar->getButton(OvPluginMenuBar::kToolsMenu).getToggleState());
}

TEST_F(OvPluginMenuBarTest, EveryButtonRunsItsOwnHandler)
{
    using B = OvPluginMenuBar;
    const struct
    {
        int row;
        const char* handler; // each handler logs its own name
    } cases[] = {
        {B::kBypass, "doBypassButton"},   {B::kUndo, "doUndoButton"},
        {B::kCopy, "doCopyButton"},       {B::kSettingA, "doBankAButton"},
        {B::kSettingB, "doBankBButton"},  {B::kPrevious, "doLeftArrowButton"},
        {B::kNext, "doRightArrowButton"}, {B::kPresetMenu, "doPresetButton"},
        {B::kToolsMenu, "doToolsButton"},
    };
    LogCapture log(3);
    for (const auto& c : cases)
    {
        // Cleared for each row, so that the lines read below come from this one click.
        log.clear();
        click(bar->getButton(c.row));
        // An open menu is modal and would take the next row's click. Its dismissal completes
        // through the message loop, hence the wait that follows.
        juce::PopupMenu::dismissAllActiveMenus(); // the two menu buttons open their menu
        ASSERT_TRUE(
            waitFor([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        // Collects matches for the handlers of all rows, not just this one. Equality with a single
        // name then shows that the right handler ran, that it ran once, and that no other handler
        // did.
        std::vector<std::string> handlers;
        // A line ends with the handler's name (and the line end).
        for (std::string line : log.lines())
            for (const auto& other : cases)
                if (juce::String(line).trimEnd().endsWith(other.handler))
                    handlers.push_back(other.handler);
        EXPECT_EQ(handlers, std::vector<std::string>{c.handler}) << "row " << c.row;
        if (c.row == B::kBypass)
        {
            // Checked at once, because the later rows undo, switch settings and step through
            // presets, which can write parameter 0 again.
            EXPECT_EQ(plain(0), 0.0f); // the bypass switched "Tarvex enable" off
        }
    }
    // What the other handlers did: B current (A off), the action buttons back to off.
    EXPECT_TRUE(bar->getButton(B::kSettingB).getToggleState());
    // The rows click A before B, so B is the one left on.
    EXPECT_FALSE(bar->getButton(B::kSettingA).getToggleState());
    for (const int row : {B::kUndo, B::kCopy, B::kPrevious, B::kNext})
        EXPECT_FALSE(bar->getButton(row).getToggleState()) << row;
}

TEST_F(OvPluginMenuBarTest, TheSaveAsDialogOpensWithTheNameGivenAndReportsWhatWasEntered)
{
    const struct
    {
        const char* name;
        const char* typed; // nullptr: nothing typed
        int key;
        bool ok;
        const char* result;
    } cases[] = {
        {"Vocal Take", nullptr, juce::KeyPress::returnKey, true, "Vocal Take"},
        {"Vocal Take", "Drums", juce::KeyPress::returnKey, true,
         "Drums"}, // typing replaces the selected name
        {"Vocal Take", "Drums", juce::KeyPress::escapeKey, false, ""},
        {"", nullptr, juce::KeyPress::escapeKey, false, ""},
    };
    for (const auto& c : cases)
    {
        int calls = 0;
        // Starts as the opposite of the expected result, and the name as "unset", so a callback
        // that never runs cannot pass the checks.
        bool ok = !c.ok;
        juce::String entered = "unset";
        auto* dialog = dynamic_cast<SaveAsDialog*>(bar->runSaveAsDialog(c.name,
                                                                        [&](bool o, const juce::String& n)
                                                                        {
                                                                            ++calls;
                                                                            ok = o;
                                                                            entered = n;
                                                                        }));
        ASSERT_NE(dialog, nullptr) << c.name;
        juce::TextEditor& field = dialog->getPanel().getNameField();
        EXPECT_EQ(field.getText(), c.name);
        // The whole name is selected on opening, which is why typing "Drums" gives "Drums" and not
        // "Vocal TakeDrums".
        EXPECT_EQ(field.getHighlightedText(), c.name);
        if (c.typed != nullptr)
            typeText(field, c.typed);
        pressKey(field, juce::KeyPress(c.key));
        ASSERT_TRUE(waitFor([&] { return bar->getOpenDialog() == nullptr; })) << c.name;
        // Cancelling reports exactly once too, with false and an empty name even though "Drums"
        // had been typed.
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(entered, c.result) << c.name;
    }
}

TEST_F(OvPluginMenuBarTest, AManualThatCannotBeOpenedIsToldInAMessageBox)
{
    // A manual installed elsewhere would still be found after the copy in the user data folder is
    // deleted, so the first case could not be set up.
    if (bar->findManualFile().existsAsFile())
        GTEST_SKIP() << "a user manual is installed on this machine: "
                     << bar->findManualFile().getFullPathName();
    const juce::File bin = presetFile().getParentDirectory().getChildFile("bin");
    bin.createDirectory();
    const juce::File stub = bin.getChildFile("xdg-open");
    const juce::String oldPath = juce::SystemStats::getEnvironmentVariable("PATH", "");
    // PATH is this folder alone, so an xdg-open installed on the machine is not found. The scripts
    // manage without PATH: /bin/sh is an absolute path and exit is built into the shell.
    setenv("PATH", bin.getFullPathName().toRawUTF8(), 1);

    const struct
    {
        const char* what;
        bool manual;        // a manual file exists
        const char* opener; // the xdg-open script on PATH; nullptr: none
        const char* told;   // in the message box; nullptr: no box
    } cases[] = {
        {"no manual file", false, nullptr, "The user manual was not found"},
        {"no xdg-open", true, nullptr, "No application to show PDF files"},
        // xdg-open's status when it finds no method of opening the file
        {"no PDF viewer", true, "#!/bin/sh\nexit 3\n", "No application to show PDF files"},
        {"a viewer", true, "#!/bin/sh\nexit 0\n", nullptr},
    };
    const juce::File manual = getUserDataFolder().getChildFile(bar->findManualFile().getFileName());
    for (const auto& c : cases)
    {
        if (c.manual)
            writeBytes(manual, "%PDF-1.4\n");
        else
            manual.deleteFile();
        // Removes the script of the previous round, so that a case without an opener really has
        // none.
        stub.deleteFile();
        if (c.opener != nullptr)
        {
            stub.replaceWithText(c.opener, false, false, "\n");
            stub.setExecutePermission(true);
        }
        LogCapture log(0);
        bar->toolsMenuCallback(OvPluginMenuBar::kManualId);
        // The opener's status arrives with the name refresh after it has ended.
        EXPECT_TRUE(waitFor(
            [&]
            {
                bar->timerCallback();
                return !bar->isOpeningManual();
            }))
            << c.what;
        if (c.told == nullptr)
        {
            // Status 0 means the file was handed to a viewer, so no box appears and there is none
            // to close.
            EXPECT_EQ(messageBoxText(), "") << c.what;
            continue;
        }
        EXPECT_TRUE(messageBoxText().startsWith("Open User Manual. ")) << c.what;
        EXPECT_TRUE(messageBoxText().contains(c.told)) << c.what << ": " << messageBoxText();
        EXPECT_TRUE(messageBoxText().contains("Velmora Suite 6 Manual.pdf"))
            << c.what; // where it is or belongs
        // A box left open would be read again by the next case, and the last case expects none.
        closeMessageBox();
    }
    setenv("PATH", oldPath.toRawUTF8(), 1);
}

} // namespace
