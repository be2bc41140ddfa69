/*
 * Shows a modal window in which the user edits copies of four preferences. The constructor loads
 * them from the processor into juce::Value objects that the choice rows share, so a pick changes
 * m_values at once and the processor not at all. The buttons end the window's modal state with 1
 * or 0, and the callback given to enterModalState turns that result into storeValues and onClosed.
 * JUCE deletes the window once the callback has run.
 */
#include "plugin/OvPrefsDialog.h"

#include "plugin/OvPrefs.h"
#include "plugin/OvProcessor.h"

namespace
{
// These numbers index m_values and also match the order in which the rows are added. The log level
// comes last, so leaving its row out shifts no other row.
enum Row
{
    kRowScale = 0,
    kRowDragMode = 1,
    kRowMeterUpdate = 2,
    kRowLogLevel = 3
};

juce::Array<juce::var> toVars(const juce::Array<int>& values)
{
    juce::Array<juce::var> vars;
    for (const int v : values)
        vars.add(v);
    return vars;
}
} // namespace

OvPrefsComponent::OvPrefsComponent(juce::PropertyPanel& panel) : m_panel(panel)
{
    // The height is taken once, here, so the panel must already hold its rows. With h = 100 the
    // buttons span y 112 to 136 and the component ends at 148, which leaves 12 pixels below them.
    const int h = panel.getTotalContentHeight();
    addAndMakeVisible(panel);
    panel.setBounds(0, 1, kWidth, h);
    m_okButton = std::make_unique<juce::TextButton>(TRANS("OK"));
    m_okButton->setName("okButton");
    m_okButton->setBounds(296, h + 12, 80, 24);
    m_okButton->addListener(this);
    addAndMakeVisible(*m_okButton);
    m_cancelButton = std::make_unique<juce::TextButton>(TRANS("Cancel"));
    m_cancelButton->setName("cancelButton");
    m_cancelButton->setBounds(24, h + 12, 80, 24);
    m_cancelButton->addListener(this);
    addAndMakeVisible(*m_cancelButton);
    setSize(kWidth, h + 48);
}

OvPrefsComponent::~OvPrefsComponent()
{
    m_okButton.reset();
    m_cancelButton.reset();
}

void OvPrefsComponent::buttonClicked(juce::Button* button)
{
    const int result = button == m_okButton.get() ? 1 : button == m_cancelButton.get() ? 0 : -1;
    // A button that is neither of the two leaves the modal state alone.
    if (result < 0)
        return;
    // Content that sits in some other window than an OvPrefsDialog still ends the modal state of
    // its top-level component.
    if (auto* window = findParentComponentOfClass<OvPrefsDialog>())
        window->exitModalState(result);
    else if (auto* top = getTopLevelComponent())
        top->exitModalState(result);
}

void OvPrefsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kFillColour));
}

