#include "editor/OvEditText.h"

#include "editor/OvEditor.h"
#include "engine/base/OvLog.h"
#include "plugin/OvParameter.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editortest;

namespace
{
constexpr int kGateThresh = 2;
constexpr int kGateRatio = 3;
constexpr int kGateLook = 6;
constexpr int kGateKnee = 7;

juce::KeyPress key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
{
    return juce::KeyPress(code, mods, text);
}
juce::KeyPress typed(char c)
{
    return juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c));
}
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kCtrl(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kAlt(juce::ModifierKeys::altModifier);

// An editor with two value fields (thresh, ratio) in Tab order, fonts whose pixels name their glyphs.
struct FieldRig
{
    FieldRig()
        : processor(makeProcessor()), editor(*processor), font(makeGlyphImage(13)),
          selection(makeGlyphImage(13))
    {
        font.setLetterSpacing(-1);
        for (int i = 0; i < 2; ++i)
        {
            fields[i] = std::make_unique<OvEditText>(&editor, &font, &selection);
            fields[i]->setExplicitFocusOrder(i + 1);
            fields[i]->setBounds(10 + 100 * i, 10, 64, 14);
            fields[i]->bind(processor.get(), i == 0 ? kGateThresh : kGateRatio);
            editor.addAndMakeVisible(*fields[i]);
        }
    }
    ~FieldRig()
    {
        for (auto& f : fields)
            editor.removeChildComponent(f.get());
    }
    OvParameter* thresh() const { return processor->getOvParameter(kGateThresh); }
    // Types a text into field i character by character.
    void type(int i, const char* text)
    {
        for (const char* p = text; *p != 0; ++p)
            EXPECT_TRUE(fields[i]->keyPressed(typed(*p))) << *p;
    }

    std::unique_ptr<TrvProcessor> processor;
    TestEditor editor;
    BitmapFont font;
    BitmapFont selection;
    std::unique_ptr<OvEditText> fields[2];
};
} // namespace

// ---- editing without a window ----

TEST(OvEditText, ShowsItsParametersTextWithUnitAndRegistersWithTheEditor)
{
    FieldRig rig;
    EXPECT_EQ(rig.editor.getEditTexts().size(), 2);
    EXPECT_EQ(rig.editor.getEditTexts()[0], rig.fields[0].get());
    EXPECT_EQ(rig.fields[0]->getText(), rig.thresh()->getTextWithUnit(rig.thresh()->getValue()));
    EXPECT_TRUE(rig.fields[0]->getText().endsWith(" dB"));
    rig.fields[0].reset();
    EXPECT_EQ(rig.editor.getEditTexts().size(), 1); // a destroyed field leaves the list
}

TEST(OvEditText, ReturnCommitsThroughTheParametersTextParse)
{
    FieldRig rig;
    OvEditText& field = *rig.fields[0];
    field.setSelection(0, -1);
    rig.type(0, "-12.345");
    EXPECT_EQ(field.getText(), "-12.345");
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::returnKey)));
    EXPECT_EQ(field.getText(), "-12.3 dB"); // the format shows one decimal
    EXPECT_NEAR(rig.thresh()->getPlainValue(), -12.345f, 1e-3f);

    struct Case
    {
        const char* typed;
        float normalised; // expected value after the commit
    };
    const Case cases[] = {
        {"0", 1.0f},     // the maximum, 0 dB
        {"-9999", 0.0f}, // below the minimum: the minimum
        {"9999", 0.0f},  // a threshold's positive number is a cut: -9999, the minimum
        {"abc", rig.thresh()->getValueForText("abc")}, // whatever the format makes of a text without a number
    };
    for (const Case& c : cases)
    {
        field.setSelection(0, -1);
        rig.type(0, c.typed);
        field.commitText();
        EXPECT_FLOAT_EQ(rig.thresh()->getValue(), c.normalised) << c.typed;
        EXPECT_EQ(field.getText(), rig.thresh()->getTextWithUnit(c.normalised)) << c.typed;
    }
}

