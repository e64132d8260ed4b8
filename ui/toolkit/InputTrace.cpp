// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/InputTrace.h"

#include "diagnostics/Logging.h"

#include <cstdlib>
#include <cstring>

namespace Solvi
{
InputTrace::InputTrace()
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    listenAtFocus();
}

InputTrace::~InputTrace()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

std::unique_ptr<InputTrace> InputTrace::fromEnvironment()
{
    const auto* value = std::getenv ("SOLVI_DEPOT_TRACE_INPUT");
    return value != nullptr && std::strcmp (value, "1") == 0 ? std::make_unique<InputTrace>() : nullptr;
}

void InputTrace::mouseDown (const juce::MouseEvent& event)
{
    const auto at = event.getScreenPosition();
    log ("Input: mouse down at " + juce::String (at.x) + ", " + juce::String (at.y));
}

bool InputTrace::keyPressed (const juce::KeyPress& key, juce::Component* target)
{
    // What is typed into a password field stays out of the log; that a key came does not.
    const auto* editor = dynamic_cast<juce::TextEditor*> (target);
    const auto secret = editor != nullptr && editor->getPasswordCharacter() != 0;
    log ("Input: key " + (secret ? juce::String ("in a password field") : key.getTextDescription()));
    return false;
}

void InputTrace::globalFocusChanged (juce::Component*)
{
    // The listener added last hears a key first, and the others on the control (a dialog's
    // key router, the window's keys) move there in this same focus change and may use the
    // key up; so the trace moves once they have.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<InputTrace> (this)]
    {
        if (auto* self = weak.get())
            self->listenAtFocus();
    });
}

void InputTrace::listenAtFocus()
{
    // With nothing focused, keys go to the active window itself.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    keysFrom.attachTo (nullptr);
    keysFrom.attachTo (focused != nullptr ? focused : juce::TopLevelWindow::getActiveTopLevelWindow());
}
} // namespace Solvi
