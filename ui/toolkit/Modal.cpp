// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/Modal.h"

#include "ui/toolkit/ImageBlur.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/KeyListenerAttachment.h"

namespace Solvi
{
namespace
{
    // The panels now shown, oldest first, shared by all Modal objects and not owning them. show()
    // appends and hide() removes; ownsKeyboard() relies on the order to find the newest.
    juce::Array<Modal*>& openModals()
    {
        static juce::Array<Modal*> modals;
        return modals;
    }

    // Focus to hand back once the last modal has closed.
    juce::WeakReference<juce::Component>& previousFocus()
    {
        // A weak reference, so it reads as null if the component is deleted while the panel is
        // open.
        static juce::WeakReference<juce::Component> component;
        return component;
    }

    const juce::Colour showTint { juce::Colour (48, 48, 56).withAlpha (0.5f) };
    constexpr int frozenBlurRadius = 20;
    const juce::DropShadow panelShadow { juce::Colours::black, 30, { 0, 10 } };

    constexpr int buttonWidth = 166;
    constexpr int buttonGap = 11;
} // namespace

//==============================================================================
/** Sits on the focused control of the panel, so that Return, Escape and Tab mean the same to
    the panel whichever control has the focus: a focused button or box would otherwise take
    Return as its own click, and Tab would leave the panel for what lies behind it. The
    second one sits on the window, for keys that reach it while the focus is elsewhere. */
class Modal::KeyRouter : public juce::KeyListener
{
public:
    KeyRouter (Modal& owner, bool catchesStrayKeys) : modal (owner), strays (catchesStrayKeys) {}

    void attachTo (juce::Component* component) { attachment.attachTo (component); }

    bool keyPressed (const juce::KeyPress& key, juce::Component* focused) override
    {
        // The router on the focused control passes on what routeKey leaves alone, so ordinary
        // typing still reaches that control.
        if (! strays)
            return modal.routeKey (key, focused);

        // With the focus inside the panel the other router has already had its turn, and handling
        // the key here would do it twice.
        if (! modal.ownsKeyboard() || modal.hasFocusInside())
            return false;

        modal.takeStrayKey (key);
        // The key is used up even if the panel had no use for it. It may also have closed and
        // deleted the panel with this router, so no member is read after the call.
        return true;
    }

private:
    Modal& modal;
    const bool strays;
    KeyListenerAttachment attachment { *this };
};

//==============================================================================
Modal::ModalWrapper::ModalWrapper (Modal& owner)
    : modal (owner)
{
    // Catches clicks beside the panel, which would otherwise reach the components it covers.
    setInterceptsMouseClicks (true, true);
    // Holds the focus while the panel is disabled, so keys still end here.
    setWantsKeyboardFocus (true);
    getProperties().set ("enableFocusHighlighter", false);
    addChildComponent (modal);
}

// Ends every key that gets this far. If the focus was outside the panel, the key first goes to
// takeStrayKey, which brings the focus in and delivers it there.
bool Modal::ModalWrapper::keyPressed (const juce::KeyPress& key)
{
    if (! modal.hasFocusInside())
        modal.takeStrayKey (key);

    return true;
}

bool Modal::ModalWrapper::canModalEventBeSentToComponent (const juce::Component* target)
{
    auto* covered = modal.getParent();
    // Modal state would normally block the whole application. This narrows it to what lies inside
    // the covered parent and outside the wrapper, so other windows keep working.
    return covered == nullptr || ! covered->isParentOf (target) || isParentOf (target);
}

void Modal::ModalWrapper::paint (juce::Graphics& g)
{
    if (tint.isOpaque() || ! picture.isValid())
        g.fillAll (tint);
    else
        g.drawImage (picture, getLocalBounds().toFloat());

    if (modal.isVisible())
    {
        juce::Path outline;
        outline.addRoundedRectangle (modal.getBounds().toFloat(), modal.getCornerRadius());
        panelShadow.drawForPath (g, outline);
    }
}

//==============================================================================
Modal::Modal()
    : wrapper (std::make_unique<ModalWrapper> (*this)),
      keyRouter (std::make_unique<KeyRouter> (*this, false)),
      strayKeys (std::make_unique<KeyRouter> (*this, true))
{
    setVisible (false);
    getProperties().set ("enableFocusHighlighter", false);
    setWantsKeyboardFocus (true);
    // Keeps the keyboard traversal of getFocusOrder to the controls inside the panel.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

Modal::~Modal()
{
    // Takes the panel out of the shared list and off its listeners, which would otherwise hold a
    // pointer to a deleted object.
    if (isShown())
        hide();

    keyRouter->attachTo (nullptr);
    strayKeys->attachTo (nullptr);

    // The wrapper is owned by the panel and is also its parent component, so they are separated
    // before either is destroyed.
    wrapper->removeChildComponent (this);
}

const juce::Array<Modal*>& Modal::getOpenModals()
{
    return openModals();
}

juce::Font Modal::getBaseFont (float height, int weight) const
{
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return methods->getModalFont (height, weight);

    return juce::Font (height);
}

void Modal::show (juce::Component& newParent)
{
    // Just the first panel records the focus. For a later one the focused control may well belong
    // to the panel beneath it.
    if (openModals().isEmpty())
        previousFocus() = juce::Component::getCurrentlyFocusedComponent();

    // Both settings must be in place before freezeBackground, which works them into the picture.
    wrapper->setTint (showTint);
    wrapper->setBlurRadius (frozenBlurRadius);

    if (parent != &newParent)
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);

        parent = &newParent;
        parent->addComponentListener (this);
    }

