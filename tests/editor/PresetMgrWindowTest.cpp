// The user preset manager window: the list's buttons and keys, renaming, and what OK and Cancel
// do to the user preset file.
#include "editor/PresetMgrWindow.h"

#include "editor/SaveAsDialog.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/plugin/PresetMgrFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// A click on row of the list box, where the user sees it.
void clickRow(juce::ListBox& box, int row, int clicks = 1)
{
    // Passing true asks for the row relative to the list box itself, so scrolling is allowed for
    // and the point can go straight to click on that box.
    dialogtest::click(box, clicks, box.getRowPosition(row, true).getCentre());
}

using dialogtest::click;
using dialogtest::pressKey;
using dialogtest::typeText;
using dialogtest::waitFor;

// juce::Array holds plain pointers and frees nothing. The result callbacks in these tests call
// PresetRecordFree on whichever records they are handed.
juce::Array<PresetRecord*> records(std::initializer_list<const char*> names)
{
    juce::Array<PresetRecord*> out;
    for (const char* name : names)
        out.add(PresetRecordCreate(name, "Tarvex 6", 607, 10));
    return out;
}

// The names come out in list order, so one comparison with a StringArray checks both which presets
// are left and how they are arranged.
juce::StringArray namesOf(PresetListEditor& list)
{
    juce::StringArray names;
    for (const PresetRecord* record : list.getPresets())
        names.add(PresetRecordGetName(record));
    return names;
}

// A manager window over A, B, C, on screen with the focus (onScreen says whether it got it), closed at the
// end of the test.
struct WindowRun
{
    // The callback captures this and writes into the members, so the object must stay in place
    // until the window is gone. The destructor waits for that.
    WindowRun()
    {
        auto working = records({"A", "B", "C"});
        window = showPresetMgrWindow(nullptr, working,
                                     [this](int r, juce::Array<PresetRecord*>& edited)
                                     {
                                         // The names go into kept before the second loop frees the
                                         // records, so a test can still read them after the window
                                         // has closed.
                                         result = r;
                                         for (PresetRecord* record : edited)
                                             kept.add(PresetRecordGetName(record));
                                         for (PresetRecord* record : edited)
                                             PresetRecordFree(record);
                                     });
        // The SafePointer turns null when the window is deleted, which is how the tests notice
        // that closing has finished.
        safe = window;
        // GoogleTest's fatal assertions cannot be used in a constructor, so the outcome is only
        // stored here and each test asserts onScreen before it sends input.
        onScreen = editortest::waitForWindowFocus(*window);
    }
    ~WindowRun()
    {
        // A test that pressed OK, Cancel or the close button has already lost its window, and then
        // there is nothing to close.
        if (safe != nullptr)
            safe->closeButtonPressed();
        // Closing completes through the message loop. Returning earlier could let the callback
        // write to result and kept after they are destroyed.
        waitFor([this] { return safe == nullptr; });
    }
    PresetListEditor& list() { return window->getPanel().getList(); }
    void selectRow(int row, int clicks = 1) { clickRow(list().getListBox(), row, clicks); }
    void press(const char* button) { click(*window->getPanel().getButton(button)); }

    // Dangles once the window has closed; after that only safe may be asked about it.
    PresetMgrWindow* window;
    juce::Component::SafePointer<PresetMgrWindow> safe;
    bool onScreen = false;
    // Stays -1 until the callback runs, so it cannot be mistaken for the 0 of Cancel or the 1 of
    // OK.
    int result = -1;
    juce::StringArray kept;
};