OvPrefsDialog::OvPrefsDialog(OvProcessor& processor, bool withLogging, float scale)
    : juce::DialogWindow("Preferences", juce::Colour(kBackgroundColour), true, true, scale),
      m_processor(processor)
{
    // 1. The current values, with the defaults and clamps of their keys.
    m_values[kRowScale] = processor.getPrefInterfaceScale();
    m_values[kRowDragMode] = processor.getPrefKnobDragMode();
    m_values[kRowMeterUpdate] = processor.getPrefMeterUpdateMsec();
    m_values[kRowLogLevel] = processor.getPrefLogLevel();

    // 2.-3. One row per choice list; a stored value outside a list leaves its row without a selection and
    // survives unless the user picks another.
    juce::Array<int> scales;
    processor.getInterfaceScales(scales);
    juce::StringArray scaleLabels;
    // Labels and values are matched by position, so both lists must keep the same order and
    // length.
    for (const int s : scales)
        scaleLabels.add(juce::String(s) + "%");
    // These raw pointers have no owner until addProperties hands them to the panel, which then
    // deletes them.
    juce::Array<juce::PropertyComponent*> rows;
    rows.add(new juce::ChoicePropertyComponent(m_values[kRowScale], "Interface scale:", scaleLabels, toVars(scales)));
    rows.add(new juce::ChoicePropertyComponent(m_values[kRowDragMode], "Knob drag mode:",
                                               {"Circular", "Horizontal", "Vertical", "Horizontal & Vertical"},
                                               toVars({0, 1, 2, 3})));
    // A loaded value of 30 matches none of the five choices: the row shows no selection, and OK
    // passes 30 back to the processor.
    rows.add(new juce::ChoicePropertyComponent(m_values[kRowMeterUpdate], "Meter update time:",
                                               {"25 msec", "50 msec", "100 msec", "250 msec", "500 msec"},
                                               toVars({25, 50, 100, 250, 500})));
    if (withLogging)
        rows.add(new juce::ChoicePropertyComponent(m_values[kRowLogLevel], "Logging:",
                                                   {"None", "Critical", "Error", "Info", "Debug", "Detailed"},
                                                   toVars({0, 1, 2, 3, 4, 5})));
    // The panel is filled before the content is built, because OvPrefsComponent measures it in its
    // constructor.
    m_panel = std::make_unique<juce::PropertyPanel>();
    m_panel->addProperties(rows);

    // 4. The window around the panel: close button only (a minimised modal window would hide behind a
    // frozen host), always on top.
    m_content = new OvPrefsComponent(*m_panel);
    // The window takes ownership of the content and, through the second argument, sizes itself to
    // fit it. m_content is a plain pointer that is valid until clearContentComponent.
    setContentOwned(m_content, true);
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    setAlwaysOnTop(true);
}

OvPrefsDialog::~OvPrefsDialog()
{
    // The content holds the panel as a child: it goes first.
    clearContentComponent();
    m_panel.reset();
}

void OvPrefsDialog::closeButtonPressed()
{
    exitModalState(0);
}

void OvPrefsDialog::storeValues()
{
    m_processor.setPrefInterfaceScale(static_cast<int>(m_values[kRowScale].getValue()));
    m_processor.setPrefKnobDragMode(static_cast<int>(m_values[kRowDragMode].getValue()));
    m_processor.setPrefMeterUpdateMsec(static_cast<int>(m_values[kRowMeterUpdate].getValue()));
    m_processor.setPrefLogLevel(static_cast<int>(m_values[kRowLogLevel].getValue()));
}

OvPrefsDialog* showPreferencesDialog(OvProcessor& processor, bool withLogging, juce::Component* parent,
                                     std::function<void(bool ok)> onClosed)
{
    const float scale = parent != nullptr ? juce::Component::getApproximateScaleFactorForComponent(parent) : 1.0f;
    auto* dialog = new OvPrefsDialog(processor, withLogging, scale);
    dialog->centreAroundComponent(parent, dialog->getWidth(), dialog->getHeight());
    dialog->setVisible(true);

    // The dialog is alive whenever the callback sees OK (it stores its values before it goes); a dialog
    // deleted while open reports 0 and writes nothing. The caller hears of it only while parent exists.
    juce::Component::SafePointer<OvPrefsDialog> safeDialog(dialog);
    juce::Component::SafePointer<juce::Component> safeParent(parent);
    // A null safeParent alone could mean either that no parent was given or that it has been
    // deleted; this flag tells the two apart, so a dialog without a parent still reports its
    // result.
    const bool hadParent = parent != nullptr;
    // The last argument makes JUCE delete the dialog after the callback, so nothing else may
    // delete it on closing, and storeValues can still use it inside the callback.
    dialog->enterModalState(true, juce::ModalCallbackFunction::create([safeDialog, safeParent, hadParent,
                                                                        onClosed](int result) {
                                const bool ok = result != 0 && safeDialog != nullptr;
                                if (ok)
                                    safeDialog->storeValues();
                                if (onClosed && (!hadParent || safeParent != nullptr))
                                    onClosed(ok);
                            }),
                            true);
    return dialog;
}