    // show() may be called again while the panel is open, even with another parent: the listener
    // has moved above, and the panel keeps its place in the list.
    openModals().addIfNotAlreadyThere (this);

    freezeBackground();
    wrapper->setBounds (parent->getLocalBounds());
    centreInWrapper();
    parent->addAndMakeVisible (*wrapper);
    wrapper->toFront (false);
    // Has to come before focusFirstControl, which gives up while the panel is not showing.
    setVisible (true);

    if (! wrapper->isCurrentlyModal (false))
        wrapper->enterModalState (false);

    // A window not yet on the screen takes no focus; the listener brings it in once it does.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    focusFirstControl();
}

void Modal::hide()
{
    // Goes first, so that the focus changes caused by closing do not call globalFocusChanged and
    // pull the focus back in.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    keyRouter->attachTo (nullptr);
    strayKeys->attachTo (nullptr);
    setVisible (false);

    if (wrapper->isCurrentlyModal (false))
        wrapper->exitModalState (0);

    if (auto* focus = previousFocus().get(); focus != nullptr && focus->isShowing())
        focus->grabKeyboardFocus();

    previousFocus() = nullptr;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        // Takes the wrapper off the parent without deleting it; the panel still owns it and can be
        // shown again.
        parent->removeChildComponent (wrapper.get());
        parent = nullptr;
    }

    // Releases the picture, which is as large as the parent, while the panel is closed.
    wrapper->setFrozenPicture ({});
    openModals().removeFirstMatchingValue (this);
}

//==============================================================================
juce::Array<juce::Component*> Modal::getFocusOrder()
{
    juce::Array<juce::Component*> order;

    for (auto* component : juce::KeyboardFocusTraverser().getAllComponents (this))
        order.add (component);

    return order;
}

// Prefers the first text box or combo box in Tab order, then the button that layoutButtonRow
// marked as the default. On null, focusFirstControl gives the focus to the panel itself.
juce::Component* Modal::getFirstFocus()
{
    const auto order = getFocusOrder();

    for (auto* component : order)
        if (dynamic_cast<juce::TextEditor*> (component) != nullptr || dynamic_cast<juce::ComboBox*> (component) != nullptr)
            return component;

    for (auto* component : order)
        if ((bool) component->getProperties()["defaultButton"])
            return component;

    return nullptr;
}

void Modal::focusFirstControl()
{
    if (! isShowing())
        return;

    // Done at each call, because the top-level component can be a different one once the panel's
    // parent has been put in a window.
    strayKeys->attachTo (getTopLevelComponent());

    if (! isEnabled())
    {
        // Nothing in a disabled panel can take the focus, so the wrapper holds it and swallows the
        // keys.
        wrapper->grabKeyboardFocus();
        return;
    }

    auto* first = getFirstFocus();
    (first != nullptr ? first : this)->grabKeyboardFocus();

    // Asking for the focus can fail, so the router follows the component that really has it, which
    // may also be a child of the one asked.
    if (hasFocusInside())
        keyRouter->attachTo (getCurrentlyFocusedComponent());
}

void Modal::moveFocus (bool forwards)
{
    const auto order = getFocusOrder();
    if (order.isEmpty())
        return;

    const auto index = order.indexOf (getCurrentlyFocusedComponent());
    const auto count = order.size();
    // Wraps round at both ends. With 4 controls, going back from the first gives (0 + 3) % 4 = 3,
    // and going on from the last gives 4 % 4 = 0. If the focus is on none of them, Tab starts at
    // the first and Shift+Tab at the last.
    const auto next = index < 0 ? (forwards ? 0 : count - 1) : (index + (forwards ? 1 : count - 1)) % count;

    order[next]->grabKeyboardFocus();

    if (order[next]->hasKeyboardFocus (false))
        keyRouter->attachTo (order[next]);
}

bool Modal::hasFocusInside()
{
    auto* focused = getCurrentlyFocusedComponent();
    return focused == this || isParentOf (focused);
}

// Returns true when the panel has used the key. False leaves it to the focused control, as with
// letters typed in a text box.
bool Modal::routeKey (const juce::KeyPress& key, juce::Component* focused)
{
    // Return belongs to the default button, so Space is how the focused one is pressed.
    if (key.isKeyCode (juce::KeyPress::spaceKey))
    {
        auto* button = dynamic_cast<juce::Button*> (focused);
        // In a text box Space is a character like any other and goes on to the control.
        if (button == nullptr)
            return false;

        button->triggerClick();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        moveFocus (! key.getModifiers().isShiftDown());
        // Used up even if the focus could not move, so Tab never leaves the panel.
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // The answer may delete the panel: nothing of it is touched after.
        keyPressed (key);
        return true;
    }

    return false;
}

