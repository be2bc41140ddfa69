// Tarvex 6's editor: the 768 x 268 panel with five knobs and their value fields, the monitor
// button, the lookahead and knee step controls, the threshold slider beside the gate meters, the
// output meters with their peak readouts and the scrolling gate display with its axis menus.
// Every control is built from the constant layout tables in TrvEditor.cpp and bound to a host
// parameter; the editor's timer polls the parameters (every change shows within one tick,
// whoever made it) and reads the meters through the effect context's dispatcher. Every edit
// from a control goes through the processor's host-notifying set inside begin and end gestures.
// Message thread only.
#pragma once

#include "editor/OvComponents.h"
#include "editor/OvEditText.h"
#include "editor/OvEditor.h"
#include "editor/OvMeters.h"
#include "editor/OvPresetUi.h"
#include "editor/RestGateView.h"

#include <memory>
#include <vector>

// A value field whose committed text reaches the host: a commit that changed the parameter is
// repeated through the processor's host-notifying set inside a gesture.
class TrvValueField : public OvEditText
{
public:
    TrvValueField(OvEditor* editor, BitmapFont* font, BitmapFont* selectionFont);
    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;

private:
    // Runs a step that may commit the text, then tells the host when the value changed.
    template <typename Step>
    void commitNotifying(Step step);

    bool m_inCommit = false;
};

// A step text whose steps and menu choices reach the host inside gestures; its value menu runs
// asynchronously (a nested loop would freeze the host's own window).
class TrvStepText : public OvStaticTextPopupCtl
{
public:
    TrvStepText(BitmapFont* font, OvProcessor* processor, int parameterIndex);
    void stepValue(bool up) override;
    void mouseDown(const juce::MouseEvent& e) override;
    // A chosen menu item (0: dismissed, nothing changes), inside a gesture.
    void applyChosen(int itemId);
};

