// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A soft shadow in its own desktop window right behind a desktop component (a popup menu),
    which follows the component around and goes with it. */
class DesktopDropshadow : public juce::Component,
                          private juce::ComponentListener
{
public:
    /** Gives `target` a shadow that lives exactly as long as the target does. */
    static void attachTo (juce::Component& target);

    explicit DesktopDropshadow (juce::Component& target);
    ~DesktopDropshadow() override;

    /** The shadow's screen bounds for a target with the given screen bounds. */
    static juce::Rectangle<int> boundsFor (juce::Rectangle<int> targetScreenBounds);

    void paint (juce::Graphics&) override;

private:
    void follow();
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> target;
    bool ownedByTarget = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopDropshadow)
};
} // namespace Solvi
