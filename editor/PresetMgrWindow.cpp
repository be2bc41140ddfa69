/*
 * Runs the modal window in which preset records are renamed, deleted and reordered.
 * showPresetMgrWindow moves the caller's records into the window's PresetListEditor, and the
 * panel's buttons, a double click and the delete key act on the row selected there. OK hands the
 * edited array to the done callback; any other ending reports 0 with an empty array, and the list
 * editor frees its records when it is destroyed. A record thus belongs to one array at a time: the
 * caller's, the list editor's or the one passed to done.
 */
#include "editor/PresetMgrWindow.h"

#include "editor/OvDialogs.h"
#include "editor/SaveAsDialog.h"

namespace
{

struct ButtonLayout
{
    // The component name that buttonClicked compares. The label is only the text shown, so
    // translating it leaves the dispatch intact.
    const char* name;
    const char* label;
    int x, y;
};

// The panel's buttons, 72 x 24 each, in base coordinates.
const ButtonLayout kButtons[] = {
    {"renameButton", "Rename", 16, 320}, {"deleteButton", "Delete", 96, 320},
    {"upButton", "Move Up", 176, 320},   {"downButton", "Move Dn", 256, 320},
    {"cancelButton", "Cancel", 16, 368}, {"okButton", "OK", 256, 368},
};
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
// Ends at y 304 (16 + 288), which leaves 16 above the first button row at 320.
const juce::Rectangle<int> kListBounds{16, 16, 320, 288};

} // namespace

int PresetListItemModel::getNumRows()
{
    return m_editor.getPresets().size();
}

void PresetListItemModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    if (selected)
        g.fillAll(look.findColour(juce::TextEditor::highlightColourId));
    g.setColour(look.findColour(juce::TextEditor::textColourId));
    g.setFont(static_cast<float>(height) * 0.7f);
    const auto& presets = m_editor.getPresets();
    // The list box can ask for a row beyond the current count; such a row gets no text.
    if (row >= 0 && row < presets.size())
        g.drawText(juce::String::fromUTF8(PresetRecordGetName(presets[row])), 5, 0, width, height,
                   juce::Justification::centredLeft, true);
}

void PresetListItemModel::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    // Acts on the selection instead of the row passed in, since the mouse press has already
    // selected the row under it.
    m_editor.renameSelected();
}

void PresetListItemModel::deleteKeyPressed(int)
{
    m_editor.deleteSelected();
}

PresetListEditor::PresetListEditor() : juce::Component("PresetListEditor")
{
    m_listBox.setModel(&m_model);
    m_listBox.setMultipleSelectionEnabled(false);
    addAndMakeVisible(m_listBox);
}

PresetListEditor::~PresetListEditor()
{
    if (m_renameDialog != nullptr)
        delete m_renameDialog.getComponent();
    // Detached before the records are freed, so the list box cannot ask the model for a row whose
    // record is gone.
    m_listBox.setModel(nullptr);
    for (PresetRecord* record : m_presets)
        PresetRecordFree(record);
}

void PresetListEditor::resized()
{
    m_listBox.setBounds(4, 4, std::max(0, getWidth() - 8), std::max(0, getHeight() - 8));
}

// Takes ownership of the records. One that was held before and is passed again is kept, the others
// are freed: with A and B held and B and C passed, only A is freed.
void PresetListEditor::setPresets(const juce::Array<PresetRecord*>& records)
{
    for (PresetRecord* record : m_presets)
        if (!records.contains(record))
            PresetRecordFree(record);
    m_presets = records;
    m_listBox.updateContent();
}

// Gives up ownership: the swap leaves m_presets empty, so the destructor has nothing to free and
// the caller must see to the records.
juce::Array<PresetRecord*> PresetListEditor::takePresets()
{
    juce::Array<PresetRecord*> taken;
    taken.swapWith(m_presets);
    m_listBox.updateContent();
    return taken;
}

// The selected row, or -1 when nothing is selected or the list box still points past the end of
// the array. Callers can index m_presets with any result that is not negative.
int PresetListEditor::getSelectedRow() const
{
    const int row = m_listBox.getSelectedRow(0);
    return row >= 0 && row < m_presets.size() ? row : -1;
}

void PresetListEditor::renameSelected()
{
    const int row = getSelectedRow();
    if (row < 0 || m_renameDialog != nullptr)
        return;
    PresetRecord* record = m_presets[row];
    juce::Component::SafePointer<PresetListEditor> self(this);
    m_renameDialog = showRenameDialog(juce::String::fromUTF8(PresetRecordGetName(record)),
                                      [self, record](bool ok, const juce::String& name)
                                      {
                                          // The record may have been deleted meanwhile: rename it only while
                                          // the list still holds it.
                                          if (!ok || self == nullptr || !self->m_presets.contains(record))
                                              return;
                                          PresetRecordSetName(record, name.toRawUTF8());
                                          self->m_listBox.repaint();
                                      });
}

RenameDialog* PresetListEditor::getRenameDialog() const
{
    return dynamic_cast<RenameDialog*>(m_renameDialog.getComponent());
}

// Frees the selected record and keeps a selection where it can. Deleting row 0 of 3 leaves row 0
// selected, now showing the next record; deleting row 2 of 3 leaves two records, so the selection
// moves to row 1.
void PresetListEditor::deleteSelected()
{
    const int row = getSelectedRow();
    if (row < 0)
        return;
    PresetRecordFree(m_presets.removeAndReturn(row));
    if (row >= m_presets.size())
    {
        m_listBox.deselectRow(row);
        if (!m_presets.isEmpty())
            m_listBox.selectRow(m_presets.size() - 1);
    }
    m_listBox.updateContent();
}

