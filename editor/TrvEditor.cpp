/*
 * Builds the plug-in's panel from constant layout tables, places every control, and carries values
 * both ways between the controls and the processor. Edits reach the processor's host-notifying set
 * inside gestures, whether they come from a drag, a click, a menu or committed text. In the other
 * direction a timer compares each parameter with m_valueCache and hands differences to
 * parameterChanged(), which updates the controls bound to that index. The same tick reads the
 * meters under a try-lock and refreshes the bars. Table row numbers double as indices into the
 * control arrays, so tables, arrays and index constants must change together.
 */
#include "editor/TrvEditor.h"

#include "editor/OvPluginMenuBar.h"
#include "editor/SkinImages.h"
#include "engine/base/OvLog.h"
#include "plugin/OvParameter.h"
#include "plugin/OvPrefs.h"
#include "plugin/OvProcessor.h"
#include "plugin/OvfxC.h"
#include "plugin/ParamEditIFace.h"
#include "plugin/TrvProcessor.h"

#include <cmath>

namespace
{
constexpr const char* kTag = "TrvEditor";

// Layout tables, in the editor's base coordinates (768 x 268).

struct KnobPlacement
{
    // Index of the host parameter, the same number that the processor's getters and setters take.
    int param;
    int x, y, width, height; // the value field lies at (x, y + 36, width, 14)
};
// Row order matters: row i becomes m_knobs[i] and m_fields[i], has tab position i + 1, and the
// last row is the one kMonitorKnob points at.
constexpr KnobPlacement kKnobs[TrvEditor::kNumKnobs] = {
    {2, 655, 101, 44, 36}, // "Gate thresh"
    {3, 708, 101, 44, 36}, // "Gate ratio"
    {4, 655, 191, 44, 36}, // "Gate att"
    {5, 708, 191, 44, 36}, // "Gate rel"
    {8, 464, 192, 44, 36}, // "Tarvex gain"; "Tarvex mon gain" (9) while "Tarvex mon" is on
};
constexpr int kFieldOffsetY = 36;
constexpr int kFieldHeight = 14;
// A row of kKnobs, not a parameter index: it names the knob that switches between parameters 8 and
// 9, so it must follow that row if the table is reordered.
constexpr int kMonitorKnob = 4;
constexpr int kMonitorParam = 1;
constexpr int kGainParam = 8;
constexpr int kMonitorGainParam = 9;
constexpr int kEnableParam = 0;
// Also the parameter of the first knob row, so the knob and the slider beside the gate meters show
// one value.
constexpr int kThresholdParam = 2;

struct ToggleButtonPlacement
{
    int strip; // index into the extra strips
    int param;
    bool clickToggles;
    int x, y, width, height;
};
// Row i describes m_toggleButtons[i]; resized(), buttonClicked() and parameterChanged() all rely
// on that match.
constexpr ToggleButtonPlacement kToggles[] = {
    {0, 1, true, 565, 90, 58, 32}, // "Tarvex mon"
};

struct SelectButtonPlacement
{
    int param;
    int x, y, width, height;                 // the step button
    int textX, textY, textWidth, textHeight; // its value text
};
// Row j yields both m_stepButtons[j] and m_stepTexts[j]; a click on button j steps text j.
constexpr SelectButtonPlacement kSelects[TrvEditor::kNumSteps] = {
    {6, 722, 42, 32, 32, 657, 45, 64, 24}, // "Gate look"
    {7, 615, 42, 32, 32, 550, 45, 64, 24}, // "Gate knee"
};

struct ImageStripSpec
{
    const char* file;
    int columns;
    int rows;
};
// The strip constants below and the strip member of kToggles are positions in this table, so
// inserting a row in the middle means renumbering them.
constexpr ImageStripSpec kExtraStrips[] = {
    {"Orvell_VL_MONITORbutton.png", 1, 4},             // the monitor button
    {"Orvell_VL_DISPLAYlabels_HORIZONTAL.png", 1, 4},  // time-axis labels
    {"Orvell_VL_DISPLAYlabels_VERTICAL.png", 1, 14},   // level-axis labels
    {"Orvell_Standards_SelectButton.png", 1, 2},       // loaded, not used
    {"Orvell_STANDARD_meterslider_L.png", 1, 1},       // the meter slider's thumb
};
constexpr int kMonitorStrip = 0;
constexpr int kHorizLabelStrip = 1;
constexpr int kVertLabelStrip = 2;
constexpr int kThumbStrip = 4;

// Seven points spaced a sixth apart span 0 to 1. The output scale is uneven: its lowest sixth
// covers 48 units (-96 to -48) and its highest covers 3 (-3 to 0), which gives loud levels more
// room.
constexpr float kSixth = 1.0f / 6.0f;
constexpr MeterPoint kOutputScale[] = {{0.0f, -96.0f},       {kSixth, -48.0f},       {2.0f * kSixth, -24.0f},
                                       {3.0f * kSixth, -12.0f}, {4.0f * kSixth, -6.0f}, {5.0f * kSixth, -3.0f},
                                       {1.0f, 0.0f}};
// An even scale, unlike the output one: each sixth is worth 12, from -72 up to 0.
constexpr MeterPoint kGateLevelScale[] = {{0.0f, -72.0f},       {kSixth, -60.0f},       {2.0f * kSixth, -48.0f},
                                          {3.0f * kSixth, -36.0f}, {4.0f * kSixth, -24.0f}, {5.0f * kSixth, -12.0f},
                                          {1.0f, 0.0f}};
// Also even, with 6 per sixth from -36 up to 0.
constexpr MeterPoint kGateGainScale[] = {{0.0f, -36.0f},       {kSixth, -30.0f},       {2.0f * kSixth, -24.0f},
                                         {3.0f * kSixth, -18.0f}, {4.0f * kSixth, -12.0f}, {5.0f * kSixth, -6.0f},
                                         {1.0f, 0.0f}};
// The closing 7 is the number of points in the scale named before it and has to change with that
// table.
constexpr MeterBarSpec kOutputBar = {"Orvell_DQ_OUTPUTmeter.png", false, false, true, kOutputScale, 7};
constexpr MeterBarSpec kGateLevelBar = {"Orvell_HJ_dynmeter_brightgreen.png", false, false, false,
                                        kGateLevelScale, 7};
constexpr MeterBarSpec kGateGainBar = {"Orvell_HJ_dynmeter_darkblue.png", false, true, false, kGateGainScale, 7};

// Placement of the other children.
const juce::Rectangle<int> kPanelBounds{0, 0, 768, 268};
const juce::Rectangle<int> kGateViewBounds{41, 67, 393, 177};
// Relative to the gate view, not to the panel: a one-pixel margin on each side turns 393 x 177
// into 391 x 175.
const juce::Rectangle<int> kGatePlot{1, 1, 391, 175};
const juce::Rectangle<int> kGridBounds{41, 67, 393, 177};
const juce::Rectangle<int> kVertLabelBounds{19, 64, 22, 184};
// Reaches 10 pixels higher than the labels it covers and ends on the same row: 54 + 194 = 64 + 184
// = 248.
const juce::Rectangle<int> kVertAxisBounds{19, 54, 22, 194};
const juce::Rectangle<int> kHorizLabelBounds{36, 54, 399, 13};
const juce::Rectangle<int> kHorizAxisBounds{36, 50, 399, 13};
const juce::Rectangle<int> kLeftBarBounds{457, 67, 11, 109};
const juce::Rectangle<int> kRightBarBounds{504, 67, 11, 109};
const juce::Rectangle<int> kLeftPeakBounds{452, 48, 18, 15};
const juce::Rectangle<int> kRightPeakBounds{499, 48, 18, 15};
// One click area around both readouts: it spans x 446 to 523 and y 44 to 67, while the readouts
// lie within x 452 to 517 and y 48 to 63.
const juce::Rectangle<int> kPeakResetBounds{446, 44, 77, 23};
const juce::Rectangle<int> kGateLevelBounds{562, 158, 11, 73};
const juce::Rectangle<int> kGateGainBounds{609, 158, 11, 73};
// Ends at x = 562, where the gate level bar begins, and extends 7 pixels above and 8 below that
// bar.
const juce::Rectangle<int> kMeterSliderBounds{548, 151, 14, 88};

// The parameter set by a knob or meter slider drag joins the processor's drag list for its gestures.
void beginGestures(OvProcessor& processor, int parameterIndex)
{
    // beginParamGestures() takes no index, so the parameter has to be on the drag list before it
    // is called. Every call here needs a later endParamGestures().
    processor.addDraggedParam(parameterIndex);
    processor.beginParamGestures();
}
} // namespace

