// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/KeyListenerAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Solvi
{
/** A control with a context menu that the keyboard can open as a right click does. */
class ContextMenuSource
{
public:
    virtual ~ContextMenuSource() = default;

    /** Opens the menu beside the control. */
    virtual void showContextMenuFromKeyboard() = 0;
};

/** The keys a desktop gives every control of a window, whatever has the focus: Space presses
    the focused button, the Menu key or Shift+F10 opens the context menu of the focused
    control or of the nearest one around it that has one, and Tab from the window itself
    enters its first control (Shift+Tab its last). Keys that nothing else took go to
    `onKey`, the window's own shortcuts. While a dialog is open it takes every key itself, so
    none of these apply.

    It listens on the top-level window of `root`, wherever that is moved. */
class WindowKeys final : private juce::KeyListener,
                         private juce::ComponentListener
{
public:
    explicit WindowKeys (juce::Component& root);
    ~WindowKeys() override;

    /** The window's shortcuts: true when the key was used. */
    std::function<bool (const juce::KeyPress&)> onKey;

private:
    /** What the Menu key and Shift+F10 open. */
    static bool isContextMenuKey (const juce::KeyPress&);

    /** Whether the Menu key is held now: X delivers it only as a change of the keys' state. */
    static bool isMenuKeyDown();

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    void listenOnWindow();
    static bool dialogIsOpen();
    static bool openContextMenuOfFocus();
    bool enterRoot (bool forwards);

    juce::Component& root;
    KeyListenerAttachment window { *this };

    JUCE_DECLARE_NON_COPYABLE (WindowKeys)
};
} // namespace Solvi