void PresetListEditor::moveSelected(int delta)
{
    const int row = getSelectedRow();
    const int target = row + delta;
    // The row test is needed as well as the target test: with no selection, row -1 and delta 1
    // give target 0, which is in range. At the end of a list of 3, row 2 and delta 1 give target 3
    // and nothing moves.
    if (row < 0 || target < 0 || target >= m_presets.size())
        return;
    m_presets.move(row, target);
    // The selection follows the moved record, so repeated clicks on a move button carry the same
    // preset further.
    m_listBox.deselectRow(row);
    m_listBox.selectRow(target);
    m_listBox.repaint();
}

void PresetListEditor::moveSelectedUp()
{
    moveSelected(-1);
}

void PresetListEditor::moveSelectedDown()
{
    moveSelected(1);
}

PresetMgrComponent::PresetMgrComponent()
{
    for (const ButtonLayout& layout : kButtons)
    {
        auto* button = m_buttons.add(new juce::TextButton(layout.name));
        button->setButtonText(TRANS(layout.label));
        button->addListener(this);
        addAndMakeVisible(button);
        button->setBounds(layout.x, layout.y, kButtonWidth, kButtonHeight);
    }
    m_list = std::make_unique<PresetListEditor>();
    addAndMakeVisible(*m_list);
    // Comes last because setting the size calls resized, which dereferences m_list.
    setSize(352, 408);
}

PresetMgrComponent::~PresetMgrComponent()
{
    m_list.reset();
    m_buttons.clear();
}

void PresetMgrComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(OvDialogColours::panelFill));
    g.setColour(juce::Colour(OvDialogColours::listOutline));
    // Drawn one pixel outside the list's bounds, as the list is a child and would paint over a
    // line inside them.
    g.drawRect(m_list->getBounds().expanded(1), 1);
}

void PresetMgrComponent::resized()
{
    m_list->setBounds(kListBounds);
}

juce::TextButton* PresetMgrComponent::getButton(const juce::String& name) const
{
    for (juce::TextButton* button : m_buttons)
        if (button->getName() == name)
            return button;
    return nullptr;
}

void PresetMgrComponent::buttonClicked(juce::Button* button)
{
    const juce::String name = button->getName();
    if (name == "renameButton")
        m_list->renameSelected();
    else if (name == "deleteButton")
        m_list->deleteSelected();
    else if (name == "upButton")
        m_list->moveSelectedUp();
    else if (name == "downButton")
        m_list->moveSelectedDown();
    else if (name == "cancelButton")
        OvDialogExit(*this, 0);
    else if (name == "okButton")
        OvDialogExit(*this, 1);
}

PresetMgrWindow::PresetMgrWindow(juce::Component* parent)
    : juce::DocumentWindow("Preset Manager", juce::Colour(OvDialogColours::presetManagerBackground),
                           juce::DocumentWindow::closeButton, true)
{
    // The panel has a fixed layout: the window takes its size and offers neither maximise nor minimise.
    setResizable(false, false);
    // The panel is a member, so the window must not own or delete it; true makes the window fit
    // the panel's size, which the centring below relies on.
    setContentNonOwned(&m_panel, true);
    // Centred on the parent (the editor) where it is on screen, else on the main display, and kept on the
    // display it is centred on.
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> around;
    if (parent != nullptr && parent->isShowing())
        around = parent->getScreenBounds();
    else if (const auto* main = displays.getPrimaryDisplay())
        around = main->userArea;
    if (const auto* display = displays.getDisplayForRect(around))
        setBounds(getBounds().withCentre(around.getCentre()).constrainedWithin(display->userArea));
    setVisible(true);
    setAlwaysOnTop(true);
}

PresetMgrWindow::~PresetMgrWindow()
{
    // Lets go of the panel while it still exists, as members are destroyed before the base class.
    clearContentComponent();
}

void PresetMgrWindow::closeButtonPressed()
{
    // Ends with the same result as Cancel, so the edits are dropped.
    exitModalState(0);
}

// Empties working by swapping its records into the window, so the caller must not expect to find
// them there afterwards. The returned window deletes itself when its modal state ends; keep it
// only in a pointer that notices this.
PresetMgrWindow* showPresetMgrWindow(juce::Component* parent, juce::Array<PresetRecord*>& working,
                                     std::function<void(int, juce::Array<PresetRecord*>&)> done)
{
    auto* window = new PresetMgrWindow(parent);
    juce::Array<PresetRecord*> adopted;
    adopted.swapWith(working);
    window->getPanel().setPresets(adopted);
    juce::Component::SafePointer<PresetMgrWindow> safe(window);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safe, done](int result)
                                {
                                    juce::Array<PresetRecord*> edited;
                                    // The records must be taken here, before the window is deleted
                                    // after this callback, or its panel would free them. A window
                                    // that is already gone counts as cancelled, whatever the
                                    // result.
                                    if (result == 1 && safe != nullptr)
                                        edited = safe->getPanel().takePresets();
                                    if (done)
                                        done(result == 1 && safe != nullptr ? 1 : 0, edited);
                                }),
                            true);
    return window;
}
