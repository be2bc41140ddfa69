/*
 * Runs the toolbar across the top of the editor: bypass, undo, copy, the A and B settings, preset
 * stepping, and the preset and tools menus. A click arrives in buttonClicked, which finds the
 * button's row and calls its handler; the handler acts on the preset manager, the editor or the
 * processor. Menus and file choosers answer later through callbacks that hold a weak reference,
 * because the bar may be gone by then. A 100 ms timer keeps the shown name current and collects
 * finished processes that were started to open the manual.
 */
#include "editor/OvPluginMenuBar.h"

#include "editor/AboutDialog.h"
#include "editor/OvEditor.h"
#include "editor/SaveAsDialog.h"
#include "engine/base/OvLog.h"
#include "plugin/OvEnvironment.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"
#include "plugin/OvProcessor.h"
#include "plugin/OvProcessorConfig.h"

#include <spawn.h>
#include <sys/wait.h>

// The process's environment, handed on unchanged to the program that opens the manual.
extern char** environ;

namespace
{

const char* const kTag = "OvPluginMenuBar";

void logHandler(const char* name)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "%s", name);
}

} // namespace

// Image file, x, y, width, height and frame count. The row number also indexes m_buttons and
// m_strips and is compared with the row constants, so the order must match them. The row with 0
// frames is the name text, which has no image. Some neighbours share a pixel: the second row ends
// at 47 + 41 = 88 while the third starts at 87.
const MenuBarItem OvPluginMenuBar::kItems[10] = {
    {"Orvell_STANDARDS_TB_BYPASS.png", 0, 0, 47, 30, 4},
    {"Orvell_STANDARDS_TB_UNDO.png", 47, 0, 41, 30, 2},
    {"Orvell_STANDARDS_TB_COPY.png", 87, 0, 41, 30, 2},
    {"Orvell_STANDARDS_TB_CACHE_A.png", 127, 0, 21, 30, 4},
    {"Orvell_STANDARDS_TB_CACHE_B.png", 147, 0, 21, 30, 4},
    {"Orvell_STANDARDS_TB_PREVIOUS.png", 167, 0, 21, 30, 2},
    {"", 187, 6, 224, 18, 0},
    {"Orvell_STANDARDS_TB_NEXT.png", 411, 0, 21, 30, 2},
    {"Orvell_STANDARDS_TB_PRESET_2st.png", 430, 0, 41, 30, 2},
    {"Orvell_STANDARDS_TB_TOOLS_2st.png", 470, 0, 41, 30, 2},
};

void OvPresetMenuButton::mouseDown(const juce::MouseEvent& event)
{
    OvImageButton::mouseDown(event);
}

// Both presetMgr and editor may be null. Without an editor there is no processor either, and the
// entries that need one do nothing.
OvPluginMenuBar::OvPluginMenuBar(OvPluginPresetMgr* presetMgr, OvEditor* editor, BitmapFont* font)
    : m_presetMgr(presetMgr), m_editor(editor),
      m_processor(editor != nullptr ? editor->getProcessor() : nullptr), m_nameText(font)
{
    // 1. The strips.
    for (int row = 0; row < 10; ++row)
        if (kItems[row].frames > 0)
            m_strips[static_cast<size_t>(row)].load(kItems[row].file, 1, kItems[row].frames);

    // 2. The name text, centred both ways.
    m_nameText.setHorizontalJustification(OvStaticText::kJustifyCentre);
    m_nameText.setVerticalJustification(OvStaticText::kJustifyCentre);
    m_nameText.setInterceptsMouseClicks(false, false);

    // 3. The buttons, with the name text after the previous button.
    for (int row = 0; row < 10; ++row)
    {
        if (row == kNameText)
        {
            addAndMakeVisible(m_nameText);
            continue;
        }
        auto& button = m_buttons[static_cast<size_t>(row)];
        if (row == kPresetMenu)
            button = std::make_unique<OvPresetMenuButton>(juce::String());
        else
            button = std::make_unique<OvImageButton>(juce::String());
        addAndMakeVisible(*button);
        button->addListener(this);
        button->setImageStrip(&m_strips[static_cast<size_t>(row)]);
        // Each button toggles itself on a click, also those that merely trigger an action; their
        // handlers switch them off again with setOff. Bypass keeps its state, and A and B are set
        // as a pair.
        button->setClickingTogglesState(true);
        if (row == kPresetMenu || row == kToolsMenu)
            button->setTriggeredOnMouseDown(true);
    }

    // 4. Setting A is the manager's first selection.
    const int current = m_presetMgr != nullptr ? m_presetMgr->getCurrentSettingIndex() : 0;
    // Set without notification, otherwise the bar, already a listener, would handle this as a
    // click.
    getButton(kSettingA).setToggleState(current == 0, juce::dontSendNotification);
    getButton(kSettingB).setToggleState(current == 1, juce::dontSendNotification);
    // This calls resized(), which uses each button without a null check, so it has to come after
    // the loop that creates them.
    setSize(768, 30);

    // 5. The name refresh.
    startTimer(100);
}