// ---- value field ----

TrvValueField::TrvValueField(OvEditor* editor, BitmapFont* font, BitmapFont* selectionFont)
    : OvEditText(editor, font, selectionFont)
{
}

// Finds out whether the step committed anything by comparing the normalised parameter value before
// and after it. The step therefore needs no result of its own, and a key press or focus change
// that leaves the value alone opens no gesture.
template <typename Step>
void TrvValueField::commitNotifying(Step step)
{
    // A commit inside a commit (Return commits, then the focus leaves and commits again) is told once.
    if (m_inCommit)
    {
        step();
        return;
    }
    // Looked up on each call because the field reaches the processor through its parents. Outside
    // an editor the step still runs, but nobody is notified.
    OvEditor* editor = dynamic_cast<OvEditor*>(findParentComponentOfClass<juce::AudioProcessorEditor>());
    OvProcessor* processor = editor != nullptr ? editor->getProcessor() : nullptr;
    const int index = getParameterIndex();
    // Must be read before the step runs, as the step may overwrite it. The 0 used without a
    // processor is never compared, since the function returns first.
    const float before = processor != nullptr ? processor->getParamNormalised(index) : 0.0f;
    m_inCommit = true;
    step();
    m_inCommit = false;
    if (processor == nullptr)
        return;
    const float after = processor->getParamNormalised(index);
    if (after != before && processor->getOvParameter(index) != nullptr)
    {
        // The field set the host parameter alone; the host and the preset manager learn of it here.
        processor->addDraggedParam(index);
        processor->beginParamGestures();
        processor->setParamNormalised(index, after);
        processor->endParamGestures();
    }
}

