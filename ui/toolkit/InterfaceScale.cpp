// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/InterfaceScale.h"

#include "common/ListenerSet.h"
#include "ui/toolkit/WindowFit.h"

namespace Solvi
{
namespace
{
    ListenerSet<InterfaceScale::Listener>& listeners()
    {
        // Built on first use, so a listener can register whatever the order in which other static
        // objects are set up.
        static ListenerSet<InterfaceScale::Listener> instance;
        return instance;
    }

    /** The part of the scale the framework applies of its own accord. */
    double frameworkScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* primary = desktop.getDisplays().getPrimaryDisplay();
        // The display's scale already contains the global factor, which is divided out here: a
        // display scale of 3 with a global factor of 1.5 leaves 2 for the framework.
        return primary != nullptr && primary->scale > 0.0 ? primary->scale / desktop.getGlobalScaleFactor() : 1.0;
    }

    const char* originText (DesktopScale::Decision::Origin origin)
    {
        switch (origin)
        {
            case DesktopScale::Decision::Origin::variable: return DesktopScale::overrideVariable;
            case DesktopScale::Decision::Origin::choice:   return "chosen in the settings";
            case DesktopScale::Decision::Origin::desktop:  break;
        }
        return "the desktop's";
    }
} // namespace

double InterfaceScale::current()
{
    return frameworkScale() * juce::Desktop::getInstance().getGlobalScaleFactor();
}

float InterfaceScale::of (const juce::Component& component)
{
    const auto* peer = component.getPeer();
    // A component that is not in a window yet has no peer, so the primary display's scale stands
    // in.
    const auto platform = peer != nullptr ? peer->getPlatformScaleFactor() : frameworkScale();
    return (float) platform * juce::Desktop::getInstance().getGlobalScaleFactor()
         * juce::Component::getApproximateScaleFactorForComponent (&component);
}

void InterfaceScale::set (double scale)
{
    auto& desktop = juce::Desktop::getInstance();
    // Only the remainder goes into the global factor: asking for 2 gives 2 where the framework
    // applies 1, and 1 where it already applies 2.
    const auto globalScale = (float) (scale / frameworkScale());
    // An unchanged scale ends here, so no window is moved and no listener is called.
    if (juce::approximatelyEqual (desktop.getGlobalScaleFactor(), globalScale))
        return;

    // The native windows keep their size in device pixels through the change, which would
    // squeeze or stretch their content: they are given their logical bounds back.
    struct Kept
    {
        // Changing the scale and the bounds runs window callbacks, which may delete a window in
        // this list; the pointer then turns null and the loop below skips it.
        juce::Component::SafePointer<juce::ResizableWindow> window;
        juce::Rectangle<int> bounds;
    };
    std::vector<Kept> windows;

    // Full-screen and minimised windows are left out, as their current bounds are not a size to
    // restore.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (desktop.getComponent (i)))
            if (! window->isFullScreen() && ! window->isMinimised())
                windows.push_back ({ window, window->getBounds() });

    desktop.setGlobalScaleFactor (globalScale);

    // Work areas are in logical pixels, so they are read only after the new factor is set: 3840
    // device pixels are 1920 logical ones at a scale of 2. The primary display is also looked up
    // afresh, because the change rebuilds the display list.
    juce::Array<juce::Rectangle<int>> workAreas;
    for (const auto& display : desktop.getDisplays().displays)
        workAreas.add (display.userArea);
    const auto* primary = desktop.getDisplays().getPrimaryDisplay();

    for (const auto& [window, bounds] : windows)
    {
        if (window == nullptr)
            continue;

        const auto* constrainer = window->getConstrainer();
        const juce::Point<int> minimum (constrainer != nullptr ? constrainer->getMinimumWidth() : 0,
                                        constrainer != nullptr ? constrainer->getMinimumHeight() : 0);
        auto fitted = fitOntoWorkAreas (bounds, minimum, workAreas);
        // Reached when the window fits no work area where it stands: it is tried again at the same
        // size, centred on the primary display. If that gives nothing either, the kept bounds are
        // used as they are.
        if (! fitted && primary != nullptr)
            fitted = fitOntoWorkAreas (bounds.withCentre (primary->userArea.getCentre()), minimum, { primary->userArea });

        window->setBounds (fitted.value_or (bounds));
    }

    // Called last, so that listeners find the windows already at their final bounds.
    listeners().call ([] (Listener& l) { l.interfaceScaleChanged(); });
}

DesktopScale::Decision InterfaceScale::applyChoice (int chosenPercent)
{
    const auto decision = DesktopScale::decide (chosenPercent);
    set (decision.scale);
    return decision;
}

juce::String InterfaceScale::describe (const DesktopScale::Decision& decision)
{
    return "Interface scale " + DesktopScale::toPercentText (decision.scale) + " (" + originText (decision.origin) + ")";
}

void InterfaceScale::addListener (Listener* listener)    { listeners().add (listener); }
void InterfaceScale::removeListener (Listener* listener) { listeners().remove (listener); }
} // namespace Solvi