OvPluginMenuBar::~OvPluginMenuBar()
{
    // The timer stops first, so no tick can reach the members being taken down below.
    stopTimer();
    if (m_dialog != nullptr)
        delete m_dialog.getComponent();
    m_chooser.reset();
    // The buttons go here, while the strips they were given still exist. The name text's row holds
    // no button, and resetting it does nothing.
    for (int row = 9; row >= 0; --row)
        m_buttons[static_cast<size_t>(row)].reset();
}

void OvPluginMenuBar::resized()
{
    // The positions come straight from the table and do not depend on the bar's current size.
    for (int row = 0; row < 10; ++row)
    {
        const MenuBarItem& item = kItems[row];
        if (row == kNameText)
            m_nameText.setBounds(item.x, item.y, item.width, item.height);
        else
            m_buttons[static_cast<size_t>(row)]->setBounds(item.x, item.y, item.width, item.height);
    }
}

void OvPluginMenuBar::setOff(int row)
{
    getButton(row).setToggleState(false, juce::dontSendNotification);
}

// Only shows a state decided elsewhere; the manager is not told, which would otherwise send the
// change round in a circle.
void OvPluginMenuBar::setBypassState(bool on)
{
    getButton(kBypass).setToggleState(on, juce::dontSendNotification);
}

void OvPluginMenuBar::buttonClicked(juce::Button* button)
{
    // Without a manager a click has no effect, the tools menu included.
    if (m_presetMgr == nullptr)
        return;
    int row = 0;
    // The name text's row holds null and so never matches. An unknown button leaves row at 10,
    // which ends in the default case.
    while (row < 10 && m_buttons[static_cast<size_t>(row)].get() != button)
        ++row;
    switch (row)
    {
    case kBypass:
        doBypassButton();
        break;
    case kUndo:
        doUndoButton();
        break;
    case kCopy:
        doCopyButton();
        break;
    case kSettingA:
        doBankAButton();
        break;
    case kSettingB:
        doBankBButton();
        break;
    case kPrevious:
        doLeftArrowButton();
        break;
    case kNext:
        doRightArrowButton();
        break;
    case kPresetMenu:
        doPresetButton();
        break;
    case kToolsMenu:
        doToolsButton();
        break;
    default:
        break; // not one of the bar's buttons
    }
    // Shows a new name at once instead of at the next tick. A menu opened above has not been
    // answered yet at this point; presetMenuCallback refreshes the name itself.
    refreshName();
}

// Stepping, the preset menu and its choices work on the manager's first list. Null means no
// manager or no lists, and the callers check for it.
OvPresetMgr* OvPluginMenuBar::mainList() const
{
    return m_presetMgr != nullptr && m_presetMgr->getNumLists() > 0 ? m_presetMgr->getList(0) : nullptr;
}

void OvPluginMenuBar::doBypassButton()
{
    logHandler("doBypassButton");
    // The button has toggled before its listeners are called, so its state is already the wanted
    // one.
    if (m_presetMgr != nullptr)
        m_presetMgr->setBypass(getButton(kBypass).getToggleState());
}

void OvPluginMenuBar::doUndoButton()
{
    logHandler("doUndoButton");
    if (m_presetMgr != nullptr)
        m_presetMgr->Undo();
    setOff(kUndo);
}

void OvPluginMenuBar::doCopyButton()
{
    logHandler("doCopyButton");
    if (m_presetMgr != nullptr)
        m_presetMgr->copyToOtherSetting();
    setOff(kCopy);
}

void OvPluginMenuBar::doBankAButton()
{
    logHandler("doBankAButton");
    selectSetting(0);
}

void OvPluginMenuBar::doBankBButton()
{
    logHandler("doBankBButton");
    selectSetting(1);
}

