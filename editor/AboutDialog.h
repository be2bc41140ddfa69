// The About box: the product's logo, the version line and the build date, closed with OK or
// Return (result 1), the title-bar close button, Escape or a click on its background (0).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The labels (version line, "Build date: " + build date), the OK button and the built-in logo; 348 x 272.
    explicit AboutComponent(juce::AudioProcessor& processor);
    ~AboutComponent() override;

    // The panel fill, then the logo centred in (44, 4, 254, 132); no logo when it cannot be decoded.
    void paint(juce::Graphics& g) override;
    void resized() override {}
    // A click on the panel itself (not on a label or the button) closes with 0.
    void mouseDown(const juce::MouseEvent& event) override;
    // OK closes with 1.
    void buttonClicked(juce::Button* button) override;

    const juce::Image& getLogo() const { return m_logo; }
    juce::Label& getProductLabel() { return *m_product; }
    juce::Label& getBuildDateLabel() { return *m_buildDate; }
    juce::TextButton& getOkButton() { return *m_ok; }

private:
    std::unique_ptr<juce::Label> m_product;
    std::unique_ptr<juce::Label> m_buildDate;
    std::unique_ptr<juce::TextButton> m_ok;
    juce::Image m_logo;
};

class AboutDialog : public juce::DialogWindow
{
public:
    // "About" with only a close button, Escape closes, desktop scale 1; owns a new AboutComponent.
    explicit AboutDialog(juce::AudioProcessor& processor);
    ~AboutDialog() override;
    // Return closes with 1, Escape with 0; any other key is not used.
    bool keyPressed(const juce::KeyPress& key) override;
    // Escape ends the run with 0 (JUCE's own handling would only hide the window and leave it modal).
    bool escapeKeyPressed() override;
    // Ends the run with 0, like Cancel.
    void closeButtonPressed() override;

    AboutComponent& getPanel() { return *m_panel; }

private:
    AboutComponent* m_panel;
};

// Opens the About box (deleted when it closes); onResult, when given, gets its result. Returns the box.
AboutDialog* showAboutDialog(juce::AudioProcessor& processor, std::function<void(int)> onResult = {});
