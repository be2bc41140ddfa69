// The editor's preset parts in one place: the main preset list, the preset manager and the
// menu bar, built and wired in the order the editor needs them. The product's editor holds one
// and calls its two steps from its construction; destroying it removes the menu bar first,
// then the manager, then the list.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class BitmapFont;
class OvEditor;
class OvPluginMenuBar;
class OvPluginPresetMgr;
class OvPresetMgr;

class OvPresetUi
{
public:
    // Step one: the list (from the product description), the manager for editor and the menu bar with the
    // name drawn in font. The manager's dialogs and error messages open over the editor; an applied preset
    // or setting calls the editor's presetChanged.
    OvPresetUi(OvEditor& editor, BitmapFont* font);
    ~OvPresetUi();

    // Step two: the list joins the manager, the user presets are read, and the menu bar is added to parent
    // at its place (0, 0, 768, 30).
    void attach(juce::Component& parent);

    OvPresetMgr& getList() { return *m_list; }
    OvPluginPresetMgr& getManager() { return *m_manager; }
    OvPluginMenuBar& getMenuBar() { return *m_menuBar; }

private:
    std::unique_ptr<OvPresetMgr> m_list;
    std::unique_ptr<OvPluginPresetMgr> m_manager;
    std::unique_ptr<OvPluginMenuBar> m_menuBar;
    juce::Component::SafePointer<juce::Component> m_managerWindow;
};