void OvPluginMenuBar::selectSetting(int index)
{
    // Clicking the setting that is already active must not select it again, but that click has
    // just switched its button off. The two lines at the end therefore run in every case: a click
    // on a lit A lights it again.
    if (m_presetMgr != nullptr && m_presetMgr->getCurrentSettingIndex() != index)
    {
        if (index == 0)
            m_presetMgr->selectA();
        else
            m_presetMgr->selectB();
    }
    getButton(kSettingA).setToggleState(index == 0, juce::dontSendNotification);
    getButton(kSettingB).setToggleState(index == 1, juce::dontSendNotification);
}

void OvPluginMenuBar::doLeftArrowButton()
{
    logHandler("doLeftArrowButton");
    if (OvPresetMgr* main = mainList())
        main->prevPreset();
    setOff(kPrevious);
}

void OvPluginMenuBar::doRightArrowButton()
{
    logHandler("doRightArrowButton");
    if (OvPresetMgr* main = mainList())
        main->nextPreset();
    setOff(kNext);
}

void OvPluginMenuBar::doPresetButton()
{
    logHandler("doPresetButton");
    showMenu(buildPresetMenu(), getButton(kPresetMenu), &OvPluginMenuBar::presetMenuCallback);
}

void OvPluginMenuBar::doToolsButton()
{
    logHandler("doToolsButton");
    showMenu(buildToolsMenu(), getButton(kToolsMenu), &OvPluginMenuBar::toolsMenuCallback);
}

// Returns before the user has chosen. JUCE also calls back with id 0 when the menu is dismissed,
// and chosen must run then too, because it switches the menu's button off again.
void OvPluginMenuBar::showMenu(juce::PopupMenu menu, juce::Button& button,
                               void (OvPluginMenuBar::*chosen)(int))
{
    juce::WeakReference<OvPluginMenuBar> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&button),
                       [self, chosen](int id)
                       {
                           if (self != nullptr)
                               (self.get()->*chosen)(id);
                       });
}

juce::PopupMenu OvPluginMenuBar::buildPresetMenu() const
{
    juce::PopupMenu menu;
    const OvPresetMgr* main = mainList();
    if (main == nullptr)
        return menu;
    // -1 matches no item, so a modified preset has no tick. Indices count the factory presets
    // first and the user presets after them, and item ids are one higher because 0 means
    // dismissed. With 20 factory presets the third user preset has index 22 and id 23, which
    // presetMenuCallback turns back into 22.
    const int ticked = main->isModified() ? -1 : main->getCurrentIndex();
    const int factoryCount = main->getNumFactoryPresets();
    juce::PopupMenu factory, user;
    const juce::StringArray factoryNames = main->getFactoryPresetNames();
    // Names beyond kMaxPresetItems are left out of the menu, as their ids would run into those of
    // the fixed items.
    for (int i = 0; i < factoryNames.size() && i < kMaxPresetItems; ++i)
        factory.addItem(i + 1, factoryNames[i], true, ticked == i);
    const juce::StringArray userNames = main->getUserPresetMenuNames();
    // Preset items stay below the fixed items' ids.
    for (int j = 0; j < userNames.size() && factoryCount + j < kMaxPresetItems; ++j)
        user.addItem(factoryCount + j + 1, userNames[j], true, ticked == factoryCount + j);
    menu.addSubMenu("Factory", factory);
    menu.addSubMenu("User", user);
    menu.addItem(kSaveAsId, "Save As...");
    // Greyed out unless the current preset may be overwritten and has changes to save.
    menu.addItem(kSaveId, "Save", main->canSaveOverCurrent() && main->isModified());
    menu.addItem(kImportId, "Import...");
    menu.addItem(kExportId, "Export...");
    menu.addItem(kManagerId, "User Preset Manager", main->getNumUserPresets() > 0);
    return menu;
}

void OvPluginMenuBar::presetMenuCallback(int id)
{
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "presetMenuCallback %d", id);
    if (OvPresetMgr* main = mainList())
    {
        // Id 0 matches no branch, so a dismissed menu falls through to switching the button off.
        if (id >= 1 && id <= kMaxPresetItems)
            main->selectPreset(id - 1);
        else if (id == kSaveAsId)
            doSaveAs();
        else if (id == kSaveId)
            doSave();
        else if (id == kImportId)
            doImport();
        else if (id == kExportId)
            doExport();
        else if (id == kManagerId)
            main->showUserPresetManager();
    }
    setOff(kPresetMenu);
    refreshName();
}

juce::PopupMenu OvPluginMenuBar::buildToolsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(kAboutId, "About");
    menu.addItem(kManualId, "Open User Manual");
    menu.addItem(kPrefsId, "Preferences");
    return menu;
}