void Modal::takeStrayKey (const juce::KeyPress& key)
{
    if (! ownsKeyboard())
        return;

    // Moves the focus inside first, so that the key can then be replayed to the control that
    // received it. For a disabled panel the focus stays on the wrapper and the key is dropped.
    focusFirstControl();

    if (! hasFocusInside())
        return;

    auto* focused = getCurrentlyFocusedComponent();
    // If routeKey used the key the panel may be gone, and nothing is touched after it. focused is
    // not null here, since hasFocusInside has just confirmed it.
    if (! routeKey (key, focused))
        focused->keyPressed (key);
}

bool Modal::ownsKeyboard()
{
    if (! isShown() || ! isShowing())
        return false;

    // Only the newest panel of a window: one opened over this one owns the keys now.
    const auto& open = openModals();
    // Walks from the newest to the oldest and skips panels of other windows, so each window has
    // its own keyboard owner.
    for (int i = open.size(); --i >= 0;)
        if (open[i]->isShowing() && open[i]->getTopLevelComponent() == getTopLevelComponent())
            return open[i] == this;

    return false;
}

void Modal::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || ! ownsKeyboard() || focused->getTopLevelComponent() != getTopLevelComponent())
        return;

    if (focused == this || isParentOf (focused))
    {
        // The focus also moves without Tab, by a click for example; the router has to follow, or
        // the new control would take Return for itself.
        keyRouter->attachTo (focused);
        return;
    }

    // For a disabled panel the wrapper is the right holder, so there is nothing to correct.
    if (focused == wrapper.get() && ! isEnabled())
        return;

    // The window got the focus back (from a closed menu, a window manager, a first showing)
    // and handed it to what it had before the panel opened, or to its first control.
    focusFirstControl();
}

void Modal::freezeBackground()
{
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;

    // Other modals over the same parent would otherwise be frozen into the picture twice.
    juce::Array<Modal*> hidden;
    for (auto* other : openModals())
        if (other != this && other->parent == parent && other->wrapper->isVisible())
        {
            other->wrapper->setVisible (false);
            hidden.add (other);
        }

    const auto wrapperWasVisible = wrapper->isVisible();
    wrapper->setVisible (false);

    // At the display's own resolution: one made at a logical pixel per pixel would be
    // drawn enlarged, and a sharp window behind a blurred one looks out of focus instead.
    const auto scale = InterfaceScale::of (*parent);
    auto picture = parent->createComponentSnapshot (parent->getLocalBounds(), true, scale)
                       .convertedToFormat (juce::Image::ARGB);

    wrapper->setVisible (wrapperWasVisible);
    for (auto* other : hidden)
        other->wrapper->setVisible (true);

    blurImage (picture, juce::roundToInt ((float) wrapper->getBlurRadius() * scale));

    if (! wrapper->getTint().isTransparent())
    {
        juce::Graphics g (picture);
        g.fillAll (wrapper->getTint());
    }

    wrapper->setFrozenPicture (picture);
}

void Modal::centreInWrapper()
{
    setCentrePosition (wrapper->getLocalBounds().getCentre());
}

void Modal::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The wrapper is a child of the parent and moves along with it, so a move alone needs no new
    // picture.
    if (&component != parent || ! wasResized)
        return;

    wrapper->setBounds (parent->getLocalBounds());
    freezeBackground();
    // Runs before the centring because the panel may change its own size in answer.
    parentSizeChanged();
    centreInWrapper();
}

void Modal::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawModalBackground (g, *this);
    else
        g.fillAll (baseColour);
}

void Modal::layoutButtonRow()
{
    if (buttons.isEmpty())
        return;

    // All buttons take the height of the first, so it must be set before this is called.
    const auto height = buttons.getFirst()->getHeight();
    const auto count = buttons.size();
    // Three buttons take 3 * 166 + 2 * 11 = 520. The inset is equal on both sides, so in a panel
    // 600 wide the row starts at 40 whatever the inset is.
    const auto rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    const auto area = getLocalBounds().reduced (buttonRowInset, 0);
    auto x = area.getX() + (area.getWidth() - rowWidth) / 2;
    const auto y = getHeight() - buttonRowInset - height;

    for (int i = 0; i < count; ++i)
    {
        auto* button = buttons.getUnchecked (i);
        button->setBounds (x, y, buttonWidth, height);
        // The rightmost button becomes the default one, and the mark is cleared on the others.
        // getFirstFocus reads it, so the row has to be laid out before the panel looks for its
        // first focus.
        button->getProperties().set ("defaultButton", i == count - 1);
        x += buttonWidth + buttonGap;
    }
}

std::unique_ptr<juce::AccessibilityHandler> Modal::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}
} // namespace Solvi
