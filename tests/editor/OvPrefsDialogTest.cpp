// The preferences dialog as the editor opens it (rows, OK, Cancel, Escape, the close button,
// values outside the lists, the editor closing under an open dialog) and parameter sets from the
// user interface.
#include "editor/OvEditor.h"

#include "editor/TrvEditor.h"
#include "engine/base/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvPrefsDialog.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using editortest::makeProcessor;
using editortest::TestEditor;

// Opens the preferences dialog through the editor, presses its buttons by direct calls, and checks
// what the preferences store and what the editor then applies. The fixture removes these four keys
// before each test, so finding one of them shows that the dialog wrote it. The dialog delivers its
// result through the message loop, so the tests settle or pump before they read the outcome. The
// last test leaves the dialog aside and sets parameters through a plain test editor.
const char* const kDialogKeys[] = {OvPrefKey::interfaceScale, OvPrefKey::knobDragMode, OvPrefKey::meterUpdateMsec,
                                   OvPrefKey::logLevel};

// Searches depth first in child order, so the boxes come out in the order of the rows: scale, knob
// drag mode, meter interval and, with logging, log level.
void collectComboBoxes(juce::Component& parent, juce::Array<juce::ComboBox*>& boxes)
{
    for (juce::Component* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            boxes.add(box);
        collectComboBoxes(*child, boxes);
    }
}

class OvPrefsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log level belongs to the whole process and one test changes it, so TearDown puts it
        // back.
        savedLevel = OvLogGetLevel();
        processor = makeProcessor();
        // The preferences live in a file, so values from an earlier test or run could still be
        // there.
        for (const char* key : kDialogKeys)
            processor->getPrefs()->removeValue(key);
        processor->getPrefs()->save();
        editor = std::make_unique<TrvEditor>(*processor);
    }
    void TearDown() override
    {
        // The editor refers to the processor and goes first; the pump runs leftover messages while
        // the processor still exists.
        editor.reset();
        TestEditor::pump(20);
        processor.reset();
        OvLogSetLevel(savedLevel);
    }
    // The reference is good until the dialog is deleted, so it must not be used after settle.
    OvPrefsDialog& openDialog(bool withLogging)
    {
        editor->showPreferences(withLogging);
        auto* dialog = dynamic_cast<OvPrefsDialog*>(editor->getPreferencesDialog());
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // The pointers belong to the open dialog: three boxes without logging, four with it.
    juce::Array<juce::ComboBox*> rows(OvPrefsDialog& dialog)
    {
        juce::Array<juce::ComboBox*> boxes;
        collectComboBoxes(dialog.getPanel(), boxes);
        return boxes;
    }
    bool anyKeyWritten() const
    {
        for (const char* key : kDialogKeys)
            if (processor->getPrefs()->containsKey(key))
                return true;
        return false;
    }
    // Lets the modal manager deliver the dialog's result: the dialog is deleted once it has (at most 30 s).
    void settle()
    {
        // Passes at once when a test has already destroyed the editor.
        EXPECT_TRUE(editortest::waitUntil(
            [this] { return editor == nullptr || editor->getPreferencesDialog() == nullptr; }));
    }

    int savedLevel = 0;
    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<TrvEditor> editor;
};

TEST_F(OvPrefsDialogTest, OkWritesTheFourKeysWithTheirCurrentValues)
{
    OvPrefsDialog& dialog = openDialog(false);
    EXPECT_EQ(dialog.getName(), "Preferences");
    EXPECT_EQ(rows(dialog).size(), 3);
    // 400 wide; the buttons sit 12 pixels below the panel.
    const int h = dialog.getPanel().getTotalContentHeight();
    // Height is the panel plus a 12 gap, the 24 high buttons and 12 below, which makes 48. OK ends
    // at 296 + 80 = 376, leaving 24 on the right, the same as Cancel has on the left.
    EXPECT_EQ(dialog.getContent().getWidth(), 400);
    EXPECT_EQ(dialog.getContent().getHeight(), h + 48);
    EXPECT_EQ(dialog.getContent().getOkButton().getBounds(), juce::Rectangle<int>(296, h + 12, 80, 24));
    EXPECT_EQ(dialog.getContent().getCancelButton().getBounds(), juce::Rectangle<int>(24, h + 12, 80, 24));
    EXPECT_TRUE(dialog.isCurrentlyModal());

    dialog.getContent().buttonClicked(&dialog.getContent().getOkButton());
    settle();
    EXPECT_EQ(editor->getPreferencesDialog(), nullptr);
    const juce::PropertiesFile& prefs = *processor->getPrefs();
    EXPECT_EQ(prefs.getValue(OvPrefKey::interfaceScale), "100");
    EXPECT_EQ(prefs.getValue(OvPrefKey::knobDragMode), "2");
    EXPECT_EQ(prefs.getValue(OvPrefKey::meterUpdateMsec), "50");
    // Written even though the dialog shows no log level row without logging.
    EXPECT_EQ(prefs.getValue(OvPrefKey::logLevel), "0");
}