// Every key goes through the comparison, because the base class decides which keys commit. The
// base's answer is carried out through the captured variable, as commitNotifying() returns
// nothing.
bool TrvValueField::keyPressed(const juce::KeyPress& key)
{
    bool used = false;
    commitNotifying([&]() { used = OvEditText::keyPressed(key); });
    return used;
}

void TrvValueField::focusLost(FocusChangeType cause)
{
    commitNotifying([&]() { OvEditText::focusLost(cause); });
}

// ---- step text ----

TrvStepText::TrvStepText(BitmapFont* font, OvProcessor* processor, int parameterIndex)
    : OvStaticTextPopupCtl(font, processor, parameterIndex)
{
}

// The base class does the stepping; this override puts the gesture around it. With no editor or no
// such parameter there is no gesture to open, and the base step runs alone.
void TrvStepText::stepValue(bool up)
{
    auto* editor = findParentComponentOfClass<OvEditor>();
    OvProcessor* processor = editor != nullptr ? editor->getProcessor() : nullptr;
    if (processor == nullptr || processor->getOvParameter(getParameterIndex()) == nullptr)
    {
        OvStaticTextPopupCtl::stepValue(up);
        return;
    }
    beginGestures(*processor, getParameterIndex());
    OvStaticTextPopupCtl::stepValue(up);
    processor->endParamGestures();
}

void TrvStepText::mouseDown(const juce::MouseEvent&)
{
    juce::PopupMenu menu = buildValueMenu();
    if (menu.getNumItems() == 0)
        return;
    // The menu returns at once and its callback runs later, when the editor may already have been
    // closed. The safe pointer is null by then, so the choice is dropped instead of reaching a
    // deleted component.
    juce::Component::SafePointer<TrvStepText> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (safe != nullptr)
            safe->applyChosen(result);
    });
}

void TrvStepText::applyChosen(int itemId)
{
    if (itemId <= 0)
        return;
    auto* editor = findParentComponentOfClass<OvEditor>();
    OvProcessor* processor = editor != nullptr ? editor->getProcessor() : nullptr;
    // Stricter than stepValue(): without a processor and a parameter the choice is ignored, not
    // applied without a gesture.
    if (processor == nullptr || processor->getOvParameter(getParameterIndex()) == nullptr)
        return;
    beginGestures(*processor, getParameterIndex());
    applyMenuChoice(itemId);
    processor->endParamGestures();
}

// ---- editor ----

juce::AudioProcessorEditor* createTrvEditor(TrvProcessor& processor)
{
    // Nothing here keeps the pointer; the caller owns the new editor.
    return new TrvEditor(processor);
}

