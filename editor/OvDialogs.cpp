#include "editor/OvDialogs.h"

void OvDialogExit(juce::Component& component, int result)
{
    if (juce::Component* top = component.getTopLevelComponent())
        if (top != &component || top->isOnDesktop())
            top->exitModalState(result);
}

void OvDialogLaunch(juce::Component* window, std::function<void(int result)> onResult)
{
    if (window == nullptr)
        return;
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setAlwaysOnTop(true);
    window->setVisible(true);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [onResult](int result)
                                {
                                    if (onResult)
                                        onResult(result);
                                }),
                            true);
}