// The expected row tells which preset the next button press would act on. For example, C moved up
// from row 2 gives A, C, B with row 1 selected, so another press would move C again.
TEST(PresetMgrWindow, MoveAndDeleteButtonsEditTheListAndKeepTheSelectionWhereItBelongs)
{
    struct Case
    {
        int row;
        const char* button;
        juce::StringArray order;
        int selected;
    };
    const Case cases[] = {
        {0, "upButton", {"A", "B", "C"}, 0},   // the first row cannot move up
        {2, "downButton", {"A", "B", "C"}, 2}, // nor the last one down
        {2, "upButton", {"A", "C", "B"}, 1},   // the moved preset stays selected
        {0, "downButton", {"B", "A", "C"}, 1},
        {2, "deleteButton", {"A", "B"}, 1}, // deleting the last row selects the new last row
        {0, "deleteButton", {"B", "C"}, 0}, // else the selection stays on the following preset
    };
    for (const Case& c : cases)
    {
        // A new window for each case restores A, B, C; the previous one is closed by its
        // destructor at the end of the loop body.
        WindowRun run;
        ASSERT_TRUE(run.onScreen);
        run.selectRow(c.row);
        // Checks that the click arrived. Without a selected row the button would have no preset to
        // act on, and the results below would say nothing about moving or deleting.
        ASSERT_EQ(run.list().getSelectedRow(), c.row);
        run.press(c.button);
        EXPECT_EQ(namesOf(run.list()), c.order) << c.button << " " << c.row;
        EXPECT_EQ(run.list().getSelectedRow(), c.selected) << c.button << " " << c.row;
    }
}

TEST(PresetMgrWindow, DeleteAndBackspaceKeysDeleteWithoutAskingDownToAnEmptyList)
{
    WindowRun run;
    ASSERT_TRUE(run.onScreen);
    // Only this first row is selected by hand; the later keys rely on the selection that each
    // deletion leaves. B goes from row 1 and C takes its place, Backspace removes C and the
    // selection falls back to A at row 0, and the last key empties the list, leaving -1.
    run.selectRow(1);
    pressKey(run.list().getListBox(), juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(namesOf(run.list()), juce::StringArray("A", "C"));
    pressKey(run.list().getListBox(), juce::KeyPress(juce::KeyPress::backspaceKey));
    pressKey(run.list().getListBox(), juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_TRUE(run.list().getPresets().isEmpty());
    EXPECT_EQ(run.list().getSelectedRow(), -1);
    run.press("deleteButton"); // nothing selected: nothing happens
}

TEST(PresetMgrWindow, DoubleClickRenamesThroughTheRenameDialogAndCancelKeepsTheName)
{
    WindowRun run;
    ASSERT_TRUE(run.onScreen);
    run.selectRow(1);
    // The row is already selected by the single click before it, so this double click tests the
    // renaming alone.
    run.selectRow(1, 2);
    RenameDialog* rename = run.list().getRenameDialog();
    ASSERT_NE(rename, nullptr);
    // The old name starts out highlighted, so typing replaces it instead of adding to it.
    EXPECT_EQ(rename->getPanel().getNameField().getHighlightedText(), "B");
    pressKey(rename->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::escapeKey));
    // The dialog goes away through the message loop, and the rename pointer must not be used after
    // that. This is why it is fetched again for the second renaming.
    ASSERT_TRUE(waitFor([&] { return run.list().getRenameDialog() == nullptr; }));
    EXPECT_EQ(namesOf(run.list()), juce::StringArray("A", "B", "C"));

    run.press("renameButton");
    rename = run.list().getRenameDialog();
    ASSERT_NE(rename, nullptr);
    typeText(rename->getPanel().getNameField(), "");
    pressKey(rename->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::deleteKey)); // empty name
    pressKey(rename->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return run.list().getRenameDialog() == nullptr; }));
    // An empty name is accepted as it stands: the preset keeps its place between A and C and is
    // not dropped, here or in what OK hands back.
    EXPECT_EQ(namesOf(run.list()), juce::StringArray("A", "", "C"));

    run.press("okButton");
    ASSERT_TRUE(waitFor([&] { return run.safe == nullptr; }));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.kept, juce::StringArray("A", "", "C"));
}

TEST(PresetMgrWindow, TheRenameDialogTakesTypingAndEscapeWithoutAClick)
{
    WindowRun run;
    ASSERT_TRUE(run.onScreen);
    run.selectRow(2);
    run.press("renameButton");
    RenameDialog* rename = run.list().getRenameDialog();
    ASSERT_NE(rename, nullptr);
    juce::TextEditor& field = rename->getPanel().getNameField();
    // Focus arrives some time after the dialog opens. Keys sent to the peer before then would not
    // reach the name field.
    ASSERT_TRUE(waitFor([&] { return field.hasKeyboardFocus(false); }));
    EXPECT_EQ(field.getHighlightedText(), "C");
    // The key enters at the native window and is routed by focus, whereas pressKey names its
    // target and so would not show that the field has the focus.
    rename->getPeer()->handleKeyPress(juce::KeyPress('x', {}, 'x'));
    rename->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitFor([&] { return run.list().getRenameDialog() == nullptr; }));
    // A single "x", not "Cx", shows that the typed letter replaced the highlighted name.
    EXPECT_EQ(namesOf(run.list()), juce::StringArray("A", "B", "x"));
}

