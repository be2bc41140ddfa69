/*
 * Builds the name entry panel, wraps it in a window and reports the outcome through a callback.
 * The panel's buttons and keys end the run through OvDialogExit, while the window's own close
 * button and Escape handling call exitModalState directly. The launch helper turns the result code
 * into a flag and a sanitised name. Much of the window code exists to bring the keyboard focus to
 * the name field, which is tried at launch, when the window comes to the front and on a short
 * timer.
 */
#include "editor/SaveAsDialog.h"

#include "editor/OvDialogs.h"
#include "plugin/OvPluginPresetMgr.h"

SaveAsPresetComponent::SaveAsPresetComponent(const juce::String& initialName)
{
    // The layout is fixed: children get absolute bounds here and resized() does nothing, so a new
    // size means changing these numbers too.
    setSize(408, 104);

    m_label = std::make_unique<juce::Label>("new label", TRANS("Preset Name:"));
    m_label->setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    m_label->setJustificationType(juce::Justification::centredLeft);
    m_label->setEditable(false, false, false);
    addAndMakeVisible(*m_label);
    m_label->setBounds(16, 16, 96, 24);

    m_name = std::make_unique<juce::TextEditor>("presetName");
    m_name->setMultiLine(false);
    m_name->setReturnKeyStartsNewLine(false);
    m_name->setReadOnly(false);
    m_name->setScrollbarsShown(true);
    m_name->setCaretVisible(true);
    m_name->setPopupMenuEnabled(true);
    m_name->addListener(this);
    addAndMakeVisible(*m_name);
    m_name->setBounds(120, 16, 272, 24);

    m_cancel = std::make_unique<juce::TextButton>("cancelButton");
    m_cancel->setButtonText(TRANS("Cancel"));
    m_cancel->addListener(this);
    addAndMakeVisible(*m_cancel);
    m_cancel->setBounds(24, 64, 104, 24);

    // A TextButton shows its name as its text until told otherwise, so this one needs no
    // setButtonText.
    m_ok = std::make_unique<juce::TextButton>("OK");
    m_ok->addListener(this);
    addAndMakeVisible(*m_ok);
    m_ok->setBounds(288, 64, 104, 24);

    // Selecting after the text is set lets the first key typed replace the whole old name. The
    // false suppresses the change notification.
    m_name->setText(initialName, false);
    m_name->selectAll();
}

SaveAsPresetComponent::~SaveAsPresetComponent()
{
    m_ok.reset();
    m_cancel.reset();
    m_name.reset();
    m_label.reset();
}

void SaveAsPresetComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(OvDialogColours::panelFill));
}

void SaveAsPresetComponent::buttonClicked(juce::Button* button)
{
    if (button == m_cancel.get())
        OvDialogExit(*this, 0);
    else if (button == m_ok.get())
        OvDialogExit(*this, 1);
}

void SaveAsPresetComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    OvDialogExit(*this, 1);
}

void SaveAsPresetComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    OvDialogExit(*this, 0);
}

juce::String SaveAsPresetComponent::getPresetName() const
{
    return m_name->getText();
}

OvNameDialog::OvNameDialog(const juce::String& title, const juce::String& initialName)
    : juce::DialogWindow(title, juce::Colour(OvDialogColours::dialogBackground), true, true, 1.0f)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    m_panel = new SaveAsPresetComponent(initialName);
    // The window takes ownership of the panel and sizes itself to it; m_panel is only a borrowed
    // pointer and must not be deleted here.
    setContentOwned(m_panel, true);
    // The window itself takes no keyboard focus, so the name field gets it.
    setWantsKeyboardFocus(false);
    startTimer(50);
}

OvNameDialog::~OvNameDialog() = default;

void OvNameDialog::closeButtonPressed()
{
    exitModalState(0);
}

bool OvNameDialog::escapeKeyPressed()
{
    exitModalState(0);
    return true;
}

void OvNameDialog::timerCallback()
{
    const juce::ComponentPeer* peer = getPeer();
    // Both checks are needed: the peer tells whether the system gave this window the focus,
    // hasKeyboardFocus(true) whether this component or a child holds it within JUCE. Ticks count
    // even while the window is hidden, so the 41st, after about two seconds, ends the attempts.
    if (++m_focusTries > 40 || (peer != nullptr && peer->isFocused() && hasKeyboardFocus(true)))
    {
        stopTimer();
        return;
    }
    if (isShowing())
        m_panel->getNameField().grabKeyboardFocus();
}

void OvNameDialog::broughtToFront()
{
    juce::DialogWindow::broughtToFront();
    // Focus already held by a child, such as a button, is left alone.
    if (isShowing() && !hasKeyboardFocus(true))
        m_panel->getNameField().grabKeyboardFocus();
}

namespace
{

template <typename Dialog>
Dialog* launchNameDialog(Dialog* dialog, std::function<void(bool, const juce::String&)> onClosed)
{
    juce::Component::SafePointer<Dialog> safe(dialog);
    OvDialogLaunch(dialog,
                   [safe, onClosed](int result)
                   {
                       // A dialog deleted before the callback runs counts as cancelled, even with
                       // result 1, because its text can no longer be read. An empty field is not
                       // refused here: ok is still true.
                       const bool ok = result == 1 && safe != nullptr;
                       const juce::String name =
                           ok ? OvPluginPresetMgr::sanitizeName(safe->getPanel().getPresetName())
                              : juce::String();
                       if (onClosed)
                           onClosed(ok, name);
                   });
    dialog->getPanel().getNameField().grabKeyboardFocus();
    return dialog;
}

} // namespace

SaveAsDialog* showSaveAsDialog(std::function<void(bool ok, const juce::String& name)> onClosed)
{
    return launchNameDialog(new SaveAsDialog(), std::move(onClosed));
}

RenameDialog* showRenameDialog(const juce::String& currentName,
                               std::function<void(bool ok, const juce::String& name)> onClosed)
{
    return launchNameDialog(new RenameDialog(currentName), std::move(onClosed));
}
