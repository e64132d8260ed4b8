// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/KeyListenerAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** Draws rings around the component that has keyboard focus inside a root component, so
    that keyboard users see where they are. A component inside a part of the root that turned
    the highlighter off (a dialog with rings of its own) gets none from this one. */
class FocusHighlighter : public juce::Component,
                         private juce::FocusChangeListener,
                         private juce::ComponentListener,
                         private juce::KeyListener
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

    /** As desktops do: the rings turn opaque at a key press and transparent at a mouse
        press, so that a mouse user is not shown the focus of the last click. */
    void followKeyboardUse();

    void paint (juce::Graphics&) override;
    void enablementChanged() override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;

    void stopWatching();
    void place();
    bool isInsideAnotherHighlightersPart (juce::Component&) const;
    /** Key listeners sit on the focused component, which sees every key first, and on the
        window, which sees those that nothing took while no component has the focus. */
    void listenForKeysAt (juce::Component* focusedComponent);

    juce::Component& root;
    juce::WeakReference<juce::Component> focused;
    juce::Array<juce::WeakReference<juce::Component>> watched;
    bool followsKeyboard = false;
    KeyListenerAttachment keysFrom { *this }, keysFromWindow { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusHighlighter)
};
} // namespace Solvi
