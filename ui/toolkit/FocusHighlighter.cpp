// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/FocusHighlighter.h"

namespace Solvi
{
namespace
{
    int property (juce::Component& component, const char* name, int fallback)
    {
        return (int) component.getProperties().getWithDefault (name, fallback);
    }

    // Looks at the runtime class name instead of casting, so the dial's type needn't be known
    // here. Renaming that class would silently turn its round rings into rectangles.
    bool isDial (juce::Component& component)
    {
        return juce::String (typeid (component).name()).contains ("GUI_Dial");
    }
} // namespace

FocusHighlighter::FocusHighlighter (juce::Component& r)
    : root (r)
{
    // The rings lie on top of the focused component, so mouse clicks have to pass through to what
    // is underneath.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusHighlighter::~FocusHighlighter()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (followsKeyboard)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);

    stopWatching();
}

void FocusHighlighter::followKeyboardUse()
{
    if (followsKeyboard)
        return;

    followsKeyboard = true;
    setAlpha (0.0f);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    listenForKeysAt (juce::Component::getCurrentlyFocusedComponent());
}

bool FocusHighlighter::keyPressed (const juce::KeyPress&, juce::Component*)
{
    setAlpha (1.0f);
    return false;
}

void FocusHighlighter::mouseDown (const juce::MouseEvent&)
{
    setAlpha (0.0f);
}

void FocusHighlighter::listenForKeysAt (juce::Component* component)
{
    auto* window = followsKeyboard ? root.getTopLevelComponent() : nullptr;

    // One listener per component: the window may be the focused component too.
    keysFrom.attachTo (followsKeyboard && component != window ? component : nullptr);
    keysFromWindow.attachTo (window);
}

bool FocusHighlighter::isInsideAnotherHighlightersPart (juce::Component& component) const
{
    for (auto* c = component.getParentComponent(); c != nullptr && c != &root; c = c->getParentComponent())
        if (! (bool) c->getProperties().getWithDefault ("enableFocusHighlighter", true))
            return true;

    return false;
}

// A component can opt out by setting its "enableFocusHighlighter" property to false. Text editors
// and components with a focus outline of their own get no rings.
bool FocusHighlighter::wantsHighlight (juce::Component& component)
{
    return component.isShowing() && component.isEnabled()
        && ! component.hasFocusOutline()
        && component.getName() != "Options"
        && (bool) component.getProperties().getWithDefault ("enableFocusHighlighter", true)
        && dynamic_cast<juce::TextEditor*> (&component) == nullptr;
}

void FocusHighlighter::globalFocusChanged (juce::Component* component)
{
    if (! isEnabled())
        return;

    stopWatching();
    focused = nullptr;
    listenForKeysAt (component);

    if (component == nullptr || ! root.isParentOf (component)
        || component->getTopLevelComponent() != root.getTopLevelComponent())
    {
        setVisible (false);
        return;
    }

    focused = component;

    for (auto* c = component; c != nullptr && c != root.getParentComponent(); c = c->getParentComponent())
    {
        c->addComponentListener (this);
        watched.add (c);
    }

    place();
}

void FocusHighlighter::stopWatching()
{
    // The weak references turn null for components that are already gone, and those are skipped.
    for (auto& c : watched)
        if (auto* component = c.get())
            component->removeComponentListener (this);

    watched.clear();
}

void FocusHighlighter::place()
{
    auto* component = focused.get();

    if (component == nullptr || ! wantsHighlight (*component) || isInsideAnotherHighlightersPart (*component))
    {
        setVisible (false);
        return;
    }

    // Inside a viewport the rings scroll and clip with the content.
    juce::Component* container = &root;
    for (auto* c = component->getParentComponent(); c != nullptr && c != &root; c = c->getParentComponent())
        if (dynamic_cast<juce::Viewport*> (c) != nullptr)
        {
            container = c;
            break;
        }

    if (getParentComponent() != container)
        container->addChildComponent (this);

    const auto grow = property (*component, "focus", 3) + 8;
    const auto area = container->getLocalArea (component->getParentComponent(), component->getBounds());
    setBounds (area.withTrimmedLeft (-(grow + property (*component, "focusLeft", 0)))
                   .withTrimmedRight (-(grow + property (*component, "focusRight", 0)))
                   .withTrimmedTop (-(grow + property (*component, "focusTop", 0)))
                   .withTrimmedBottom (-(grow + property (*component, "focusBottom", 0))));
    setVisible (true);
    toFront (false);
}

void FocusHighlighter::componentMovedOrResized (juce::Component&, bool, bool) { place(); }
void FocusHighlighter::componentVisibilityChanged (juce::Component&)         { place(); }

void FocusHighlighter::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    watched.removeFirstMatchingValue (&component);

    // A dying ancestor merely leaves the watch list; the rings are hidden here only when the
    // focused component itself goes.
    if (focused == &component)
    {
        focused = nullptr;
        setVisible (false);
    }
}

// Enabling again shows nothing by itself: the rings return with the next focus change.
void FocusHighlighter::enablementChanged()
{
    if (! isEnabled())
    {
        stopWatching();
        focused = nullptr;
        setVisible (false);
    }
}

void FocusHighlighter::paint (juce::Graphics& g)
{
    struct Ring
    {
        float inset;
        int colourId;
        float radius, line;
    };

    static constexpr Ring dialRings[] { { 6.0f, outerRingColourId, 0.0f, 4.0f },
                                        { 11.0f, middleRingColourId, 0.0f, 2.0f },
                                        { 9.0f, innerRingColourId, 0.0f, 2.0f } };
    static constexpr Ring boxRings[] { { 4.0f, outerRingColourId, 8.5f, 4.0f },
                                       { 10.0f, middleRingColourId, 3.0f, 2.0f },
                                       { 8.0f, innerRingColourId, 5.0f, 2.0f } };

    auto* component = focused.get();
    const auto dial = component != nullptr && isDial (*component);
    const auto bounds = getLocalBounds().toFloat();

    for (const auto& ring : dial ? dialRings : boxRings)
    {
        const auto colour = findColour (ring.colourId);
        // Giving a ring a fully transparent colour switches it off.
        if (colour.isTransparent())
            continue;

        g.setColour (colour);
        const auto area = bounds.reduced (ring.inset);

        if (dial)
            g.drawEllipse (area, ring.line);
        else
            g.drawRoundedRectangle (area, ring.radius, ring.line);
    }
}
} // namespace Solvi