TrvEditor::TrvEditor(OvProcessor& processor) : OvEditor(processor)
{
    // The gate display first: it starts its own timer.
    m_gateView = std::make_unique<RestGateView>(this);
    // Has to precede everything that takes a strip or font pointer: the preset UI, the peak
    // readouts, the fields, the knobs and the step texts.
    loadStripsAndFonts();
    m_presetUi = std::make_unique<OvPresetUi>(*this, m_blueFont.get());
    createMeters();
    // The value cache starts at -1 so the first tick refreshes every control.
    m_valueCache.assign(static_cast<size_t>(std::max(0, processor.getNumParams())), -1.0f);
    // Must run before the toggle buttons, the meter slider and the label strips are set up, since
    // these look up their images in m_extraStrips by index.
    loadExtraStrips();

    addKnobsAndFields();
    // Tab moves through the value fields in their focus order.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    addToggleButtons();
    addStepControls();
    addMetersAndSlider();
    // The preset manager reloads the user presets and the menu bar is added.
    m_presetUi->attach(getContent());
    addPanelAndDisplay();

    // The blue and the red font overlap their glyphs by a pixel.
    m_blueFont->setLetterSpacing(-1);
    m_redFont->setLetterSpacing(-1);
    // Sizing waits until every child exists, because resized() dereferences all of them without
    // null checks.
    setBaseSize(kBaseWidth, kBaseHeight);

    processor.addChangeListener(this);
    updateHorizAxisLabels();
    updateVertAxisLabels();
    setKnobDragMode(processor.getPrefKnobDragMode());
    setInterfaceScale(processor.getPrefInterfaceScale());
    // One tick by hand fills the controls before the editor is first shown. As every cache entry
    // is -1, even a parameter at 0.0 counts as changed.
    timerCallback();
    setMeterUpdateInterval(processor.getPrefMeterUpdateMsec());
}

void TrvEditor::loadStripsAndFonts()
{
    // Strips are members because knobs and step buttons are given their addresses, not copies.
    m_dialStrip.load("Orvell_STANDARDS_dial.png", 1, 131);
    m_stepStrip.load("Orvell_Standards_SelectButton.png", 1, 2);
    m_blueFont = std::make_unique<BitmapFont>("Orvell_STANDARDS_displayfont_blue.png");
    m_blueNegFont = std::make_unique<BitmapFont>("Orvell_STANDARDS_displayfont_blueneg.png");
    m_redFont = std::make_unique<BitmapFont>("Orvell_STANDARDS_displayfont_red.png");
}

void TrvEditor::createMeters()
{
    // Bars receive pointers to the meter values, so readMeters() updates a bar by writing to the
    // member and then calling refresh(). The gate bars get no peak value.
    m_leftBar = std::make_unique<OvMeterBar>(kOutputBar, &m_leftLevel, &m_leftPeak);
    m_rightBar = std::make_unique<OvMeterBar>(kOutputBar, &m_rightLevel, &m_rightPeak);
    m_gateLevelBar = std::make_unique<OvMeterBar>(kGateLevelBar, &m_gateLevel, nullptr);
    m_gateGainBar = std::make_unique<OvMeterBar>(kGateGainBar, &m_gateGain, nullptr);
    m_leftPeakText = std::make_unique<OvPeakText>(m_blueFont.get(), m_redFont.get());
    m_rightPeakText = std::make_unique<OvPeakText>(m_blueFont.get(), m_redFont.get());
    m_peakReset = std::make_unique<OvPeakResetCtl>(this);
    // 0 is the one index that resetPeaks() acts on.
    m_peakReset->setIndex(0);
    m_background = std::make_unique<OvBackgroundImageComponent>(*this);
}

void TrvEditor::loadExtraStrips()
{
    // A missing image logs and leaves a 1 x 1 strip.
    for (const ImageStripSpec& spec : kExtraStrips)
    {
        // The strip joins the array before it loads, so a failed load still fills its slot and the
        // later indices stay right.
        auto* strip = m_extraStrips.add(new ImageStrip());
        strip->load(spec.file, spec.columns, spec.rows);
    }
}

void TrvEditor::addKnobsAndFields()
{
    juce::Component& content = getContent();
    for (const KnobPlacement& row : kKnobs)
    {
        // Taken before the add, so it equals the row number: the names run from knob0 to knob4.
        // Focus order starts at 1 because JUCE treats 0 as no explicit order.
        const int i = m_knobs.size();
        auto* knob = m_knobs.add(new OvImageKnob("knob" + juce::String(i), m_processor, row.param));
        knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // The slider works directly in normalised values, and an interval of 0 makes it
        // continuous, so sliderValueChanged() needs no conversion.
        knob->setRange(0.0, 1.0, 0.0);
        knob->setKnobStrip(&m_dialStrip);
        // The knob does not own the look-and-feel; the destructor takes it off again.
        knob->setLookAndFeel(&m_knobLook);
        knob->setParameterIndex(row.param);
        knob->addListener(this);
        content.addAndMakeVisible(knob);

        auto* field = m_fields.add(new TrvValueField(this, m_blueFont.get(), m_blueNegFont.get()));
        field->setExplicitFocusOrder(i + 1);
        field->bind(m_processor, row.param);
        field->updateFromParameter();
        content.addAndMakeVisible(field);
    }
}

