// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** Draws rings around the component that has keyboard focus inside a root component, so
    that keyboard users see where they are. */
class FocusHighlighter : public juce::Component,
                         private juce::FocusChangeListener,
                         private juce::ComponentListener
{
public:
    /** The three rings, from the inside out. */
    enum ColourIds
    {
        innerRingColourId = 0x2130000,
        middleRingColourId = 0x2130001,
        outerRingColourId = 0x2130002
    };

    explicit FocusHighlighter (juce::Component& root);
    ~FocusHighlighter() override;

    /** The component highlighted now, or none. */
    juce::Component* getFocusedComponent() const noexcept { return focused.get(); }

    /** Whether a focused component gets rings at all. */
    static bool wantsHighlight (juce::Component& focusedComponent);

    void paint (juce::Graphics&) override;
    void enablementChanged() override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void stopWatching();
    void place();

    juce::Component& root;
    juce::WeakReference<juce::Component> focused;
    juce::Array<juce::WeakReference<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusHighlighter)
};
} // namespace Solvi
