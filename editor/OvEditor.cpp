/*
 * Keeps the editor's size, interface scale, keyboard focus and preferences in step with its
 * processor. Base size and scale are stored separately and meet in applyScale, which both setters
 * end with. The registered fields are bare pointers that the focus services walk, so a field has
 * to be taken off the list before it is destroyed. Preferences flow from the processor through
 * reloadPreferences into the virtual setters, where a derived editor's overrides pick them up.
 */
#include "editor/OvEditor.h"

#include "editor/OvEditText.h"
#include "engine/base/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefsDialog.h"
#include "plugin/OvProcessor.h"

#include <algorithm>

namespace
{
constexpr const char* kEditorTag = "OvEditor";
} // namespace

juce::Component* OvKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    return nullptr;
}

OvEditor::OvEditor(OvProcessor& processor) : juce::AudioProcessorEditor(processor), m_processor(&processor)
{
    m_tooltipWindow->setMillisecondsBeforeTipAppears(0);
    // The content takes no clicks itself, but its children still do; a click on an empty spot
    // reaches the editor.
    m_content.setInterceptsMouseClicks(false, true);
    addAndMakeVisible(m_content);
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kEditorTag, "OvEditor constructor");
}

OvEditor::~OvEditor()
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kEditorTag, "~OvEditor");
    // A dialog still open belongs to this editor: it closes unwritten (its callback finds no editor).
    if (m_prefsDialog != nullptr)
        m_prefsDialog.deleteAndZero();
    m_editTexts.clear();
}

void OvEditor::resized()
{
    m_content.setBounds(0, 0, m_baseWidth, m_baseHeight);
}

void OvEditor::setParameterFromUI(int index, float plainValue)
{
    OvParameter* parameter = m_processor->getOvParameter(index);
    if (parameter == nullptr)
        return;
    // The parameter stores normalised values, so the plain value is converted by the parameter's
    // own range first.
    parameter->setValueAsHostEdit(parameter->normalise(plainValue));
}

void OvEditor::setKnobDragMode(int)
{
}

void OvEditor::setShowValuePopups(bool)
{
}

void OvEditor::setInterfaceScale(int percent)
{
    juce::Array<int> scales;
    m_processor->getInterfaceScales(scales);
    if (!scales.isEmpty())
    {
        // The offered scales need not be sorted. A value between two of them is kept: with 100 and
        // 150 offered, 120 stays and 300 becomes 150. An empty list leaves percent unclamped.
        const auto [lowest, highest] = std::minmax_element(scales.begin(), scales.end());
        percent = juce::jlimit(*lowest, *highest, percent);
    }
    m_scale = static_cast<float>(percent) / 100.0f;
    applyScale();
}

void OvEditor::setMeterUpdateInterval(int)
{
}

void OvEditor::presetChanged(int)
{
}

void OvEditor::reloadPreferences()
{
    setKnobDragMode(m_processor->getPrefKnobDragMode());
    setShowValuePopups(m_processor->getPrefShowValuePopups());
    setInterfaceScale(m_processor->getPrefInterfaceScale());
    setMeterUpdateInterval(m_processor->getPrefMeterUpdateMsec());
    OvLogSetLevel(m_processor->getPrefLogLevel());
}

void OvEditor::showPreferences(bool withLogging)
{
    if (m_prefsDialog != nullptr)
    {
        m_prefsDialog->toFront(true);
        return;
    }
    // The dialog's callback can run after the editor has gone, so it holds a SafePointer rather
    // than this.
    juce::Component::SafePointer<OvEditor> self(this);
    m_prefsDialog = showPreferencesDialog(*m_processor, withLogging, this, [self](bool ok) {
        if (self != nullptr && ok)
            self->reloadPreferences();
    });
}

void OvEditor::setBaseSize(int width, int height)
{
    m_baseWidth = width;
    m_baseHeight = height;
    applyScale();
}

void OvEditor::applyScale()
{
    // The wrappers own the editor's own transform (they set the host's scale on it), so the interface
    // scale acts on the content alone and the editor takes the scaled size, which every wrapper and the
    // Standalone pass on to the host window.
    m_content.setTransform(juce::AffineTransform::scale(m_scale));
    // JUCE calls resized() only when the size really changes, so the bounds are set here too. A
    // base of 800 x 600 at 1.5 keeps these content bounds while the editor becomes 1200 x 900.
    m_content.setBounds(0, 0, m_baseWidth, m_baseHeight);
    setSize(juce::roundToInt(static_cast<float>(m_baseWidth) * m_scale),
            juce::roundToInt(static_cast<float>(m_baseHeight) * m_scale));
}

void OvEditor::addEditText(OvEditText* field)
{
    m_editTexts.add(field);
}

void OvEditor::removeEditText(OvEditText* field)
{
    const int index = m_editTexts.indexOf(field);
    if (index >= 0)
        m_editTexts.remove(index);
}

void OvEditor::unfocusEditTexts()
{
    // Only a focus inside this editor is taken away: another plug-in's window in the same process keeps its
    // own.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && (focused == this || isParentOf(focused)))
        focused->giveAwayKeyboardFocus();
    for (OvEditText* field : m_editTexts)
        field->setWantsKeyboardFocus(false);
}

void OvEditor::refocusEditTexts()
{
    for (OvEditText* field : m_editTexts)
        field->setWantsKeyboardFocus(true);
}

void OvEditor::resetPeaks(int) {}

void OvEditor::clearEditFocus()
{
    unfocusEditTexts();
}

std::unique_ptr<juce::ComponentTraverser> OvEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<OvKeyboardFocusTraverser>();
}

void OvEditor::paint(juce::Graphics&) {}
