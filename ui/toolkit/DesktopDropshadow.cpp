// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/DesktopDropshadow.h"

namespace Solvi
{
namespace
{
    // The window reaches 11 pixels past the target on each side, and paint() insets its shape by
    // 10, so the shape ends one pixel outside the target.
    constexpr int spread = 11;
    constexpr int minimumSize = 2 * spread;
} // namespace

void DesktopDropshadow::attachTo (juce::Component& target)
{
    // Deletes itself together with the target.
    auto* shadow = new DesktopDropshadow (target);
    // Tells componentBeingDeleted() to free this object, which has no other owner. A shadow
    // constructed directly stays its creator's to delete.
    shadow->ownedByTarget = true;
}

DesktopDropshadow::DesktopDropshadow (juce::Component& t)
    : target (&t)
{
    setLookAndFeel (&t.getLookAndFeel());
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    t.addComponentListener (this);
    // The target may be on the desktop already, in which case no event would come to place the
    // shadow.
    follow();
}

DesktopDropshadow::~DesktopDropshadow()
{
    // Already null if the target went first; componentBeingDeleted() has removed the listener by
    // then.
    if (target != nullptr)
        target->removeComponentListener (this);

    setLookAndFeel (nullptr);
}

juce::Rectangle<int> DesktopDropshadow::boundsFor (juce::Rectangle<int> targetScreenBounds)
{
    // A target of 300 by 200 at (100, 100) gives 322 by 222 at (89, 89).
    auto bounds = targetScreenBounds.expanded (spread);
    return bounds.withSizeKeepingCentre (juce::jmax (bounds.getWidth(), minimumSize),
                                         juce::jmax (bounds.getHeight(), minimumSize));
}

void DesktopDropshadow::follow()
{
    if (target == nullptr)
        return;

    if (! target->isOnDesktop() || ! target->isVisible())
    {
        if (isOnDesktop())
            removeFromDesktop();
        setVisible (false);
        return;
    }

    // The bounds are set before the window is created, so it opens in the right place.
    setBounds (boundsFor (target->getScreenBounds()));

    if (! isOnDesktop())
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);

    setVisible (true);
    // Comes last because ordering the two windows needs both on the desktop. It is repeated on
    // each event, as bringing the target forward changes the order.
    toBehind (target);
}

void DesktopDropshadow::paint (juce::Graphics& g)
{
    // This image is only a mask: the blurred shadow is drawn from its alpha, so filling at half
    // alpha halves the shadow's strength. The minimum of 1 avoids an image without pixels.
    juce::Image shape (juce::Image::SingleChannel, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
    {
        juce::Graphics sg (shape);
        sg.setColour (juce::Colours::black.withAlpha (0.5f));
        sg.fillRoundedRectangle (getLocalBounds().toFloat().reduced (10.0f), 4.0f);
    }
    juce::DropShadow { juce::Colours::black, 10, {} }.drawForImage (g, shape);
}

void DesktopDropshadow::componentMovedOrResized (juce::Component&, bool, bool)  { follow(); }
void DesktopDropshadow::componentVisibilityChanged (juce::Component&)          { follow(); }
void DesktopDropshadow::componentBroughtToFront (juce::Component&)             { follow(); }
void DesktopDropshadow::componentParentHierarchyChanged (juce::Component&)     { follow(); }

void DesktopDropshadow::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    // Cleared before the delete so that the destructor doesn't touch the dying target. Nothing may
    // use a member after the delete.
    target = nullptr;

    if (ownedByTarget)
        delete this;
    else
        setVisible (false);
}
} // namespace Solvi
