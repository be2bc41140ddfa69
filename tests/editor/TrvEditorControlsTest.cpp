// The editor's controls following changes made elsewhere, as a user sees them: the menu bar's
// bypass button after the host or a setting moves the enable switch (learnt by the editor's
// poll), and the tick in a step text's value menu on the on-screen editor.
#include "editor/TrvEditor.h"

#include "editor/OvPluginMenuBar.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPrefs.h"
#include "tests/editor/DialogTestSupport.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

class TrvEditorControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = editortest::makeProcessor();
        for (const char* key : {OvPrefKey::interfaceScale, OvPrefKey::meterUpdateMsec})
            processor->getPrefs()->removeValue(key);
        editor = std::make_unique<TrvEditor>(*processor);
    }
    void TearDown() override
    {
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    }
    // A mouse event at the editor's point at through its window.
    void mouse(juce::Point<float> at, juce::ModifierKeys mods)
    {
        m_time += 20;
        editor->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, m_time);
    }

    std::unique_ptr<TrvProcessor> processor;
    std::unique_ptr<TrvEditor> editor;
    juce::int64 m_time = juce::Time::currentTimeMillis();
};

TEST_F(TrvEditorControlsTest, TheBypassButtonFollowsTheEnableSwitchOnTheNextPoll)
{
    TrvEditor& e = *editor;
    e.stopTimer();
    e.getGateView().stopTimer();
    OvImageButton& bypass = e.getPresetUi().getMenuBar().getButton(OvPluginMenuBar::kBypass);
    OvPluginPresetMgr& manager = e.getPresetUi().getManager();
    ASSERT_FALSE(bypass.getToggleState());
    const struct
    {
        const char* what;
        std::function<void()> change; // made outside the editor; its controls learn of it by polling
        bool lit;
    } cases[] = {
        {"the host switches \"Tarvex enable\" off", [&] { processor->getOvParameter(0)->setValue(0.0f); },
         true},
        {"the host switches it on", [&] { processor->getOvParameter(0)->setValue(1.0f); }, false},
        {"the host bypasses", [&] { processor->getBypassParameter()->setValue(1.0f); }, true},
        {"the host ends the bypass", [&] { processor->getBypassParameter()->setValue(0.0f); }, false},
        {"setting B, stored switched off, is applied",
         [&]
         {
             manager.getSetting(1)->values[0] = 0.0f;
             manager.selectB();
         },
         true},
        {"setting A, switched on, is applied", [&] { manager.selectA(); }, false},
    };
    for (const auto& c : cases)
    {
        c.change();
        EXPECT_NE(bypass.getToggleState(), c.lit) << c.what << ": not before the poll";
        e.timerCallback();
        EXPECT_EQ(bypass.getToggleState(), c.lit) << c.what;
    }
}

// The titles of the ticked items of the open popup menu under component (as a screen reader finds them).
void tickedItemsUnder(juce::Component& component, juce::StringArray& ticked, juce::StringArray& all)
{
    for (juce::Component* child : component.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
        {
            all.add(handler->getTitle());
            if (handler->getCurrentState().isChecked())
                ticked.add(handler->getTitle());
        }
        tickedItemsUnder(*child, ticked, all);
    }
}

TEST_F(TrvEditorControlsTest, TheStepTextsValueMenuTicksTheCurrentStep)
{
    const struct
    {
        int parameter;
        juce::Point<float> text; // the centre of its step text on the panel
        float value;
        const char* ticked;
    } cases[] = {
        {7, {582.0f, 57.0f}, 0.0f, "Soft"}, // "Gate knee" at (550, 45, 64, 24)
        {7, {582.0f, 57.0f}, 2.0f, "Hard"},
        {6, {689.0f, 57.0f}, 0.0f, "Off"}, // "Gate look" at (657, 45, 64, 24)
        {6, {689.0f, 57.0f}, 3.0f, "5 ms"},
    };
    ASSERT_TRUE(editortest::putOnScreen(*editor));
    auto* modal = juce::ModalComponentManager::getInstance();
    for (const auto& c : cases)
    {
        processor->setParamValue(c.parameter, c.value); // the host's value, seen by the next poll
        editor->timerCallback();
        mouse(c.text, {});
        mouse(c.text, juce::ModifierKeys::leftButtonModifier); // held: the menu opens on the press
        ASSERT_TRUE(dialogtest::waitFor([&] { return modal->getNumModalComponents() > 0; })) << c.ticked;
        juce::StringArray ticked, all;
        tickedItemsUnder(*modal->getModalComponent(0), ticked, all);
        EXPECT_EQ(ticked, juce::StringArray(c.ticked)) << all.joinIntoString(", ");
        mouse(c.text, {});
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(dialogtest::waitFor([&] { return modal->getNumModalComponents() == 0; }));
    }
    EXPECT_EQ(processor->getParamValue(6), 3.0f); // dismissed menus changed nothing
}

} // namespace