class TrvEditor : public OvEditor,
                  public juce::Slider::Listener,
                  public juce::Button::Listener,
                  public OvMeterSlider::Listener,
                  public juce::Timer,
                  public RestGateEditor,
                  public juce::ChangeListener
{
public:
    static constexpr int kBaseWidth = 768;
    static constexpr int kBaseHeight = 268;
    static constexpr int kNumKnobs = 5;
    static constexpr int kNumSteps = 2;

    // Builds every control in the layout's order (see the constructor), runs one tick at once and starts
    // the timers at "MeterUpdateMsec".
    explicit TrvEditor(OvProcessor& processor);
    ~TrvEditor() override;

    void resized() override;
    // The meter tick: polls the parameters, then reads the output and gate meters.
    void timerCallback() override;
    // Refreshes the controls of every parameter whose normalised value differs from the cache.
    void pollParameters();
    // Shows parameter index's value on its controls and remembers it.
    void parameterChanged(int index);

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void meterSliderValueChanged(OvMeterSlider* slider) override;
    void meterSliderDragStarted(OvMeterSlider* slider) override;
    void meterSliderDragEnded(OvMeterSlider* slider) override;
    // The processor's change message (after a prepare) needs nothing here: the timer's poll brings the
    // controls up to date.
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    // RestGateEditor.
    bool isGateEnabled() override;
    OvProcessor* getProcessor() override { return m_processor; }
    // The editor has one view mode, 0.
    int getViewMode() override { return 0; }
    int getVertAxisChoice() override;
    int getHorizAxisChoice() override;

    // Show the label frame of the stored axis choices; repaint only when the frame changed.
    void updateHorizAxisLabels();
    void updateVertAxisLabels();

    // OvEditor.
    void setKnobDragMode(int mode) override;
    void setMeterUpdateInterval(int ms) override;
    void resetPeaks(int index) override;

    // The label frame of a stored choice: vertical 0 -> 0 (24 dB), 2 -> 5 (96 dB), other -> 3 (48 dB);
    // horizontal 1 -> 1 (2 s), 2 -> 2 (4 s), other -> 0 (1 s), as the axes themselves map them.
    static int vertLabelFrame(int choice);
    static int horizLabelFrame(int choice);

    // For tests and the screenshot check.
    RestGateView& getGateView() { return *m_gateView; }
    OvPresetUi& getPresetUi() { return *m_presetUi; }
    OvImageKnob* getKnob(int i) const { return m_knobs[i]; }
    OvEditText* getField(int i) const { return m_fields[i]; }
    OvImageButton* getToggleButton() const { return m_toggleButtons[0]; }
    OvImageButton* getStepButton(int j) const { return m_stepButtons[j]; }
    OvStaticTextPopupCtl* getStepText(int j) const { return m_stepTexts[j]; }
    OvMeterSlider& getMeterSlider() { return *m_meterSlider; }
    OvMeterBar& getOutputBar(int channel) { return channel == 0 ? *m_leftBar : *m_rightBar; }
    OvMeterBar& getGateLevelBar() { return *m_gateLevelBar; }
    OvMeterBar& getGateGainBar() { return *m_gateGainBar; }
    OvPeakText& getPeakText(int channel) { return channel == 0 ? *m_leftPeakText : *m_rightPeakText; }
    OvImageStripComponent& getVertLabels() { return m_vertLabels; }
    OvImageStripComponent& getHorizLabels() { return m_horizLabels; }
    OvTrvHorizAxisCtl& getHorizAxisCtl() { return *m_horizAxisCtl; }
    OvTrvVertAxisCtl& getVertAxisCtl() { return *m_vertAxisCtl; }

private:
    // The construction steps, in their order.
    // The dial and step-button strips, then the three fonts.
    void loadStripsAndFonts();
    // The four bars, the two peak readouts, the peak reset control and the background.
    void createMeters();
    // The extra strips of the strip table.
    void loadExtraStrips();
    // A knob and its value field per row of the knob table (focus order 1, 2, ...).
    void addKnobsAndFields();
    // A button per row of the toggle-button table.
    void addToggleButtons();
    // A step button and its value text per row of the step-control table.
    void addStepControls();
    // The output bars, their readouts, the peak reset, the gate bars, then the threshold slider.
    void addMetersAndSlider();
    // The panel at the back, the display grid, the axis labels, the gate display and the axis controls.
    void addPanelAndDisplay();

    // The knob or meter slider's parameter joins the drag list and the gestures begin.
    void beginDrag(int parameterIndex);
    // An edit by a click: the processor's host-notifying set inside one gesture.
    void setParameterInGesture(int parameterIndex, float normalised);
    // Reads the three meters through the dispatcher (all readings invalid when it cannot be read now).
    void readMeters();

    // Built first: it starts its own timer.
    std::unique_ptr<RestGateView> m_gateView;

    // Strips and fonts outlive every control that draws with them.
    ImageStrip m_dialStrip;
    ImageStrip m_stepStrip;
    juce::OwnedArray<ImageStrip> m_extraStrips;
    std::unique_ptr<BitmapFont> m_blueFont;
    std::unique_ptr<BitmapFont> m_blueNegFont;
    std::unique_ptr<BitmapFont> m_redFont;
    OvLookAndFeel m_knobLook;

    // Meter values outlive the bars and readouts that show them.
    OvValidMeterVal m_leftLevel{-96.0f};
    OvValidMeterVal m_rightLevel{-96.0f};
    OvPeakIndMeterVal m_leftPeak{-96.0f, 24.0f};
    OvPeakIndMeterVal m_rightPeak{-96.0f, 24.0f};
    OvValidMeterVal m_gateLevel{-96.0f};
    OvValidMeterVal m_gateGain{-96.0f};

    juce::OwnedArray<OvImageButton> m_toggleButtons;
    std::unique_ptr<OvPresetUi> m_presetUi; // the preset list, the preset manager and the menu bar
    juce::OwnedArray<OvImageKnob> m_knobs;
    juce::OwnedArray<OvEditText> m_fields;
    juce::OwnedArray<OvImageButton> m_stepButtons;
    juce::OwnedArray<OvStaticTextPopupCtl> m_stepTexts;
    OvImageStripComponent m_vertLabels;
    std::unique_ptr<OvTrvVertAxisCtl> m_vertAxisCtl;
    OvImageStripComponent m_horizLabels;
    std::unique_ptr<OvTrvHorizAxisCtl> m_horizAxisCtl;
    std::unique_ptr<OvMeterSlider> m_meterSlider;
    std::unique_ptr<OvMeterBar> m_leftBar;
    std::unique_ptr<OvMeterBar> m_rightBar;
    std::unique_ptr<OvMeterBar> m_gateLevelBar;
    std::unique_ptr<OvMeterBar> m_gateGainBar;
    std::unique_ptr<OvPeakText> m_leftPeakText;
    std::unique_ptr<OvPeakText> m_rightPeakText;
    std::unique_ptr<OvPeakResetCtl> m_peakReset;
    std::vector<float> m_valueCache;
    std::unique_ptr<OvBackgroundImageComponent> m_background;
    juce::ImageComponent m_displayGrid;
};