void TrvEditor::addToggleButtons()
{
    for (const ToggleButtonPlacement& row : kToggles)
    {
        auto* button = m_toggleButtons.add(new OvImageButton("toggle" + juce::String(row.param)));
        button->setImageStrip(m_extraStrips[row.strip]);
        // With this on, JUCE flips the button's state before it calls the listener, so
        // buttonClicked() reads the new state.
        button->setClickingTogglesState(row.clickToggles);
        button->addListener(this);
        getContent().addAndMakeVisible(button);
    }
}

void TrvEditor::addStepControls()
{
    juce::Component& content = getContent();
    for (const SelectButtonPlacement& row : kSelects)
    {
        auto* button = m_stepButtons.add(new OvImageButton("step" + juce::String(m_stepButtons.size())));
        button->setImageStrip(&m_stepStrip);
        button->addListener(this);
        content.addAndMakeVisible(button);
        auto* text = m_stepTexts.add(new TrvStepText(m_blueFont.get(), m_processor, row.param));
        content.addAndMakeVisible(text);
    }
}

void TrvEditor::addMetersAndSlider()
{
    juce::Component& content = getContent();
    juce::Component* const meters[] = {m_leftBar.get(),   m_rightBar.get(),     m_leftPeakText.get(),
                                       m_rightPeakText.get(), m_peakReset.get(), m_gateLevelBar.get(),
                                       m_gateGainBar.get()};
    for (juce::Component* child : meters)
        content.addAndMakeVisible(child);

    // The threshold slider beside the gate meters.
    m_meterSlider = std::make_unique<OvMeterSlider>(m_processor);
    // Shares its parameter with the first knob; parameterChanged() moves whichever of the two was
    // not dragged.
    m_meterSlider->setParameterIndex(kThresholdParam);
    m_meterSlider->setThumbStrip(m_extraStrips[kThumbStrip]);
    m_meterSlider->addListener(this);
    content.addAndMakeVisible(*m_meterSlider);
}

void TrvEditor::addPanelAndDisplay()
{
    juce::Component& content = getContent();
    // The panel at the back, then the display grid.
    m_background->setImage(getSkinImage("orvell_TARVEX_panel.png"), juce::RectanglePlacement::centred);
    content.addAndMakeVisible(*m_background);
    // The panel covers the whole base area and is added after the knobs and meters, so without
    // this it would hide them.
    m_background->toBack();
    m_displayGrid.setImage(getSkinImage("Orvell_VL_DISPLAYgridMONO.png"), juce::RectanglePlacement::centred);
    m_displayGrid.setInterceptsMouseClicks(false, false);
    content.addAndMakeVisible(m_displayGrid);

    // Axis labels, the gate display over the grid, then the click areas over the labels.
    m_vertLabels.setStrip(m_extraStrips[kVertLabelStrip]);
    // A starting frame only: the constructor later calls updateVertAxisLabels(), which picks the
    // frame from the stored choice. The horizontal labels work the same way.
    m_vertLabels.setFrame(1);
    m_vertLabels.setInterceptsMouseClicks(false, false);
    content.addAndMakeVisible(m_vertLabels);
    m_horizLabels.setStrip(m_extraStrips[kHorizLabelStrip]);
    m_horizLabels.setFrame(3);
    m_horizLabels.setInterceptsMouseClicks(false, false);
    content.addAndMakeVisible(m_horizLabels);
    content.addAndMakeVisible(*m_gateView);
    m_vertAxisCtl = std::make_unique<OvTrvVertAxisCtl>(this);
    m_horizAxisCtl = std::make_unique<OvTrvHorizAxisCtl>(this);
    content.addAndMakeVisible(*m_vertAxisCtl);
    content.addAndMakeVisible(*m_horizAxisCtl);
}

TrvEditor::~TrvEditor()
{
    // Both timers stop first, so that no tick can reach controls that are being taken down.
    stopTimer();
    m_gateView->stopTimer();
    for (OvImageKnob* knob : m_knobs)
        knob->setLookAndFeel(nullptr);
    m_processor->removeChangeListener(this);
    // Children leave the content before they go, in reverse order of construction.
    getContent().removeAllChildren();
    // Fields and knobs are deleted here; the other members follow in reverse order of declaration,
    // which is why strips, fonts and meter values are declared ahead of the controls that use
    // them.
    m_fields.clear(true);
    m_knobs.clear(true);
}

