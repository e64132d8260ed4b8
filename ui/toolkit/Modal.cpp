// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/Modal.h"

#include "ui/toolkit/ImageBlur.h"

namespace Solvi
{
namespace
{
    juce::Array<Modal*>& openModals()
    {
        static juce::Array<Modal*> modals;
        return modals;
    }

    // Focus to hand back once the last modal has closed.
    juce::WeakReference<juce::Component>& previousFocus()
    {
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
Modal::ModalWrapper::ModalWrapper (Modal& owner)
    : modal (owner)
{
    setInterceptsMouseClicks (true, true);
    addChildComponent (modal);
}

void Modal::ModalWrapper::paint (juce::Graphics& g)
{
    if (tint.isOpaque() || ! picture.isValid())
        g.fillAll (tint);
    else
        g.drawImageAt (picture, 0, 0);

    if (modal.isVisible())
    {
        juce::Path outline;
        outline.addRoundedRectangle (modal.getBounds().toFloat(), modal.getCornerRadius());
        panelShadow.drawForPath (g, outline);
    }
}

//==============================================================================
Modal::Modal()
    : wrapper (std::make_unique<ModalWrapper> (*this))
{
    setVisible (false);
    getProperties().set ("enableFocusHighlighter", false);
    setWantsKeyboardFocus (true);
}

Modal::~Modal()
{
    if (isShown())
        hide();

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
    if (openModals().isEmpty())
        previousFocus() = juce::Component::getCurrentlyFocusedComponent();

    wrapper->setTint (showTint);
    wrapper->setBlurRadius (frozenBlurRadius);

    if (parent != &newParent)
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);

        parent = &newParent;
        parent->addComponentListener (this);
    }

    openModals().addIfNotAlreadyThere (this);

    freezeBackground();
    wrapper->setBounds (parent->getLocalBounds());
    centreInWrapper();
    parent->addAndMakeVisible (*wrapper);
    wrapper->toFront (false);
    setVisible (true);

    if (isShowing())
        grabKeyboardFocus();
}

void Modal::hide()
{
    setVisible (false);

    if (auto* focus = previousFocus().get(); focus != nullptr && focus->isShowing())
        focus->grabKeyboardFocus();

    previousFocus() = nullptr;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);
        parent->removeChildComponent (wrapper.get());
        parent = nullptr;
    }

    wrapper->setFrozenPicture ({});
    openModals().removeFirstMatchingValue (this);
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

    auto picture = parent->createComponentSnapshot (parent->getLocalBounds(), true, 1.0f)
                       .convertedToFormat (juce::Image::ARGB);

    wrapper->setVisible (wrapperWasVisible);
    for (auto* other : hidden)
        other->wrapper->setVisible (true);

    blurImage (picture, wrapper->getBlurRadius());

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
    if (&component != parent || ! wasResized)
        return;

    wrapper->setBounds (parent->getLocalBounds());
    freezeBackground();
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

    const auto height = buttons.getFirst()->getHeight();
    const auto count = buttons.size();
    const auto rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    const auto area = getLocalBounds().reduced (buttonRowInset, 0);
    auto x = area.getX() + (area.getWidth() - rowWidth) / 2;
    const auto y = getHeight() - buttonRowInset - height;

    for (int i = 0; i < count; ++i)
    {
        auto* button = buttons.getUnchecked (i);
        button->setBounds (x, y, buttonWidth, height);
        button->getProperties().set ("defaultButton", i == count - 1);
        x += buttonWidth + buttonGap;
    }
}

std::unique_ptr<juce::AccessibilityHandler> Modal::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}
} // namespace Solvi