TEST(OvEditText, EditsByTheKeyTable)
{
    FieldRig rig;
    OvEditText& field = *rig.fields[0];
    field.setText("1234");
    field.setSelection(0, 0);

    // Shift+Right twice from caret 0 selects the first two characters with the caret at 2.
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::rightKey, kShift)));
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::rightKey, kShift)));
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    EXPECT_EQ(field.getCaret(), 2);
    // Right collapses the selection to its end, Left to its start.
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::rightKey)));
    EXPECT_FALSE(field.hasSelection());
    EXPECT_EQ(field.getCaret(), 2);
    field.setSelection(1, 3);
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::leftKey)));
    EXPECT_FALSE(field.hasSelection());
    EXPECT_EQ(field.getCaret(), 1);
    // Shift+Left from caret 3 selects 2..3.
    field.setSelection(3, 3);
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::leftKey, kShift)));
    EXPECT_EQ(field.getSelectionStart(), 2);
    EXPECT_EQ(field.getSelectionEnd(), 3);
    // Typing replaces the selection.
    EXPECT_TRUE(field.keyPressed(typed('x')));
    EXPECT_EQ(field.getText(), "12x4");
    EXPECT_EQ(field.getCaret(), 3);
    // Backspace deletes before the caret, Delete at it.
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(field.getText(), "124");
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::deleteKey)));
    EXPECT_EQ(field.getText(), "12");
    // Delete at the end and Backspace at 0 change nothing but are used.
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::deleteKey)));
    field.setSelection(0, 0);
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(field.getText(), "12");
    // Backspace with a selection deletes it.
    field.setSelection(0, -1);
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(field.getText(), "");
    EXPECT_EQ(field.getCaret(), 0);
    // The numeric keypad's digits, minus and point insert their characters.
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::numberPadSubtract, {}, '-')));
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::numberPad3, {}, '3')));
    EXPECT_EQ(field.getText(), "-3");
}