TEST(PresetMgrWindow, OpensCentredOnTheEditorWithinItsDisplayWithOnlyACloseButton)
{
    auto processor = editortest::makeProcessor();
    editortest::TestEditor editor(*processor);
    ASSERT_TRUE(editor.showOnScreen());
    // The user area leaves out task bars and the like, so the containment check below is stricter
    // than one against the whole screen.
    const juce::Rectangle<int> display =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct Case
    {
        const char* where;
        juce::Point<int> editorCentre;
        bool centred; // false: the window would leave the display if it were centred
    };
    // The first centre lies 40 and 30 pixels off the middle of the display, so a window centred on
    // the display instead would miss by about 70 against the tolerance of 2. In the second case a
    // window wider than 120 or higher than 80 pixels would overhang the corner if it were centred.
    const Case cases[] = {{"middle", display.getCentre() + juce::Point<int>(40, 30), true},
                          {"bottom right", display.getBottomRight() - juce::Point<int>(60, 40), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        juce::Component* editorWindow = editor.getTopLevelComponent();
        editorWindow->setCentrePosition(c.editorCentre);
        // Lets the move take effect before the editor's position is read back as the reference.
        editortest::TestEditor::pump(100);
        // Where the editor is as the window opens, and where the window puts itself (before the window
        // manager's later moves, if any).
        const juce::Point<int> editorCentre = editor.getScreenBounds().getCentre();
        auto working = records({"A"});
        PresetMgrWindow* window = showPresetMgrWindow(&editor, working,
                                                      [](int, juce::Array<PresetRecord*>& edited)
                                                      {
                                                          for (PresetRecord* record : edited)
                                                              PresetRecordFree(record);
                                                      });
        juce::Component::SafePointer<PresetMgrWindow> safe(window);
        const juce::Rectangle<int> bounds = window->getBounds();
        editortest::TestEditor::pump(50);
        EXPECT_EQ(window->getMaximiseButton(), nullptr);
        EXPECT_EQ(window->getMinimiseButton(), nullptr);
        EXPECT_NE(window->getCloseButton(), nullptr);
        EXPECT_TRUE(display.contains(bounds)) << bounds.toString();
        // In the corner case just the containment above is required, since centring and staying on
        // the display exclude each other there.
        if (c.centred)
        {
            const juce::Point<int> offset = bounds.getCentre() - editorCentre;
            EXPECT_LE(std::abs(offset.x) + std::abs(offset.y), 2) << bounds.toString(); // rounding of odd sizes
        }
        window->closeButtonPressed();
        ASSERT_TRUE(waitFor([&] { return safe == nullptr; }));
    }
}

TEST(PresetMgrWindow, TheCloseButtonAndCancelGiveZeroAndHandNothingBack)
{
    for (const char* how : {"cancel", "close"})
    {
        WindowRun run;
        ASSERT_TRUE(run.onScreen);
        if (juce::String(how) == "cancel")
            run.press("cancelButton");
        else
            click(*run.window->getCloseButton());
        ASSERT_TRUE(waitFor([&] { return run.safe == nullptr; })) << how;
        // Since result starts at -1, a 0 also proves that the callback ran; closing does not skip
        // it.
        EXPECT_EQ(run.result, 0) << how;
        EXPECT_TRUE(run.kept.isEmpty()) << how;
    }
}

// A separate suite name is needed because GoogleTest does not allow TEST and TEST_F, with their
// different fixture classes, in one suite.
class PresetMgrWindowFile : public PresetFileTest
{
};

TEST_F(PresetMgrWindowFile, OkRewritesTheFileInTheEditedOrderAndCancelLeavesItByteIdentical)
{
    writeBytes(presetFile(), "; mine\n" + twoUserPresets());
    PresetInstance instance;
    juce::Component::SafePointer<PresetMgrWindow> window;
    // Installs the function that showUserPresetManager calls to open the window. It passes done on
    // to the real window and keeps a pointer, so the test can press the buttons and see the window
    // close.
    instance.list->setUserPresetManagerDialog(
        [&](juce::Array<PresetRecord*>& working, std::function<void(int, juce::Array<PresetRecord*>&)> done)
        { window = showPresetMgrWindow(nullptr, working, std::move(done)); });

    // Read after the instance was created, so the comparison covers just what opening, editing and
    // cancelling do to the file.
    const std::string before = readBytes(presetFile());
    instance.list->showUserPresetManager();
    ASSERT_NE(window, nullptr);
    // Row 1 is User Two. Moving it up changes the window's working list alone, and Cancel must
    // leave both the file and the list in memory as they were.
    window->getPanel().getList().getListBox().selectRow(1);
    click(*window->getPanel().getButton("upButton"));
    click(*window->getPanel().getButton("cancelButton"));
    ASSERT_TRUE(waitFor([&] { return window == nullptr; }));
    EXPECT_EQ(readBytes(presetFile()), before);
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User One", "User Two"));

    // Reopening also shows that the cancelled move did not leak: had it stayed, row 1 would now be
    // User One, and the same steps would restore the old order instead of reversing it.
    instance.list->showUserPresetManager();
    ASSERT_NE(window, nullptr);
    window->getPanel().getList().getListBox().selectRow(1);
    click(*window->getPanel().getButton("upButton"));
    click(*window->getPanel().getButton("okButton"));
    ASSERT_TRUE(waitFor([&] { return window == nullptr; }));
    EXPECT_EQ(instance.list->getUserPresetNames(), juce::StringArray("User Two", "User One"));
    const std::string after = readBytes(presetFile());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; anything else gives npos.
    EXPECT_EQ(after.rfind("; mine\n", 0), 0u); // the comment line stays first
    EXPECT_LT(after.find("User Two"), after.find("User One"));
}

// Three presets of this product, P1 to P3, as the writer writes them.
std::string threePresets()
{
    std::string text;
    // The third number differs per preset, for example -20 for P2, so the presets differ in values
    // as well as in name. The two number lines hold 6 and 4 values, which makes up the 10 of
    // numparam.
    for (int k = 1; k <= 3; ++k)
        text += "preset name = \"P" + std::to_string(k) +
                "\", plug = Tarvex 6, version = 607, numparam = 10\n1 0 -" + std::to_string(10 * k) +
                " 10 1 100\n2 1 0 0\n";
    return text;
}

// The names of this product's presets in the user file, as a fresh editor reads them.
juce::StringArray namesInFile()
{
    PresetInstance reader;
    return reader.list->getUserPresetNames();
}

// OK must apply the window's own edits to what the file holds by then, not write back the list it
// opened with. In the "rename" case the other editor turns P3 into Other Name, and the result is
// Renamed, Other Name; writing the old list back would restore the name P3, and in "save as" it
// would lose From Other.
TEST_F(PresetMgrWindowFile, TwoEditorsOnOneFileLoseNoPresetWhileTheWindowIsOpenAndWritesFail)
{
    struct Case
    {
        const char* other; // what the second editor does while the first one's window is open
        bool firstOkFails; // the first editor's OK meets a failing write; its next save succeeds
        juce::StringArray expected;
    };
    // The window renames P1 and deletes P2 in every case.
    const Case cases[] = {
        {"save as", false, {"Renamed", "P3", "From Other"}},
        {"rename", false, {"Renamed", "Other Name"}},
        {"delete", false, {"Renamed"}},
        {"save over", false, {"Renamed", "P3"}},
        {"save as", true, {"Renamed", "P3", "From Other", "Later"}},
        {"rename", true, {"Renamed", "Other Name", "Later"}},
        {"delete", true, {"Renamed", "Later"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(juce::String(c.other) + (c.firstOkFails ? ", failing OK" : ""));
        // Each case starts again from P1, P2 and P3, whatever the case before it left in the file.
        writeBytes(presetFile(), threePresets());
        {
            // Both editors live in this inner block, so they are gone before the final check reads
            // the file through a new one.
            PresetInstance first, second;
            juce::Component::SafePointer<PresetMgrWindow> window;
            first.list->setUserPresetManagerDialog(
                [&](juce::Array<PresetRecord*>& working,
                    std::function<void(int, juce::Array<PresetRecord*>&)> done)
                { window = showPresetMgrWindow(nullptr, working, std::move(done)); });
            first.list->showUserPresetManager();
            ASSERT_NE(window, nullptr);
            PresetListEditor& list = window->getPanel().getList();

            // The second editor changes the file; the first keeps receiving messages and ticks meanwhile.
            const juce::String other = c.other;
            if (other == "save as")
                ASSERT_TRUE(second.manager->saveAsNewPreset("From Other"));
            else if (other == "save over")
            {
                second.manager->selectPreset(6); // P3
                second.processor->setParamNormalised(2, 0.9f);
                second.manager->refreshModifiedMarks();
                ASSERT_TRUE(second.manager->saveOverCurrentPreset());
            }
            else
            {
                // The array holds plain pointers, so the record taken out for "delete" is freed by
                // hand. Index 2 is P3, a preset that the window leaves alone, so the two editors'
                // changes do not compete for one preset.
                juce::Array<PresetRecord*> edited = second.list->copyUserPresets();
                if (other == "rename")
                    PresetRecordSetName(edited[2], "Other Name");
                else
                    PresetRecordFree(edited.removeAndReturn(2));
                second.list->applyUserPresetManagerResult(edited);
            }
            // Gives the first editor the chance to notice the changed file while its window is
            // open, which must not disturb the edits made there next.
            deliverMessages();
            first.manager->refreshModifiedMarks();

            // The first editor's user renames P1 and deletes P2 in the window, then presses OK.
            clickRow(list.getListBox(), 0);
            click(*window->getPanel().getButton("renameButton"));
            RenameDialog* rename = list.getRenameDialog();
            ASSERT_NE(rename, nullptr);
            typeText(rename->getPanel().getNameField(), "Renamed");
            pressKey(rename->getPanel().getNameField(), juce::KeyPress(juce::KeyPress::returnKey));
            ASSERT_TRUE(waitFor([&] { return list.getRenameDialog() == nullptr; }));
            // Renaming leaves P1 in row 0, so row 1 is still P2.
            clickRow(list.getListBox(), 1);
            click(*window->getPanel().getButton("deleteButton"));
            // The hook returns false just for the file-writing step called "rename", which is
            // unrelated to renaming a preset. The other steps go through, and the preset file
            // keeps its old contents.
            if (c.firstOkFails)
                OvPresetFileSetFaultHook([](const char* step) { return std::strcmp(step, "rename") != 0; });
            click(*window->getPanel().getButton("okButton"));
            ASSERT_TRUE(waitFor([&] { return window == nullptr; }));
            // Cleared once the window has gone, so that the save of Later below and the following
            // cases write normally.
            OvPresetFileSetFaultHook(nullptr);
            if (c.firstOkFails)
            {
                // The other editor reloads the unchanged file; the first keeps its edits for its next save.
                deliverMessages();
                first.manager->refreshModifiedMarks();
                // This save must carry the edits that the failed OK could not write. With "save
                // as" the file still holds P1, P2, P3 and From Other, and it ends up as Renamed,
                // P3, From Other, Later.
                ASSERT_TRUE(first.manager->saveAsNewPreset("Later"));
            }
            deliverMessages();
            // The second editor was not reopened, so this shows that it picks up the first one's
            // write while running.
            EXPECT_EQ(second.list->getUserPresetNames(), c.expected);
            // P3 is in the expected names whether or not the other editor's save survived, so here
            // the values have to be compared too.
            if (other == "save over")
            {
                // P3 with the other editor's values, within the six digits the file keeps.
                EXPECT_NEAR(second.list->getPresetValues(6)[2], second.processor->getParamValue(2), 1e-4f);
            }
        }
        // Checks the file itself, apart from what either editor held in memory.
        EXPECT_EQ(namesInFile(), c.expected);
    }
}

} // namespace
