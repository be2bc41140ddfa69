/*
 * Joins the preset list, its manager and the menu bar by callbacks: applied changes go to the
 * editor, file errors to message boxes, and the list's request for its manager dialog to a modal
 * window. Construction only builds and wires; attach must follow before the list is in the manager
 * and the bar has a parent and a place.
 */
#include "editor/OvPresetUi.h"

#include "editor/OvEditor.h"
#include "editor/OvPluginMenuBar.h"
#include "editor/PresetMgrWindow.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/core/ProductDesc.h"

OvPresetUi::OvPresetUi(OvEditor& editor, BitmapFont* font)
{
    m_list = std::make_unique<OvPresetMgr>();
    m_list->initFromProductDesc(kProductDesc);
    m_manager = std::make_unique<OvPluginPresetMgr>(*editor.getProcessor(), &editor);
    m_menuBar = std::make_unique<OvPluginMenuBar>(m_manager.get(), &editor, font);

    juce::Component::SafePointer<OvEditor> safeEditor(&editor);
    // The callback holds a weak pointer, so a change reported after the editor has gone is
    // dropped.
    m_manager->onPresetChanged = [safeEditor](int change)
    {
        if (safeEditor != nullptr)
            safeEditor->presetChanged(change);
    };
    m_manager->onFileError = [](const juce::String& title, const juce::String& why)
    { juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, why); };
    m_list->setUserPresetManagerDialog(
        [this, safeEditor](juce::Array<PresetRecord*>& working,
                           std::function<void(int, juce::Array<PresetRecord*>&)> done)
        {
            if (m_managerWindow != nullptr)
                return; // one manager window at a time: the copies stay with the caller and are freed
            // The pointer turns null when the window deletes itself, which lets the next request
            // through without a reset here.
            m_managerWindow = showPresetMgrWindow(safeEditor.getComponent(), working, std::move(done));
        });
}

OvPresetUi::~OvPresetUi()
{
    // A manager window still open goes without committing anything.
    if (m_managerWindow != nullptr)
        delete m_managerWindow.getComponent();
    m_menuBar.reset();
    m_manager.reset();
    m_list.reset();
}

void OvPresetUi::attach(juce::Component& parent)
{
    m_manager->addList(m_list.get());
    m_manager->reloadUserPresets();
    parent.addAndMakeVisible(*m_menuBar);
    m_menuBar->setBounds(0, 0, 768, 30);
}
