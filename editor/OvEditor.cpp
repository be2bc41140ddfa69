#include "editor/OvEditor.h"

#include "editor/OvEditText.h"
#include "plugin/OvProcessor.h"

juce::Component* OvKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    return nullptr;
}

OvEditor::OvEditor(OvProcessor& processor) : juce::AudioProcessorEditor(processor), m_processor(&processor)
{
}

OvEditor::~OvEditor()
{
    m_editTexts.clear();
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
    // Only a focus inside this editor is taken away: another plug-in's window in the same process keeps its own.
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

void OvEditor::resetPeaks(int)
{
}

void OvEditor::clearEditFocus()
{
    unfocusEditTexts();
}

std::unique_ptr<juce::ComponentTraverser> OvEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<OvKeyboardFocusTraverser>();
}

void OvEditor::paint(juce::Graphics&)
{
}
