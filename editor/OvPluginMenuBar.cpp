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
        button->setClickingTogglesState(true);
        if (row == kPresetMenu || row == kToolsMenu)
            button->setTriggeredOnMouseDown(true);
    }

    // 4. Setting A is the manager's first selection.
    const int current = m_presetMgr != nullptr ? m_presetMgr->getCurrentSettingIndex() : 0;
    getButton(kSettingA).setToggleState(current == 0, juce::dontSendNotification);
    getButton(kSettingB).setToggleState(current == 1, juce::dontSendNotification);
    setSize(768, 30);

    // 5. The name refresh.
    startTimer(100);
}

OvPluginMenuBar::~OvPluginMenuBar()
{
    stopTimer();
    if (m_dialog != nullptr)
        delete m_dialog.getComponent();
    m_chooser.reset();
    for (int row = 9; row >= 0; --row)
        m_buttons[static_cast<size_t>(row)].reset();
}

void OvPluginMenuBar::resized()
{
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

void OvPluginMenuBar::setBypassState(bool on)
{
    getButton(kBypass).setToggleState(on, juce::dontSendNotification);
}

void OvPluginMenuBar::buttonClicked(juce::Button* button)
{
    if (m_presetMgr == nullptr)
        return;
    OvPresetMgr* main = m_presetMgr->getNumLists() > 0 ? m_presetMgr->getList(0) : nullptr;
    if (button == &getButton(kBypass))
    {
        logHandler("doBypassButton");
        m_presetMgr->setBypass(button->getToggleState());
    }
    else if (button == &getButton(kUndo))
    {
        logHandler("doUndoButton");
        m_presetMgr->Undo();
        setOff(kUndo);
    }
    else if (button == &getButton(kCopy))
    {
        logHandler("doCopyButton");
        m_presetMgr->copyToOtherSetting();
        setOff(kCopy);
    }
    else if (button == &getButton(kSettingA))
    {
        logHandler("doBankAButton");
        if (m_presetMgr->getCurrentSettingIndex() != 0)
            m_presetMgr->selectA();
        getButton(kSettingA).setToggleState(true, juce::dontSendNotification);
        setOff(kSettingB);
    }
    else if (button == &getButton(kSettingB))
    {
        logHandler("doBankBButton");
        if (m_presetMgr->getCurrentSettingIndex() != 1)
            m_presetMgr->selectB();
        getButton(kSettingB).setToggleState(true, juce::dontSendNotification);
        setOff(kSettingA);
    }
    else if (button == &getButton(kPrevious))
    {
        logHandler("doLeftArrowButton");
        if (main != nullptr)
            main->prevPreset();
        setOff(kPrevious);
    }
    else if (button == &getButton(kNext))
    {
        logHandler("doRightArrowButton");
        if (main != nullptr)
            main->nextPreset();
        setOff(kNext);
    }
    else if (button == &getButton(kPresetMenu))
    {
        logHandler("doPresetButton");
        juce::WeakReference<OvPluginMenuBar> self(this);
        showMenu(buildPresetMenu(), *button,
                 [self](int id)
                 {
                     if (self != nullptr)
                         self->presetMenuCallback(id);
                 });
    }
    else if (button == &getButton(kToolsMenu))
    {
        logHandler("doToolsButton");
        juce::WeakReference<OvPluginMenuBar> self(this);
        showMenu(buildToolsMenu(), *button,
                 [self](int id)
                 {
                     if (self != nullptr)
                         self->toolsMenuCallback(id);
                 });
    }
    refreshName();
}

void OvPluginMenuBar::showMenu(juce::PopupMenu menu, juce::Button& button, std::function<void(int)> callback)
{
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&button),
                       juce::ModalCallbackFunction::create(std::move(callback)));
}

juce::PopupMenu OvPluginMenuBar::buildPresetMenu() const
{
    juce::PopupMenu menu;
    const OvPresetMgr* main =
        m_presetMgr != nullptr && m_presetMgr->getNumLists() > 0 ? m_presetMgr->getList(0) : nullptr;
    if (main == nullptr)
        return menu;
    const int ticked = main->isModified() ? -1 : main->getCurrentIndex();
    const int factoryCount = main->getNumFactoryPresets();
    juce::PopupMenu factory, user;
    const juce::StringArray factoryNames = main->getFactoryPresetNames();
    for (int i = 0; i < factoryNames.size() && i < kMaxPresetItems; ++i)
        factory.addItem(i + 1, factoryNames[i], true, ticked == i);
    const juce::StringArray userNames = main->getUserPresetMenuNames();
    // Preset items stay below the fixed items' ids.
    for (int j = 0; j < userNames.size() && factoryCount + j < kMaxPresetItems; ++j)
        user.addItem(factoryCount + j + 1, userNames[j], true, ticked == factoryCount + j);
    menu.addSubMenu("Factory", factory);
    menu.addSubMenu("User", user);
    menu.addItem(kSaveAsId, "Save As...");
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
    OvPresetMgr* main =
        m_presetMgr != nullptr && m_presetMgr->getNumLists() > 0 ? m_presetMgr->getList(0) : nullptr;
    if (main != nullptr)
    {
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
    setOff(kToolsMenu);
}

void OvPluginMenuBar::doSaveAs()
{
    logHandler("doSaveAs");
    juce::WeakReference<OvPluginMenuBar> self(this);
    m_dialog = showSaveAsDialog(
        [self](bool ok, const juce::String& name)
        {
            if (ok && self != nullptr && self->m_presetMgr != nullptr)
            {
                self->m_presetMgr->saveAsNewPreset(name);
                self->refreshName();
            }
        });
}

void OvPluginMenuBar::doSave()
{
    logHandler("doSave");
    if (m_presetMgr != nullptr)
        m_presetMgr->saveOverCurrentPreset();
}

void OvPluginMenuBar::chooseFile(bool saveMode, std::function<void(const juce::File&)> chosen)
{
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
        return false;
    // xdg-open gets the URL as its one argument, with no shell between: no character of the path can
    // change the command.
    const std::string url = juce::URL(manual).toString(false).toStdString();
    char program[] = "xdg-open";
    char* const argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    {
        if (OvLogGetLevel() >= OvLogLevelError)
            OvLogError(kTag, "cannot start xdg-open for %s", url.c_str());
        return false;
    }
    // Reaped by the name refresh once it has finished (xdg-open may wait for the viewer it starts).
    m_openers.push_back(pid);
    return true;
}

void OvPluginMenuBar::doPrefs()
{
    logHandler("doPrefs");
    if (m_editor != nullptr)
        m_editor->showPreferences(juce::ModifierKeys::currentModifiers.isAltDown());
}

void OvPluginMenuBar::refreshName()
{
    if (m_presetMgr == nullptr)
        return;
    const juce::String name = m_presetMgr->getCurrentSettingName();
    if (name == m_nameText.getText())
        return;
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "preset name changing from %s to %s", m_nameText.getText().toRawUTF8(),
                  name.toRawUTF8());
    m_nameText.setText(name);
}

void OvPluginMenuBar::timerCallback()
{
    for (size_t i = 0; i < m_openers.size();)
    {
        if (waitpid(m_openers[i], nullptr, WNOHANG) != 0)
            m_openers.erase(m_openers.begin() + static_cast<long>(i));
        else
            ++i;
    }
    if (m_presetMgr != nullptr)
        m_presetMgr->refreshModifiedMarks();
    refreshName();
}
