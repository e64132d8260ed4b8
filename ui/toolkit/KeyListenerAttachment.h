// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** Keeps one key listener on one component at a time: attaching it elsewhere takes it off
    the component it was on, and a component that has gone needs nothing taken off. */
class KeyListenerAttachment
{
public:
    explicit KeyListenerAttachment (juce::KeyListener& keyListener) : listener (keyListener) {}
    ~KeyListenerAttachment() { attachTo (nullptr); }

    /** Moves the listener onto `component`, or only off where it was with nullptr. */
    void attachTo (juce::Component* component)
    {
        if (target.get() == component)
            return;

        if (auto* old = target.get())
            old->removeKeyListener (&listener);

        target = component;

        if (component != nullptr)
            component->addKeyListener (&listener);
    }

    juce::Component* getComponent() const { return target.get(); }

private:
    juce::KeyListener& listener;
    juce::WeakReference<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE (KeyListenerAttachment)
};
} // namespace Solvi