void TrvEditor::resized()
{
    OvEditor::resized();
    for (int i = 0; i < kNumKnobs; ++i)
    {
        const KnobPlacement& row = kKnobs[i];
        m_knobs[i]->setBounds(row.x, row.y, row.width, row.height);
        // The offset equals the knob height, so the field sits directly below its knob: the first
        // knob starts at y = 101, its field runs from 137 to 151.
        m_fields[i]->setBounds(row.x, row.y + kFieldOffsetY, row.width, kFieldHeight);
    }
    for (int i = 0; i < m_toggleButtons.size(); ++i)
        m_toggleButtons[i]->setBounds(kToggles[i].x, kToggles[i].y, kToggles[i].width, kToggles[i].height);
    for (int j = 0; j < kNumSteps; ++j)
    {
        const SelectButtonPlacement& row = kSelects[j];
        m_stepButtons[j]->setBounds(row.x, row.y, row.width, row.height);
        m_stepTexts[j]->setBounds(row.textX, row.textY, row.textWidth, row.textHeight);
    }
    m_background->setBounds(kPanelBounds);
    m_gateView->setBounds(kGateViewBounds);
    m_gateView->setPlotBounds(kGatePlot);
    m_displayGrid.setBounds(kGridBounds);
    m_vertLabels.setBounds(kVertLabelBounds);
    m_vertAxisCtl->setBounds(kVertAxisBounds);
    m_horizLabels.setBounds(kHorizLabelBounds);
    m_horizAxisCtl->setBounds(kHorizAxisBounds);
    m_leftBar->setBounds(kLeftBarBounds);
    m_rightBar->setBounds(kRightBarBounds);
    m_leftPeakText->setBounds(kLeftPeakBounds);
    m_rightPeakText->setBounds(kRightPeakBounds);
    m_peakReset->setBounds(kPeakResetBounds);
    m_gateLevelBar->setBounds(kGateLevelBounds);
    m_gateGainBar->setBounds(kGateGainBounds);
    m_meterSlider->setBounds(kMeterSliderBounds);
}

void TrvEditor::timerCallback()
{
    pollParameters();
    readMeters();
}

void TrvEditor::readMeters()
{
    MeterReading levels, gateLevel, gateGain;
    {
        // The host may re-create the effect on another thread (prepareToPlay holds the lock meanwhile):
        // read only while nobody holds it, and not at all without an effect.
        const juce::ScopedTryLock lock(m_processor->getProcessLock());
        OvfxC* context = m_processor->getEffectContext();
        if (lock.isLocked() && context != nullptr && context->getEffect() != nullptr)
        {
            // Each call writes its result into the reading passed by pointer. The lock is held for
            // these three calls alone and released before any bar is refreshed.
            context->dispatcher(OpReadLevels, 0, 0, &levels, nullptr);
            context->dispatcher(OpReadGateLevel, 0, 0, &gateLevel, nullptr);
            context->dispatcher(OpReadGateGain, 0, 0, &gateGain, nullptr);
        }
    }
    const bool levelsNew = levels.isNew != 0;
    // Called on every tick, with the flag telling whether the number is fresh, so level and peak
    // can go on falling between readings. The output reading holds left in first and right in
    // second.
    m_leftLevel.setValue(levels.first, levelsNew);
    m_leftPeak.setValue(levels.first, levelsNew);
    m_rightLevel.setValue(levels.second, levelsNew);
    m_rightPeak.setValue(levels.second, levelsNew);
    // Unlike the bars, the readouts are told only of real readings and are left alone in between.
    if (levelsNew)
    {
        m_leftPeakText->setPeak(levels.first);
        m_rightPeakText->setPeak(levels.second);
    }
    // The gate meters take the second member of their readings, not the first.
    m_gateLevel.setValue(gateLevel.second, gateLevel.isNew != 0);
    m_gateGain.setValue(gateGain.second, gateGain.isNew != 0);

    // The changed flags are taken every tick; a bar repaints only when the rows it shows changed (a
    // falling level or peak changes them without a new reading).
    m_leftLevel.takeChanged();
    m_leftPeak.takeChanged();
    m_rightLevel.takeChanged();
    m_rightPeak.takeChanged();
    m_gateLevel.takeChanged();
    m_gateGain.takeChanged();
    m_leftBar->refresh();
    m_rightBar->refresh();
    m_gateLevelBar->refresh();
    m_gateGainBar->refresh();
}