TEST_F(OvPrefsDialogTest, CancelEscapeAndTheCloseButtonWriteNothing)
{
    enum Way
    {
        kCancel,
        kEscape,
        kCloseButton
    };
    // All three ways use the same editor, which also shows that the dialog can be opened again
    // after each end.
    for (const Way way : {kCancel, kEscape, kCloseButton})
    {
        OvPrefsDialog& dialog = openDialog(false);
        rows(dialog)[1]->setSelectedItemIndex(0); // "Circular", then thrown away
        if (way == kCancel)
            dialog.getContent().buttonClicked(&dialog.getContent().getCancelButton());
        else if (way == kEscape)
            EXPECT_TRUE(static_cast<juce::Component&>(dialog).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        else
            dialog.closeButtonPressed();
        settle();
        EXPECT_EQ(editor->getPreferencesDialog(), nullptr) << way;
        EXPECT_FALSE(anyKeyWritten()) << way;
    }
}

TEST_F(OvPrefsDialogTest, StoredValueOutsideTheListShowsNoSelectionAndSurvivesOk)
{
    processor->setPrefInterfaceScale(110);
    OvPrefsDialog& dialog = openDialog(false);
    // 110 is not among the choices, and -1 is JUCE's index for no selection. OK must leave the
    // stored value alone for such a row.
    EXPECT_EQ(rows(dialog)[0]->getSelectedItemIndex(), -1);
    EXPECT_EQ(rows(dialog)[1]->getText(), "Vertical");
    dialog.getContent().buttonClicked(&dialog.getContent().getOkButton());
    settle();
    EXPECT_EQ(processor->getPrefs()->getValue(OvPrefKey::interfaceScale), "110");
}

TEST_F(OvPrefsDialogTest, ChosenValuesAreStoredAndTheEditorAppliesThemIncludingTheLogLevelAtOnce)
{
    OvPrefsDialog& dialog = openDialog(true);
    const juce::Array<juce::ComboBox*> boxes = rows(dialog);
    ASSERT_EQ(boxes.size(), 4);
    // Scale and interval store the value behind the index, 2 giving 150 and 4 giving 500, while
    // drag mode and log level store numbers equal to the index.
    boxes[0]->setSelectedItemIndex(2); // 150%
    boxes[1]->setSelectedItemIndex(1); // Horizontal
    boxes[2]->setSelectedItemIndex(4); // 500 msec
    boxes[3]->setSelectedItemIndex(3); // Info
    dialog.getContent().buttonClicked(&dialog.getContent().getOkButton());
    settle();
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::interfaceScale), 150);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::knobDragMode), 1);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::meterUpdateMsec), 500);
    EXPECT_EQ(processor->getPrefs()->getIntValue(OvPrefKey::logLevel), 3);
    EXPECT_EQ(editor->getWidth(), 1152); // 768 x 1.5
    EXPECT_EQ(editor->getKnob(0)->getSliderStyle(), juce::Slider::RotaryHorizontalDrag);
    EXPECT_EQ(editor->getTimerInterval(), 500);
    EXPECT_EQ(OvLogGetLevel(), 3);
}

TEST_F(OvPrefsDialogTest, EditorClosedUnderAnOpenDialogLeavesNothingBehind)
{
    // Counted relative to the start, as other windows may already be on the desktop.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    OvPrefsDialog& dialog = openDialog(false);
    // Turns null when the dialog is deleted, whereas the plain reference must not be touched after
    // the editor is gone.
    juce::Component::SafePointer<juce::Component> safe(&dialog);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopBefore + 1);
    editor.reset();
    EXPECT_EQ(safe.getComponent(), nullptr);
    TestEditor::pump(60); // the modal manager's end of the dialog, which must write nothing
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), desktopBefore);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE(anyKeyWritten());
}

TEST(OvEditorUiTest, SetParameterFromUiIgnoresIndicesOutsideTheParameters)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    const float before = processor->getParamValue(2);
    editor.setParameterFromUI(-1, -20.0f);
    // The count is the first index past the end; together with -1 it covers both edges.
    editor.setParameterFromUI(processor->getNumParams(), -20.0f);
    EXPECT_EQ(processor->getParamValue(2), before);
    // The same call with a valid index takes effect, so the two before it were ignored because of
    // their index.
    editor.setParameterFromUI(2, -20.0f);
    EXPECT_FLOAT_EQ(processor->getParamValue(2), -20.0f);
}

} // namespace
