// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/WindowKeys.h"

#include "ui/toolkit/Modal.h"

namespace Solvi
{
namespace
{
    // X11's XK_Menu, numbered as the framework numbers the keys it names (0xff00 keysyms
    // become their low byte with the extended-key bit).
    constexpr int menuKeyCode = (0xff67 & 0xff) | 0x10000000;
} // namespace

WindowKeys::WindowKeys (juce::Component& r)
    : root (r)
{
    root.addComponentListener (this);
    listenOnWindow();
}

WindowKeys::~WindowKeys()
{
    root.removeComponentListener (this);
}

bool WindowKeys::isContextMenuKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)
        || key.getKeyCode() == menuKeyCode;
}

bool WindowKeys::isMenuKeyDown()
{
    return juce::KeyPress::isKeyCurrentlyDown (menuKeyCode);
}

void WindowKeys::componentParentHierarchyChanged (juce::Component&)
{
    listenOnWindow();
}

void WindowKeys::listenOnWindow()
{
    window.attachTo (root.getTopLevelComponent());
}

bool WindowKeys::dialogIsOpen()
{
    return ! Modal::getOpenModals().isEmpty();
}

bool WindowKeys::openContextMenuOfFocus()
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (auto* source = dynamic_cast<ContextMenuSource*> (c))
        {
            source->showContextMenuFromKeyboard();
            return true;
        }
    }

    return false;
}

bool WindowKeys::enterRoot (bool forwards)
{
    // With the focus on the window itself (or nowhere), the framework's Tab has no sibling
    // to move to: it would go nowhere.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && root.isParentOf (focused))
        return false;

    const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&root);
    if (controls.empty())
        return false;

    (forwards ? controls.front() : controls.back())->grabKeyboardFocus();
    return true;
}

bool WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (dialogIsOpen())
        return false;

    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
        if (button == nullptr || ! button->isEnabled())
            return false;

        button->triggerClick();
        return true;
    }

    if (isContextMenuKey (key))
        return openContextMenuOfFocus();

    if (key.isKeyCode (juce::KeyPress::tabKey) && enterRoot (! key.getModifiers().isShiftDown()))
        return true;

    return onKey != nullptr && onKey (key);
}

bool WindowKeys::keyStateChanged (bool isKeyDown, juce::Component*)
{
    return isKeyDown && ! dialogIsOpen() && isMenuKeyDown() && openContextMenuOfFocus();
}
} // namespace Solvi
