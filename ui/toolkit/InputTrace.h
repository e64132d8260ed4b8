// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/KeyListenerAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Solvi
{
/** Writes a log line for every mouse button pressed on one of the program's windows and
    every key that reaches its focused control, before any control acts on it. Someone
    driving the window from outside (a test, a support session) can tell from it whether
    a click that changed nothing arrived at all. */
class InputTrace final : private juce::MouseListener,
                         private juce::KeyListener,
                         private juce::FocusChangeListener
{
public:
    InputTrace();
    ~InputTrace() override;

    /** A trace when the environment asks for one (SOLVI_DEPOT_TRACE_INPUT=1), else none. */
    static std::unique_ptr<InputTrace> fromEnvironment();

private:
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void listenAtFocus();

    KeyListenerAttachment keysFrom { *this };
    JUCE_DECLARE_WEAK_REFERENCEABLE (InputTrace)
};
} // namespace Solvi