TEST(OvEditText, LeavesShortcutsAndKeysWithoutAnActionToTheHost)
{
    FieldRig rig;
    OvEditText& field = *rig.fields[0];
    field.setText("12");
    field.setSelection(2, 2);
    struct Case
    {
        juce::KeyPress press;
        const char* name;
    };
    const Case cases[] = {
        {key('V', kCtrl, 0x16), "Ctrl+V (a control character)"},
        {key('V', kCtrl, 'v'), "Ctrl+V"},
        {key('S', kCtrl, 's'), "Ctrl+S"},
        {key('Z', kCtrl, 'z'), "Ctrl+Z"},
        {key('X', kAlt, 'x'), "Alt+X"},
        {key(juce::KeyPress::backspaceKey, kCtrl), "Ctrl+Backspace"},
        {key(juce::KeyPress::spaceKey, {}, ' '), "space (play)"},
        {key(juce::KeyPress::homeKey), "Home"},
        {key(juce::KeyPress::endKey), "End"},
        {key(juce::KeyPress::upKey), "Up"},
        {key(juce::KeyPress::downKey), "Down"},
        {key(juce::KeyPress::F1Key), "F1"},
        {key(0x1b5, {}, 0x00e9), "a non-ASCII character"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(field.keyPressed(c.press)) << c.name;
        EXPECT_EQ(field.getText(), "12") << c.name;
        EXPECT_EQ(field.getCaret(), 2) << c.name;
    }
    field.setEnabled(false);
    EXPECT_FALSE(field.keyPressed(typed('5'))); // a disabled field edits nothing
    EXPECT_EQ(field.getText(), "12");
}

TEST(OvEditText, LogsKeysByName)
{
    FieldRig rig; // before the capture: the processor sets the log level from its preferences
    LogCapture log(OvLogLevelInfo);
    rig.fields[0]->keyPressed(key(juce::KeyPress::backspaceKey));
    rig.fields[0]->keyPressed(typed('7'));
    EXPECT_TRUE(log.contains("keyPressed: 8 (backspace)"));
    EXPECT_TRUE(log.contains("keyPressed: 55 (7)"));
    EXPECT_EQ(OvEditText::describeKey(key(juce::KeyPress::escapeKey)), "escape");
    EXPECT_EQ(OvEditText::describeKey(key(juce::KeyPress::leftKey)), "left");
}

TEST(OvEditText, PlacesTheCaretAtTheNearestGlyphBoundary)
{
    FieldRig rig;
    OvEditText& field = *rig.fields[0];
    field.setSize(64, 14);
    field.setText("12"); // 2 x (6 - 1) = 10 wide, centred: origin (64 - 10) / 2 = 27
    EXPECT_EQ(field.getTextOrigin().x, 27);
    struct Case
    {
        int x, index;
    };
    // The caret goes before a glyph while x is left of its middle: 27 + 5 / 2 = 29 and 32 + 2 = 34.
    const Case cases[] = {{0, 0}, {28, 0}, {29, 1}, {33, 1}, {34, 2}, {60, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(field.indexAtX(c.x), c.index) << c.x;

    // A click places the caret there, a double click selects everything, Shift+click extends from the anchor.
    field.mouseDown(mouseAt(field, 33.0f, 5.0f));
    EXPECT_EQ(field.getCaret(), 1);
    field.mouseDown(mouseAt(field, 33.0f, 5.0f, {}, 2));
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    field.mouseDown(mouseAt(field, 20.0f, 5.0f));
    field.mouseDown(mouseAt(field, 40.0f, 5.0f, kShift));
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    field.mouseDrag(mouseAt(field, 33.0f, 5.0f));
    EXPECT_EQ(field.getSelectionEnd(), 1);
}

TEST(OvEditText, DrawsTheSelectionInTheSelectionFontAndTheCaretWhileFocused)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    BitmapFont font(makeGlyphImage(13));
    juce::Image inverse = makeGlyphImage(13);
    inverse.multiplyAllAlphas(0.5f); // the selection font's pixels are half transparent
    BitmapFont selection(inverse);
    OvEditText field(&editor, &font, &selection);
    field.setSize(30, 14);
    field.setHorizontalJustification(0);
    field.setText("123"); // glyphs at 0, 6, 12
    field.setSelection(1, 2);
    juce::Image image = snapshot(field);
    EXPECT_EQ(image.getPixelAt(2, 3).getAlpha(), 255);
    EXPECT_LT(image.getPixelAt(8, 3).getAlpha(), 255); // '2' selected
    EXPECT_EQ(image.getPixelAt(14, 3).getAlpha(), 255);

    field.setSelection(0, 0);
    field.setSelection(2, 2);
    field.setFocusedFlag(true);
    image = snapshot(field);
    EXPECT_EQ(image.getPixelAt(12, 5), juce::Colour(OvEditText::kCaretBright)); // after two glyphs
    EXPECT_EQ(image.getPixelAt(13, 12), juce::Colour(OvEditText::kCaretBright));
    field.timerCallback();
    image = snapshot(field);
    EXPECT_EQ(image.getPixelAt(12, 5), juce::Colour(OvEditText::kCaretDim));
    field.keyPressed(key(juce::KeyPress::leftKey)); // a moving caret turns bright
    EXPECT_TRUE(field.isCaretBright());
    field.setFocusedFlag(false);
    image = snapshot(field);
    EXPECT_EQ(glyphAt(image, 12, 5), '3' - 32); // no caret
}

// ---- focus, on screen ----

TEST(OvEditText, TabSelectsAllTypingReplacesAndEscapeCommitsAndLeaves)
{
    FieldRig rig;
    ASSERT_TRUE(rig.editor.showOnScreen());
    EXPECT_FALSE(rig.fields[0]->getWantsKeyboardFocus()); // none wants it before a click

    rig.fields[0]->mouseDown(mouseAt(*rig.fields[0], 2.0f, 5.0f));
    ASSERT_TRUE(rig.fields[0]->hasKeyboardFocus(false));
    EXPECT_TRUE(rig.fields[1]->getWantsKeyboardFocus()); // a click gives every field the flag
    EXPECT_TRUE(rig.fields[0]->isFocusedFlag());

    EXPECT_TRUE(rig.fields[0]->keyPressed(key(juce::KeyPress::tabKey)));
    ASSERT_TRUE(rig.fields[1]->hasKeyboardFocus(false));
    EXPECT_FALSE(rig.fields[0]->isFocusedFlag());
    OvEditText& ratio = *rig.fields[1];
    EXPECT_EQ(ratio.getSelectionStart(), 0); // Tab selects everything
    EXPECT_EQ(ratio.getSelectionEnd(), ratio.getText().length());
    rig.type(1, "3");
    EXPECT_EQ(ratio.getText(), "3");

    EXPECT_TRUE(ratio.keyPressed(key(juce::KeyPress::escapeKey))); // commits like Return
    OvParameter* ratioParam = rig.processor->getOvParameter(kGateRatio);
    EXPECT_NEAR(ratioParam->getPlainValue(), 3.0f, 1e-4f);
    EXPECT_EQ(ratio.getText(), ratioParam->getTextWithUnit(ratioParam->getValue()));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_FALSE(ratio.isFocusedFlag());
    EXPECT_FALSE(rig.fields[0]->getWantsKeyboardFocus()); // and nothing wants the focus any more
    EXPECT_FALSE(ratio.getWantsKeyboardFocus());

    // Shift+Tab goes backwards (and wraps from the first to the last).
    ratio.mouseDown(mouseAt(ratio, 2.0f, 5.0f));
    EXPECT_TRUE(ratio.keyPressed(key(juce::KeyPress::tabKey, kShift)));
    EXPECT_TRUE(rig.fields[0]->hasKeyboardFocus(false));
    EXPECT_TRUE(rig.fields[0]->keyPressed(key(juce::KeyPress::tabKey, kShift)));
    EXPECT_TRUE(ratio.hasKeyboardFocus(false));
}

TEST(OvEditText, LosingTheFocusCommitsAtTheShownPrecision)
{
    FieldRig rig;
    ASSERT_TRUE(rig.editor.showOnScreen());
    OvEditText& field = *rig.fields[0];
    field.mouseDown(mouseAt(field, 2.0f, 5.0f, {}, 2)); // double click: everything selected
    rig.type(0, "-12.345");
    EXPECT_TRUE(field.keyPressed(key(juce::KeyPress::returnKey)));
    // Return commits -12.345 and shows "-12.3 dB"; losing the focus commits that text again.
    EXPECT_EQ(field.getText(), "-12.3 dB");
    EXPECT_NEAR(rig.thresh()->getPlainValue(), -12.3f, 1e-4f);

    // A click on the background commits what is typed and removes the caret.
    field.mouseDown(mouseAt(field, 2.0f, 5.0f, {}, 2));
    rig.type(0, "-20");
    OvBackgroundImageComponent background(rig.editor);
    background.mouseDown(mouseAt(background, 1.0f, 1.0f));
    EXPECT_NEAR(rig.thresh()->getPlainValue(), -20.0f, 1e-4f);
    EXPECT_EQ(field.getText(), rig.thresh()->getTextWithUnit(rig.thresh()->getValue()));
    EXPECT_FALSE(field.isFocusedFlag());
    EXPECT_FALSE(field.hasSelection());
}

TEST(OvEditText, AutomationNeitherWipesWhatIsTypedNorIsUndoneByLeaving)
{
    FieldRig rig;
    ASSERT_TRUE(rig.editor.showOnScreen());
    OvEditText& field = *rig.fields[0];
    field.mouseDown(mouseAt(field, 2.0f, 5.0f, {}, 2));
    rig.type(0, "-30");
    rig.thresh()->setValue(0.9f); // the host automates meanwhile; the editor's poll refreshes the field
    field.updateFromParameter();
    EXPECT_EQ(field.getText(), "-30");
    rig.editor.clearEditFocus(); // what was typed wins
    EXPECT_NEAR(rig.thresh()->getPlainValue(), -30.0f, 1e-4f);

    // Focused without typing: the automation's value stands when the field is left.
    field.mouseDown(mouseAt(field, 2.0f, 5.0f));
    rig.thresh()->setValue(0.5f);
    const float automated = rig.thresh()->getValue();
    field.updateFromParameter();
    rig.editor.clearEditFocus();
    EXPECT_FLOAT_EQ(rig.thresh()->getValue(), automated);
    EXPECT_EQ(field.getText(), rig.thresh()->getTextWithUnit(automated));
}

// ---- step control ----

TEST(OvStaticTextPopupCtl, StepsThroughItsValuesWrappingAtBothEnds)
{
    auto processor = makeProcessor();
    BitmapFont font(makeGlyphImage(13));
    OvStaticTextPopupCtl look(&font, processor.get(), kGateLook);
    processor->setParamValue(kGateLook, 0.0f);
    look.updateFromParameter();
    EXPECT_EQ(look.getText(), "Off");
    const char* expected[] = {"1 ms", "2 ms", "5 ms", "Off", "1 ms"};
    for (const char* text : expected)
    {
        look.stepValue(true);
        EXPECT_EQ(look.getText(), text);
    }
    processor->setParamValue(kGateLook, 0.0f);
    look.stepValue(false); // below the first: the last
    EXPECT_EQ(look.getText(), "5 ms");
    EXPECT_FLOAT_EQ(processor->getParamValue(kGateLook), 3.0f);

    OvStaticTextPopupCtl outside(&font, processor.get(), 99);
    outside.stepValue(true); // nothing to step
    EXPECT_EQ(outside.getText(), "");
}

TEST(OvStaticTextPopupCtl, ItsMenuListsEveryValueWithTheCurrentOneTicked)
{
    auto processor = makeProcessor();
    BitmapFont font(makeGlyphImage(13));
    struct Case
    {
        int parameter;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {kGateLook, {"Off", "1 ms", "2 ms", "5 ms"}},
        {kGateKnee, {"Soft", "Medium", "Hard"}},
    };
    for (const Case& c : cases)
    {
        processor->setParamValue(c.parameter, 1.0f);
        OvStaticTextPopupCtl control(&font, processor.get(), c.parameter);
        const juce::PopupMenu menu = control.buildValueMenu();
        std::vector<std::string> texts;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.push_back(item.text.toStdString());
            EXPECT_EQ(item.itemID, static_cast<int>(texts.size()));
            EXPECT_EQ(item.isTicked, item.itemID == 2) << item.text; // step 1 is current
        }
        EXPECT_EQ(texts, c.texts);
    }

    // Choosing an item sets its step through the processor (the host is told), even the ticked one.
    OvStaticTextPopupCtl knee(&font, processor.get(), kGateKnee);
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++calls; }
        void parameterGestureChanged(int, bool) override {}
        int calls = 0;
    } recorder;
    processor->getOvParameter(kGateKnee)->addListener(&recorder);
    knee.applyMenuChoice(3);
    EXPECT_EQ(knee.getText(), "Hard");
    knee.applyMenuChoice(3);
    EXPECT_EQ(recorder.calls, 2);
    knee.applyMenuChoice(0); // dismissed
    EXPECT_EQ(knee.getText(), "Hard");
    EXPECT_EQ(recorder.calls, 2);
    processor->getOvParameter(kGateKnee)->removeListener(&recorder);
}