void TrvEditor::pollParameters()
{
    // The cache is sized once, in the constructor; the smaller count keeps the index inside it
    // should the processor report more parameters later.
    const int count = std::min(m_processor->getNumParams(), static_cast<int>(m_valueCache.size()));
    for (int i = 0; i < count; ++i)
    {
        const float v = m_processor->getParamNormalised(i);
        if (!(v == m_valueCache[static_cast<size_t>(i)]))
            parameterChanged(i);
    }
}

// The one place where a value is put on the controls, reached both from the poll and directly from
// a drag. It expects the knobs and the meter slider to exist already.
void TrvEditor::parameterChanged(int index)
{
    if (index < 0 || index >= static_cast<int>(m_valueCache.size()))
        return;
    const float v = m_processor->getParamNormalised(index);
    // Storing the value here is what stops the next poll from reporting the same change again, for
    // instance after a drag has already shown it.
    m_valueCache[static_cast<size_t>(index)] = v;
    const float plain = m_processor->getParamValue(index);
    if (OvLogGetLevel() >= OvLogLevelInfo)
        OvLogInfo(kTag, "parameterChanged: %d paramVal %f", index, static_cast<double>(plain));
    // This interface gets the plain value, whereas the controls below work with the normalised
    // one.
    if (ParamEditIFace* edits = m_processor->getParamEditIFace())
        edits->setParam(index, plain, true);
    // The menu bar's bypass button follows the enable switch.
    if (index == 0 && m_presetUi)
        m_presetUi->getMenuBar().setBypassState(v == 0.0f);

    for (int i = 0; i < m_knobs.size(); ++i)
    {
        OvImageKnob* knob = m_knobs[i];
        // Matches the current binding, not the table. While the monitor is on, the last knob is
        // bound to 9, so a change of parameter 8 updates the cache but moves no knob.
        if (knob->isVisible() && knob->getParameterIndex() == index)
        {
            // Sent without notification; otherwise showing a value would call sliderValueChanged()
            // and be written back as an edit.
            knob->setValue(v, juce::dontSendNotification);
            m_fields[i]->updateFromParameter();
            break;
        }
    }
    for (OvStaticTextPopupCtl* text : m_stepTexts)
        if (text->getParameterIndex() == index)
        {
            text->updateFromParameter();
            break;
        }
    for (int i = 0; i < m_toggleButtons.size(); ++i)
        if (kToggles[i].param == index)
        {
            m_toggleButtons[i]->setToggleState(v != 0.0f, juce::dontSendNotification);
            break;
        }
    if (m_meterSlider->getParameterIndex() == index)
        m_meterSlider->setValue(v);
    if (index == kMonitorParam)
    {
        // The last knob edits parameter 9 while the monitor is on and 8 while it is off. The poll
        // runs in index order, so on the first tick parameter 1 settles the binding before 8 and 9
        // are shown.
        const int bound = v != 0.0f ? kMonitorGainParam : kGainParam;
        if (m_knobs[kMonitorKnob]->getParameterIndex() != bound)
        {
            m_knobs[kMonitorKnob]->setParameterIndex(bound);
            m_fields[kMonitorKnob]->setParameterIndex(bound);
            m_fields[kMonitorKnob]->updateFromParameter();
        }
    }
}

void TrvEditor::beginDrag(int parameterIndex)
{
    // A negative index means the control has no parameter, so no gesture is opened for it.
    if (parameterIndex >= 0)
        beginGestures(*m_processor, parameterIndex);
}

// A whole edit in one call, for clicks that have no drag start or end. It does not call
// parameterChanged(); the next poll sees the new value and updates the controls.
void TrvEditor::setParameterInGesture(int parameterIndex, float normalised)
{
    if (m_processor->getOvParameter(parameterIndex) == nullptr)
        return;
    beginGestures(*m_processor, parameterIndex);
    m_processor->setParamNormalised(parameterIndex, normalised);
    m_processor->endParamGestures();
}

void TrvEditor::sliderValueChanged(juce::Slider* slider)
{
    auto* knob = dynamic_cast<OvImageKnob*>(slider);
    if (knob == nullptr || m_processor->getOvParameter(knob->getParameterIndex()) == nullptr)
        return;
    // No gesture is opened here, since the drag callbacks around it do that. Calling
    // parameterChanged() at once keeps the value field, and for the threshold the meter slider, in
    // step without waiting for a tick.
    const int index = knob->getParameterIndex();
    m_processor->setParamNormalised(index, static_cast<float>(knob->getValue()));
    parameterChanged(index);
}

