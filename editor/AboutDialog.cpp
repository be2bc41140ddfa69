/*
 * Lays the About box out at fixed pixel positions and turns the ways of closing it into modal
 * results. The panel reaches its window only through its parent or OvDialogExit, so it can also be
 * built and drawn alone. The window owns the panel as its content, and showAboutDialog hands a new
 * window and the callback to OvDialogLaunch.
 */
#include "editor/AboutDialog.h"

#include "editor/OvDialogs.h"
#include "editor/SkinImages.h"
#include "plugin/OvEnvironment.h"

namespace
{

void styleLabel(juce::Label& label)
{
    label.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::topLeft);
    label.setEditable(false, false, false);
}

} // namespace

AboutComponent::AboutComponent(juce::AudioProcessor& processor)
{
    m_product = std::make_unique<juce::Label>("product", juce::String());
    styleLabel(*m_product);
    addAndMakeVisible(*m_product);
    m_product->setBounds(32, 146, 300, 24);

    m_buildDate = std::make_unique<juce::Label>("new label", juce::String());
    styleLabel(*m_buildDate);
    addAndMakeVisible(*m_buildDate);
    m_buildDate->setBounds(32, 168, 300, 24);

    m_ok = std::make_unique<juce::TextButton>("okButton");
    m_ok->setButtonText(TRANS("OK"));
    m_ok->addListener(this);
    addAndMakeVisible(*m_ok);
    m_ok->setBounds(137, 232, 79, 24);

    // Cached under the data's address: every About box of the process shares one decoded logo.
    m_logo = juce::ImageCache::getFromMemory(getAboutLogoData(), getAboutLogoSize());

    m_product->setText(getVersionString(processor.wrapperType), juce::dontSendNotification);
    m_buildDate->setText("Build date: " + getBuildDate(), juce::dontSendNotification);
    setSize(348, 272);
}

AboutComponent::~AboutComponent()
{
    // The children go in reverse order of creation, while the panel they are attached to is still
    // whole.
    m_ok.reset();
    m_buildDate.reset();
    m_product.reset();
}

void AboutComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(OvDialogColours::panelFill));
    // Images are drawn with the opacity of the current colour, so an opaque one is set before the
    // logo.
    g.setColour(juce::Colours::black);
    if (m_logo.isValid())
        g.drawImageWithin(m_logo, 44, 4, 254, 132, juce::RectanglePlacement::centred);
}

void AboutComponent::mouseDown(const juce::MouseEvent& event)
{
    // The parent is the dialog window once the panel is its content; a panel without a parent
    // ignores the click.
    if (event.eventComponent == this)
        if (juce::Component* parent = getParentComponent())
            parent->exitModalState(0);
}

void AboutComponent::buttonClicked(juce::Button* button)
{
    if (button == m_ok.get())
        OvDialogExit(*this, 1);
}

AboutDialog::AboutDialog(juce::AudioProcessor& processor)
    : juce::DialogWindow("About", juce::Colour(OvDialogColours::dialogBackground), true, true, 1.0f)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    m_panel = new AboutComponent(processor);
    // The window takes ownership and sizes itself to the panel, so m_panel is a plain pointer that
    // must not be deleted here.
    setContentOwned(m_panel, true);
}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    // Comparing the key code ignores modifiers, so Shift+Return closes too, while the Escape test
    // below wants the key without modifiers.
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        exitModalState(1);
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
        return escapeKeyPressed();
    return false;
}

bool AboutDialog::escapeKeyPressed()
{
    exitModalState(0);
    return true;
}

void AboutDialog::closeButtonPressed()
{
    exitModalState(0);
}

AboutDialog* showAboutDialog(juce::AudioProcessor& processor, std::function<void(int)> onResult)
{
    // The returned pointer is good only until the box closes, so callers must not keep it as if
    // they owned it.
    auto* dialog = new AboutDialog(processor);
    OvDialogLaunch(dialog, std::move(onResult));
    return dialog;
}