void OvPluginMenuBar::toolsMenuCallback(int id)
{
    if (id == kAboutId)
        doAbout();
    else if (id == kManualId)
        doOpenManual();
    else if (id == kPrefsId)
        doPrefs();
    // Reached for a dismissed menu as well. No name refresh is needed, since none of these entries
    // picks a preset.
    setOff(kToolsMenu);
}

void OvPluginMenuBar::doSaveAs()
{
    logHandler("doSaveAs");
    juce::WeakReference<OvPluginMenuBar> self(this);
    runSaveAsDialog(juce::String(),
                    [self](bool ok, const juce::String& name)
                    {
                        // Cancelling changes nothing. The bar is checked before its manager,
                        // because the dialog can outlast the bar's last use of it.
                        if (ok && self != nullptr && self->m_presetMgr != nullptr)
                        {
                            self->m_presetMgr->saveAsNewPreset(name);
                            self->refreshName();
                        }
                    });
}

juce::Component*
OvPluginMenuBar::runSaveAsDialog(const juce::String& name,
                                 std::function<void(bool ok, const juce::String& name)> onClosed)
{
    SaveAsDialog* dialog = showSaveAsDialog(std::move(onClosed));
    // A given name is filled in without a change message and selected, so typing replaces it. With
    // an empty name the dialog's own initial text stays.
    if (dialog != nullptr && name.isNotEmpty())
    {
        juce::TextEditor& field = dialog->getPanel().getNameField();
        field.setText(name, false);
        field.selectAll();
    }
    // Remembered so that the destructor can close a dialog that is still open.
    m_dialog = dialog;
    return dialog;
}

void OvPluginMenuBar::doSave()
{
    logHandler("doSave");
    if (m_presetMgr != nullptr)
        m_presetMgr->saveOverCurrentPreset();
}

void OvPluginMenuBar::chooseFile(bool saveMode, std::function<void(const juce::File&)> chosen)
{
    // When set, this function stands in for the chooser and answers at once, before chooseFile
    // returns. An empty File means cancelled, as it does with the chooser below.
    if (chooseFileForTests)
    {
        const juce::File file = chooseFileForTests(saveMode);
        if (file != juce::File())
            chosen(file);
        return;
    }
    // JUCE's own chooser: the native one needs zenity or kdialog and changes the host's working folder.
    m_chooser = std::make_unique<juce::FileChooser>(saveMode ? "Save file as" : "Select file to open",
                                                    juce::File(), "*", false);
    const int flags =
        saveMode ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting
                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::WeakReference<OvPluginMenuBar> self(this);
    // The chooser must live until its callback has run, which is why it is a member and not a
    // local. Cancelling gives an empty File, and then chosen is not called.
    m_chooser->launchAsync(flags,
                           [self, chosen](const juce::FileChooser& chooser)
                           {
                               const juce::File file = chooser.getResult();
                               if (self != nullptr && file != juce::File())
                                   chosen(file);
                           });
}

void OvPluginMenuBar::doImport()
{
    logHandler("doImport");
    juce::WeakReference<OvPluginMenuBar> self(this);
    chooseFile(false,
               [self](const juce::File& file)
               {
                   // Checked here as well, since the direct path in chooseFile calls this without
                   // looking at the bar.
                   if (self == nullptr || self->m_presetMgr == nullptr)
                       return;
                   self->m_presetMgr->loadPresetFile(file);
                   self->m_presetMgr->save();
                   self->refreshName();
               });
}

void OvPluginMenuBar::doExport()
{
    logHandler("doExport");
    juce::WeakReference<OvPluginMenuBar> self(this);
    chooseFile(true,
               [self](const juce::File& file)
               {
                   if (self != nullptr && self->m_presetMgr != nullptr)
                       self->m_presetMgr->writePresetFile(file);
               });
}

void OvPluginMenuBar::doAbout()
{
    logHandler("doAbout");
    if (m_processor != nullptr)
        m_dialog = showAboutDialog(*m_processor);
}

// Tries the configured place first, then a file of the same name in the user data folder. The
// second path is returned without a test, so the caller has to check that it exists. Without a
// processor or configuration the result is an empty File.
juce::File OvPluginMenuBar::findManualFile() const
{
    if (m_processor == nullptr || m_processor->getConfig() == nullptr)
        return {};
    const juce::File common = m_processor->getConfig()->getManualFile();
    if (common.existsAsFile())
        return common;
    return getUserDataFolder().getChildFile(common.getFileName());
}

