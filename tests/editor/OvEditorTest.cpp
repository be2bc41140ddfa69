#include "editor/OvEditor.h"

#include "editor/OvComponents.h"
#include "editor/OvEditText.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace editortest;

TEST(OvEditor, KeepsItsFieldsInRegistrationOrder)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    EXPECT_EQ(editor.getProcessor(), processor.get());
    OvEditText a(&editor, nullptr, nullptr), b(&editor, nullptr, nullptr), c(&editor, nullptr, nullptr);
    editor.removeEditText(&b);
    editor.removeEditText(&b); // an unlisted field changes nothing
    ASSERT_EQ(editor.getEditTexts().size(), 2);
    EXPECT_EQ(editor.getEditTexts()[0], &a);
    EXPECT_EQ(editor.getEditTexts()[1], &c);

    editor.refocusEditTexts();
    EXPECT_TRUE(a.getWantsKeyboardFocus());
    EXPECT_TRUE(c.getWantsKeyboardFocus());
    EXPECT_FALSE(b.getWantsKeyboardFocus());
    editor.unfocusEditTexts();
    EXPECT_FALSE(a.getWantsKeyboardFocus());
    EXPECT_FALSE(c.getWantsKeyboardFocus());
}

TEST(OvEditor, ItsKeyboardTraverserFollowsTheFocusOrderAndOffersNoDefault)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    OvEditText first(&editor, nullptr, nullptr), second(&editor, nullptr, nullptr);
    first.setExplicitFocusOrder(2);
    second.setExplicitFocusOrder(1);
    editor.addAndMakeVisible(first);
    editor.addAndMakeVisible(second);
    editor.refocusEditTexts();

    const auto traverser = editor.createKeyboardFocusTraverser();
    ASSERT_NE(dynamic_cast<OvKeyboardFocusTraverser*>(traverser.get()), nullptr);
    EXPECT_EQ(traverser->getDefaultComponent(&editor), nullptr);
    EXPECT_EQ(traverser->getNextComponent(&second), &first);
    // A child asks its parents: the fields get the editor's traverser.
    EXPECT_NE(dynamic_cast<OvKeyboardFocusTraverser*>(first.createKeyboardFocusTraverser().get()), nullptr);
}

TEST(OvEditor, AClickOnAKnobOrButtonMovesNoFocusIntoAField)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    OvEditText field(&editor, nullptr, nullptr);
    OvImageKnob knob("knob", processor.get(), 2);
    OvImageButton button("button");
    for (juce::Component* c : {static_cast<juce::Component*>(&field), static_cast<juce::Component*>(&knob),
                               static_cast<juce::Component*>(&button)})
    {
        c->setBounds(0, 0, 40, 20);
        editor.addAndMakeVisible(*c);
    }
    ASSERT_TRUE(editor.showOnScreen());
    editor.refocusEditTexts(); // the fields want the focus, as after an earlier click
    knob.grabKeyboardFocus();  // what JUCE does for a click on a knob
    EXPECT_FALSE(field.hasKeyboardFocus(false));
    button.grabKeyboardFocus();
    EXPECT_FALSE(field.hasKeyboardFocus(false));
    for (juce::Component* c : {static_cast<juce::Component*>(&field), static_cast<juce::Component*>(&knob),
                               static_cast<juce::Component*>(&button)})
        editor.removeChildComponent(c);
}

TEST(OvEditor, UnfocusingLeavesAFocusOutsideTheEditorAlone)
{
    auto processor = makeProcessor();
    TestEditor editor(*processor);
    TestEditor other(*processor);
    OvEditText field(&other, nullptr, nullptr);
    field.setBounds(0, 0, 40, 20);
    other.addAndMakeVisible(field);
    ASSERT_TRUE(other.showOnScreen());
    field.mouseDown(mouseAt(field, 1.0f, 1.0f));
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    editor.unfocusEditTexts(); // another plug-in window's field keeps its focus
    EXPECT_TRUE(field.hasKeyboardFocus(false));
    other.unfocusEditTexts();
    EXPECT_FALSE(field.hasKeyboardFocus(false));
    other.removeChildComponent(&field);
}
