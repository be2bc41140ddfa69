// The 768 x 30 strip across the top of the editor: bypass, undo, copy, settings A and B,
// previous and next preset, the current setting's name, the preset menu and the tools menu.
// Menus, dialogs and file choosers run asynchronously (no nested message loop), so the host's
// timers keep running while one is open. Message thread only.
#pragma once

#include "editor/OvComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class OvEditor;
class OvPluginPresetMgr;
class OvPresetMgr;
class OvProcessor;

// One element of the bar: its strip file ("" for the name text), rectangle and frame count.
struct MenuBarItem
{
    const char* file;
    int x, y, width, height;
    int frames;
};

// The preset-menu button: JUCE's button press on mouse down, so the menu opens at once.
class OvPresetMenuButton : public OvImageButton
{
public:
    using OvImageButton::OvImageButton;
    void mouseDown(const juce::MouseEvent& event) override;
};

class OvPluginMenuBar : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    // The elements of the bar, in base coordinates.
    static const MenuBarItem kItems[10];
    // Element rows.
    enum Row
    {
        kBypass = 0,
        kUndo,
        kCopy,
        kSettingA,
        kSettingB,
        kPrevious,
        kNameText,
        kNext,
        kPresetMenu,
        kToolsMenu
    };
    // Ids of the preset menu's fixed items; preset items use 1 .. 999.
    enum PresetMenuId
    {
        kSaveAsId = 1000,
        kSaveId = 1001,
        kImportId = 1002,
        kExportId = 1003,
        kManagerId = 1004
    };
    enum ToolsMenuId
    {
        kAboutId = 1,
        kManualId = 4,
        kPrefsId = 5
    };
    static constexpr int kMaxPresetItems = 999;

    // The bar over presetMgr (not owned) in editor (not owned), with the name drawn in font (not owned).
    OvPluginMenuBar(OvPluginPresetMgr* presetMgr, OvEditor* editor, BitmapFont* font);
    ~OvPluginMenuBar() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    // Every 100 ms: re-marks the lists (a changed preset file is reloaded first) and refreshes the name.
    void timerCallback() override;

    // The bypass button's state (no notification); the editor calls it when the enable switch changes.
    void setBypassState(bool on);

    // The preset menu as it would open now, and what choosing id does.
    juce::PopupMenu buildPresetMenu() const;
    void presetMenuCallback(int id);
    juce::PopupMenu buildToolsMenu() const;
    void toolsMenuCallback(int id);

    // The handlers of the buttons, as a click on each runs them (buttonClicked dispatches here). Each logs
    // its name. Bypass: the enable switch follows the button's state. Undo, copy: the preset manager's
    // action, then the button is off again. A, B: that setting becomes current and is applied unless it
    // already was; exactly one of the two stays on. Previous, next: the main list steps (wrapping) and
    // the button is off again. Preset menu, tools menu: the menu opens under its button; its choice
    // arrives in presetMenuCallback or toolsMenuCallback.
    void doBypassButton();
    void doUndoButton();
    void doCopyButton();
    void doBankAButton();
    void doBankBButton();
    void doLeftArrowButton();
    void doRightArrowButton();
    void doPresetButton();
    void doToolsButton();

    // Opens the Save As dialog with name in its field, all of it selected; onClosed gets (true, the
    // sanitised name) after OK or Return, else (false, ""), once the dialog has closed (it runs without a
    // nested loop). Returns the dialog, which deletes itself when it closes.
    juce::Component* runSaveAsDialog(const juce::String& name,
                                     std::function<void(bool ok, const juce::String& name)> onClosed);

    void doSaveAs();
    void doSave();
    void doImport();
    void doExport();
    void doAbout();
    // Opens the user manual with the desktop's default application (xdg-open); false when no manual file
    // exists or xdg-open cannot be started. Each failure is told to the user in a message box, also an
    // xdg-open that ends with a failure (no application for PDF files), which the name refresh notices.
    bool doOpenManual();
    void doPrefs();
    // Whether an xdg-open started for the manual has not ended yet (or has not been reaped by the name
    // refresh).
    bool isOpeningManual() const { return !m_openers.empty(); }

    // The user manual: the configuration's file in the common data folder, else the same name in the user
    // data folder; a file that does not exist when neither has it.
    juce::File findManualFile() const;

    // Test seam: when set, import and export take their file from it (save mode true for export) instead
    // of showing a chooser; an empty file counts as dismissed.
    std::function<juce::File(bool saveMode)> chooseFileForTests;

    OvImageButton& getButton(int row) { return *m_buttons[static_cast<size_t>(row)]; }
    OvStaticText& getNameText() { return m_nameText; }
    // The dialog or chooser window opened last and still open, else null.
    juce::Component* getOpenDialog() const { return m_dialog.getComponent(); }

private:
    // Shows menu under button; the chosen id (0 when dismissed) goes to chosen, unless the bar is gone.
    void showMenu(juce::PopupMenu menu, juce::Button& button, void (OvPluginMenuBar::*chosen)(int));
    void chooseFile(bool saveMode, std::function<void(const juce::File&)> chosen);
    void refreshName();
    void setOff(int row);
    // Tells the user in a message box, over the editor, why the manual did not open.
    void showManualProblem(const juce::String& message);
    static juce::String noViewerMessage(const juce::File& manual);
    // Reaps the finished xdg-open processes; one that failed is told as a message box.
    void reapOpeners();
    // Setting index (0 A, 1 B) becomes current and is applied unless it already was; its button alone is on.
    void selectSetting(int index);
    // The preset manager's first list, or null.
    OvPresetMgr* mainList() const;

    OvPluginPresetMgr* m_presetMgr;
    OvEditor* m_editor;
    OvProcessor* m_processor;
    std::array<ImageStrip, 10> m_strips;
    OvStaticText m_nameText;
    std::array<std::unique_ptr<OvImageButton>, 10> m_buttons;
    std::unique_ptr<juce::FileChooser> m_chooser;
    juce::Component::SafePointer<juce::Component> m_dialog;
    struct Opener
    {
        pid_t pid;
        juce::File manual;
    };
    std::vector<Opener> m_openers; // xdg-open processes not yet reaped

    JUCE_DECLARE_WEAK_REFERENCEABLE(OvPluginMenuBar)
};
