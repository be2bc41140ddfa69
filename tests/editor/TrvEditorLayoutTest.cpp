// The product editor's layout: every child of the panel, and every element of the menu bar,
// lies at the rectangle of the layout tables (in the 768 x 268 base coordinates), scaled with
// the interface scale, and each control is bound to the parameter its table row names.
#include "editor/TrvEditor.h"

#include "editor/OvPluginMenuBar.h"
#include "plugin/OvPrefs.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace
{

using R = juce::Rectangle<int>;

// The one child of parent of type T (and not of type Not), or null when there is none or several.
template <typename T, typename Not = void> juce::Component* onlyChildOf(juce::Component& parent)
{
    juce::Component* found = nullptr;
    int count = 0;
    for (juce::Component* child : parent.getChildren())
    {
        if (dynamic_cast<T*>(child) == nullptr)
            continue;
        if constexpr (!std::is_void_v<Not>)
            if (dynamic_cast<Not*>(child) != nullptr)
                continue;
        found = child;
        ++count;
    }
    return count == 1 ? found : nullptr;
}

struct Placement
{
    std::string what;
    juce::Component* component;
    R bounds;      // in base coordinates
    int parameter; // the host parameter the control is bound to; -1 for none
};

// Every placed element of editor with the rectangle the layout tables give it.
std::vector<Placement> layoutOf(TrvEditor& e)
{
    juce::Component& content = e.getContent();
    OvPluginMenuBar& bar = e.getPresetUi().getMenuBar();
    using B = OvPluginMenuBar;
    std::vector<Placement> table = {
        // Knobs (x, y, 44, 36) and their value fields (x, y + 36, 44, 14); the fifth knob shows "Tarvex
        // gain" (8) while "Tarvex mon" is off.
        {"threshold knob", e.getKnob(0), {655, 101, 44, 36}, 2},
        {"ratio knob", e.getKnob(1), {708, 101, 44, 36}, 3},
        {"attack knob", e.getKnob(2), {655, 191, 44, 36}, 4},
        {"release knob", e.getKnob(3), {708, 191, 44, 36}, 5},
        {"output knob", e.getKnob(4), {464, 192, 44, 36}, 8},
        {"threshold field", e.getField(0), {655, 137, 44, 14}, 2},
        {"ratio field", e.getField(1), {708, 137, 44, 14}, 3},
        {"attack field", e.getField(2), {655, 227, 44, 14}, 4},
        {"release field", e.getField(3), {708, 227, 44, 14}, 5},
        {"output field", e.getField(4), {464, 228, 44, 14}, 8},
        {"monitor button", e.getToggleButton(), {565, 90, 58, 32}, -1},
        {"lookahead step button", e.getStepButton(0), {722, 42, 32, 32}, -1},
        {"lookahead text", e.getStepText(0), {657, 45, 64, 24}, 6},
        {"knee step button", e.getStepButton(1), {615, 42, 32, 32}, -1},
        {"knee text", e.getStepText(1), {550, 45, 64, 24}, 7},
        // The other children.
        {"menu bar", &bar, {0, 0, 768, 30}, -1},
        {"background panel", onlyChildOf<OvBackgroundImageComponent>(content), {0, 0, 768, 268}, -1},
        {"gate display", &e.getGateView(), {41, 67, 393, 177}, -1},
        {"display grid",
         onlyChildOf<juce::ImageComponent, OvBackgroundImageComponent>(content),
         {41, 67, 393, 177},
         -1},
        {"vertical label strip", &e.getVertLabels(), {19, 64, 22, 184}, -1},
        {"vertical axis control", &e.getVertAxisCtl(), {19, 54, 22, 194}, -1},
        {"horizontal label strip", &e.getHorizLabels(), {36, 54, 399, 13}, -1},
        {"horizontal axis control", &e.getHorizAxisCtl(), {36, 50, 399, 13}, -1},
        {"left output bar", &e.getOutputBar(0), {457, 67, 11, 109}, -1},
        {"right output bar", &e.getOutputBar(1), {504, 67, 11, 109}, -1},
        {"left peak readout", &e.getPeakText(0), {452, 48, 18, 15}, -1},
        {"right peak readout", &e.getPeakText(1), {499, 48, 18, 15}, -1},
        {"peak reset control", onlyChildOf<OvPeakResetCtl>(content), {446, 44, 77, 23}, -1},
        {"gate level bar", &e.getGateLevelBar(), {562, 158, 11, 73}, -1},
        {"gate gain bar", &e.getGateGainBar(), {609, 158, 11, 73}, -1},
        {"meter slider", &e.getMeterSlider(), {548, 151, 14, 88}, 2},
        // The menu bar's elements, across its top (the bar lies at the panel's origin).
        {"bypass", &bar.getButton(B::kBypass), {0, 0, 47, 30}, -1},
        {"undo", &bar.getButton(B::kUndo), {47, 0, 41, 30}, -1},
        {"copy", &bar.getButton(B::kCopy), {87, 0, 41, 30}, -1},
        {"setting A", &bar.getButton(B::kSettingA), {127, 0, 21, 30}, -1},
        {"setting B", &bar.getButton(B::kSettingB), {147, 0, 21, 30}, -1},
        {"previous", &bar.getButton(B::kPrevious), {167, 0, 21, 30}, -1},
        {"preset name", &bar.getNameText(), {187, 6, 224, 18}, -1},
        {"next", &bar.getButton(B::kNext), {411, 0, 21, 30}, -1},
        {"preset menu", &bar.getButton(B::kPresetMenu), {430, 0, 41, 30}, -1},
        {"tools menu", &bar.getButton(B::kToolsMenu), {470, 0, 41, 30}, -1},
    };
    return table;
}

// The parameter a control is bound to, or -1 for a control without one.
int parameterOf(juce::Component* component)
{
    if (auto* knob = dynamic_cast<OvImageKnob*>(component))
        return knob->getParameterIndex();
    if (auto* field = dynamic_cast<OvEditText*>(component))
        return field->getParameterIndex();
    if (auto* text = dynamic_cast<OvStaticTextPopupCtl*>(component))
        return text->getParameterIndex();
    if (auto* slider = dynamic_cast<OvMeterSlider*>(component))
        return slider->getParameterIndex();
    return -1;
}

TEST(TrvEditorLayout, EveryElementLiesAtItsLayoutRectangleAtEachScale)
{
    auto processor = editortest::makeProcessor();
    for (const char* key : {OvPrefKey::interfaceScale, OvPrefKey::gateHorizAxis, OvPrefKey::gateVertAxis})
        processor->getPrefs()->removeValue(key);
    for (const int scale : {100, 200})
    {
        processor->setPrefInterfaceScale(scale);
        TrvEditor e(*processor);
        ASSERT_EQ(e.getWidth(), 768 * scale / 100);
        const std::vector<Placement> table = layoutOf(e);
        std::set<juce::Component*> placed;
        for (const Placement& p : table)
        {
            ASSERT_NE(p.component, nullptr) << p.what;
            placed.insert(p.component);
            EXPECT_TRUE(p.component->isVisible()) << p.what;
            // Where the user sees it: the editor's own pixels, the base rectangle times the scale.
            const R seen = e.getLocalArea(p.component, p.component->getLocalBounds());
            EXPECT_EQ(seen, R(p.bounds.getX() * scale / 100, p.bounds.getY() * scale / 100,
                              p.bounds.getWidth() * scale / 100, p.bounds.getHeight() * scale / 100))
                << p.what << " at " << scale << " %";
            EXPECT_EQ(parameterOf(p.component), p.parameter) << p.what;
        }
        // The gate display draws inside its plot rectangle.
        EXPECT_EQ(e.getGateView().getPlotBounds(), R(1, 1, 391, 175));
        // Nothing lies on the panel that the tables do not place.
        for (juce::Component* child : e.getContent().getChildren())
            EXPECT_EQ(placed.count(child), 1u) << "an unplaced child of type " << typeid(*child).name();
        EXPECT_EQ(placed.size(), table.size()); // no element listed twice
    }
}

} // namespace