TEST(OvEditText, AnIdleFieldDoesNotRepaint)
{
    FieldRig rig;
    OvEditText& field = *rig.fields[0];
    RepaintProbe* probe = RepaintProbe::install(field);
    field.timerCallback();       // the blink of an unfocused field shows nothing
    field.updateFromParameter(); // the parameter did not change
    EXPECT_EQ(probe->take(), 0);
    rig.thresh()->setValue(0.3f);
    field.updateFromParameter();
    EXPECT_EQ(probe->take(), 1);
}

TEST(OvStaticTextPopupCtl, ADismissedMenuChangesNothingAndTheEditorMayCloseMeanwhile)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    BitmapFont font(makeGlyphImage(13));
    auto knee = std::make_unique<OvStaticTextPopupCtl>(&font, processor.get(), kGateKnee);
    knee->setBounds(10, 10, 64, 24);
    editor.addAndMakeVisible(*knee);
    ASSERT_TRUE(editor.showOnScreen());
    const float before = processor->getParamValue(kGateKnee);

    // While the menu's loop runs (the first message it delivers, before any tick of the menu's own timer):
    // first it is dismissed, the next time the control is deleted as well.
    int menusUp = 0;
    const auto closeDuringTheMenu = [&](bool deleteControl)
    {
        juce::MessageManager::callAsync(
            [&, deleteControl]
            {
                menusUp += juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 ? 1 : 0;
                if (deleteControl)
                    knee.reset();
                juce::PopupMenu::dismissAllActiveMenus();
            });
    };
    closeDuringTheMenu(false);
    knee->mouseDown(mouseAt(*knee, 5.0f, 5.0f));
    EXPECT_EQ(menusUp, 1);
    EXPECT_FLOAT_EQ(processor->getParamValue(kGateKnee), before);

    closeDuringTheMenu(true);
    knee->mouseDown(mouseAt(*knee, 5.0f, 5.0f)); // must not touch the deleted control afterwards
    EXPECT_EQ(menusUp, 2);
    EXPECT_EQ(knee, nullptr);
    EXPECT_FLOAT_EQ(processor->getParamValue(kGateKnee), before);
}