void TrvEditor::sliderDragStarted(juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<OvImageKnob*>(slider))
        beginDrag(knob->getParameterIndex());
}

void TrvEditor::sliderDragEnded(juce::Slider*)
{
    m_processor->endParamGestures();
}

void TrvEditor::buttonClicked(juce::Button* button)
{
    for (int i = 0; i < m_toggleButtons.size(); ++i)
        if (m_toggleButtons[i] == button)
        {
            setParameterInGesture(kToggles[i].param, button->getToggleState() ? 1.0f : 0.0f);
            return;
        }
    for (int j = 0; j < m_stepButtons.size(); ++j)
        if (m_stepButtons[j] == button)
        {
            // A plain click steps up, a click with Shift held steps down. The step text opens and
            // closes the gesture itself.
            m_stepTexts[j]->stepValue(!juce::ModifierKeys::getCurrentModifiers().isShiftDown());
            return;
        }
}

void TrvEditor::meterSliderValueChanged(OvMeterSlider* slider)
{
    const int index = slider->getParameterIndex();
    if (m_processor->getOvParameter(index) == nullptr)
        return;
    // Same route as a knob drag: the slider's value is already normalised, and the threshold knob
    // and its field follow at once.
    m_processor->setParamNormalised(index, slider->getValue());
    parameterChanged(index);
}

void TrvEditor::meterSliderDragStarted(OvMeterSlider* slider)
{
    beginDrag(slider->getParameterIndex());
}

void TrvEditor::meterSliderDragEnded(OvMeterSlider*)
{
    m_processor->endParamGestures();
}

bool TrvEditor::isGateEnabled()
{
    return m_processor->getParamValue(kEnableParam) != 0.0f;
}

int TrvEditor::getVertAxisChoice()
{
    // Read from the preferences on each call, so a changed choice shows once
    // updateVertAxisLabels() runs again. Without a preferences file the choice is 0.
    juce::PropertiesFile* prefs = m_processor->getPrefs();
    return prefs != nullptr ? readPrefInt(*prefs, OvPrefKey::gateVertAxis, 0) : 0;
}

int TrvEditor::getHorizAxisChoice()
{
    juce::PropertiesFile* prefs = m_processor->getPrefs();
    return prefs != nullptr ? readPrefInt(*prefs, OvPrefKey::gateHorizAxis, 0) : 0;
}

int TrvEditor::vertLabelFrame(int choice)
{
    // An unexpected stored number, such as 9, is treated like 1 and gives frame 3, so the result
    // stays within the strip's 14 rows.
    return choice == 0 ? 0 : choice == 2 ? 5 : 3;
}

int TrvEditor::horizLabelFrame(int choice)
{
    // Returns 0, 1 or 2, all within the strip's four rows, whatever number was stored.
    return choice == 1 ? 1 : choice == 2 ? 2 : 0;
}

void TrvEditor::updateHorizAxisLabels()
{
    m_horizLabels.setFrame(horizLabelFrame(getHorizAxisChoice()));
}

void TrvEditor::updateVertAxisLabels()
{
    m_vertLabels.setFrame(vertLabelFrame(getVertAxisChoice()));
}

void TrvEditor::setKnobDragMode(int mode)
{
    // Mode 2 and any unknown number fall through to vertical dragging, the style the knobs are
    // also created with.
    const auto style = mode == 0   ? juce::Slider::Rotary
                       : mode == 1 ? juce::Slider::RotaryHorizontalDrag
                       : mode == 3 ? juce::Slider::RotaryHorizontalVerticalDrag
                                   : juce::Slider::RotaryVerticalDrag;
    for (OvImageKnob* knob : m_knobs)
        knob->setSliderStyle(style);
}

void TrvEditor::setMeterUpdateInterval(int ms)
{
    // Limits a stored or chosen interval to between 20 and 500 ms: 5 becomes 20 and 1000 becomes
    // 500. Since the same timer polls the parameters, this also bounds how late a host change
    // appears.
    const int interval = juce::jlimit(20, 500, ms);
    startTimer(interval);
    m_gateView->startTimer(interval);
}

void TrvEditor::resetPeaks(int index)
{
    if (index != 0)
        return;
    // Clears the two readouts only; the peak values behind the bars are not touched.
    m_leftPeakText->reset();
    m_rightPeakText->reset();
}