bool OvPluginMenuBar::doOpenManual()
{
    logHandler("doOpenManual");
    const juce::File manual = findManualFile();
    // The opener reports success as soon as it starts, so the file must exist first.
    if (!manual.existsAsFile())
    {
        juce::String where = manual.getFullPathName();
        // The message names both places that were tried, the configured one first.
        if (m_processor != nullptr && m_processor->getConfig() != nullptr)
            where = m_processor->getConfig()->getManualFile().getFullPathName() + "\nor\n" + where;
        showManualProblem("The user manual was not found. It belongs here:\n" + where);
        return false;
    }
    // xdg-open gets the URL as its one argument, with no shell between: no character of the path can
    // change the command.
    const std::string url = juce::URL(manual).toString(false).toStdString();
    char program[] = "xdg-open";
    // The list has to end with a null pointer. Its entries are non-const char pointers, hence the
    // local array for the program name and the cast for the URL.
    char* const argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // Searches PATH and returns an error number, 0 meaning started. Some systems report a program
    // that cannot be run only later, as exit status 127; reapOpeners then shows the same message.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "cannot start xdg-open for %s", url.c_str());
        showManualProblem(noViewerMessage(manual));
        return false;
    }
    // Reaped by the name refresh once it has finished (xdg-open may wait for the viewer it starts).
    m_openers.push_back({pid, manual});
    // True means that the opener was started, not that the manual is on screen.
    return true;
}

juce::String OvPluginMenuBar::noViewerMessage(const juce::File& manual)
{
    return "No application to show PDF files could be started for the user manual. It is here:\n" +
           manual.getFullPathName();
}

void OvPluginMenuBar::showManualProblem(const juce::String& message)
{
    if (OvLogGetLevel() >= OvLogLevelError)
        OvLogError(kTag, "Open User Manual: %s", message.toRawUTF8());
    // The last argument of enterModalState makes JUCE delete the box once it is dismissed, so
    // nothing here frees it. m_dialog lets the destructor remove a box that is still open.
    auto* box =
        new juce::AlertWindow("Open User Manual", message, juce::MessageBoxIconType::WarningIcon, m_editor);
    box->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey),
                   juce::KeyPress(juce::KeyPress::escapeKey));
    box->setAlwaysOnTop(true);
    box->enterModalState(true, nullptr, true);
    m_dialog = box;
}

// A finished child process stays in the system's process table until it is waited for, so each
// tick asks after every opener still listed.
void OvPluginMenuBar::reapOpeners()
{
    for (size_t i = 0; i < m_openers.size();)
    {
        int status = 0;
        // WNOHANG keeps the message thread from blocking on a running opener. The result is 0
        // while it runs, its pid once it has ended and -1 on an error, for example when the child
        // was already collected elsewhere. An error drops the entry without a message.
        const pid_t done = waitpid(m_openers[i].pid, &status, WNOHANG);
        if (done == 0)
        {
            // The index moves on only past an entry that stays; after an erase the next entry has
            // already slid into position i.
            ++i;
            continue;
        }
        // xdg-open ends with a failure status when it found nothing to show the file with.
        const bool failed = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0;
        // Copied before the erase, which destroys the entry, because the message below still needs
        // the path.
        const juce::File manual = m_openers[i].manual;
        m_openers.erase(m_openers.begin() + static_cast<long>(i));
        if (failed)
        {
            if (OvLogGetLevel() >= OvLogLevelError)
                OvLogError(kTag, "xdg-open failed with status %d", status);
            showManualProblem(noViewerMessage(manual));
        }
    }
}

void OvPluginMenuBar::doPrefs()
{
    logHandler("doPrefs");
    // Holding Alt while choosing Preferences adds the logging row to the dialog.
    if (m_editor != nullptr)
        m_editor->showPreferences(juce::ModifierKeys::currentModifiers.isAltDown());
}

void OvPluginMenuBar::refreshName()
{
    if (m_presetMgr == nullptr)
        return;
    const juce::String name = m_presetMgr->getCurrentSettingName();
    // The timer comes here ten times a second, so an unchanged name ends the call before anything
    // is logged or set.
    if (name == m_nameText.getText())
        return;
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "preset name changing from %s to %s", m_nameText.getText().toRawUTF8(),
                  name.toRawUTF8());
    m_nameText.setText(name);
}

void OvPluginMenuBar::timerCallback()
{
    reapOpeners();
    // The marks are refreshed before the name is read, so the text reflects the manager's state in
    // the same tick.
    if (m_presetMgr != nullptr)
        m_presetMgr->refreshModifiedMarks();
    refreshName();
}
