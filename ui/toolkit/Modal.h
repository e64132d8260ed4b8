// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/FocusHighlighter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A panel shown in the window over a parent component, which stays visible behind it as a
    frozen, blurred and tinted picture, so the application looks paused while it is open.

    While it is the window's newest panel it owns the keyboard: focus that lands behind it is
    brought back, Tab and Shift+Tab go round its own controls, Return and Escape reach its
    keyPressed whichever of its controls has the focus, and no key gets past it. */
class Modal : public juce::Component,
              public juce::ComponentListener,
              private juce::FocusChangeListener
{
public:
    /** Drawing of the panel and its buttons, supplied by the look and feel. */
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        virtual void drawModalBackground (juce::Graphics&, Modal&) = 0;
        virtual juce::Font getModalFont (float height, int weight) = 0;
        virtual void drawModalButton (juce::Graphics&, juce::Button&, Modal&,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) = 0;
    };

    class ModalWrapper;

    Modal();
    ~Modal() override;

    //==============================================================================
    /** Freezes the parent's picture and shows the panel centred over it with keyboard focus. */
    virtual void show (juce::Component& parent);

    /** Hides the panel, hands the keyboard focus back and lets go of the parent. */
    virtual void hide();

    /** Gives the keyboard focus to the control the panel opens with (getFirstFocus), or to
        the panel when it has none. */
    void focusFirstControl();

    /** The control the focus starts on: the first text field or list in reading order, else
        the default button, else none. */
    virtual juce::Component* getFirstFocus();

    //==============================================================================
    bool isShown() const noexcept                       { return parent != nullptr; }
    juce::Component* getParent() const noexcept         { return parent; }
    ModalWrapper& getWrapper() noexcept                 { return *wrapper; }

    float getCornerRadius() const noexcept              { return cornerRadius; }
    juce::Colour getBaseColour() const noexcept         { return baseColour; }
    juce::Colour getHeaderColour() const noexcept       { return baseColour.darker (0.3f); }

    /** The panel's text font: the look and feel's font service when it has one. */
    juce::Font getBaseFont (float height, int weight = 500) const;

    /** Every modal shown at the moment, in the order they were opened. */
    static const juce::Array<Modal*>& getOpenModals();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    /** How far the bottom row of buttons stays from the panel's left, right and bottom edges. */
    static constexpr int buttonRowInset = 36;

    /** Places `buttons` side by side in the bottom row and marks the last one as the default. */
    void layoutButtonRow();

    /** Called when the parent changed size while the panel is shown, after the new picture. */
    virtual void parentSizeChanged() {}

    juce::Array<juce::Button*> buttons;

private:
    class KeyRouter;

    void freezeBackground();
    void centreInWrapper();
    bool ownsKeyboard();
    bool hasFocusInside();
    /** Return, Escape, Tab and Space as the panel means them; false for any other key. */
    bool routeKey (const juce::KeyPress&, juce::Component* focused);
    /** A key that reached the window while the focus was outside the panel: the focus moves
        in and the key goes where it now is. */
    void takeStrayKey (const juce::KeyPress&);
    /** The panel's controls that take the keyboard focus, in the order Tab visits them. */
    juce::Array<juce::Component*> getFocusOrder();
    void moveFocus (bool forwards);
    void globalFocusChanged (juce::Component* focusedComponent) override;

    std::unique_ptr<ModalWrapper> wrapper;
    std::unique_ptr<KeyRouter> keyRouter, strayKeys;
    FocusHighlighter focusHighlighter { *this };
    juce::Component* parent = nullptr;
    float cornerRadius = 6.0f;
    juce::Colour baseColour { 48, 48, 56 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Modal)
};

//==============================================================================
/** Covers the parent: the frozen picture, the panel's shadow, and the panel as its child. */
class Modal::ModalWrapper : public juce::Component
{
public:
    explicit ModalWrapper (Modal& owner);

    juce::Colour getTint() const noexcept          { return tint; }
    int getBlurRadius() const noexcept             { return blurRadius; }
    const juce::Image& getFrozenPicture() const    { return picture; }

    void setTint (juce::Colour newTint)            { tint = newTint; }
    void setBlurRadius (int radius)                { blurRadius = radius; }
    void setFrozenPicture (juce::Image image)      { picture = std::move (image); repaint(); }

    void paint (juce::Graphics&) override;

    /** Whatever key the panel left unused ends here, so nothing behind it reacts; a key
        meant for something behind it goes to the panel instead. */
    bool keyPressed (const juce::KeyPress&) override;

    /** While shown, the wrapper is modal in the framework's sense, so that a key for a
        component it covers comes here even before the focus has moved into the panel.
        Only what it covers is blocked: the window's title bar and other windows are not. */
    bool canModalEventBeSentToComponent (const juce::Component*) override;
    void inputAttemptWhenModal() override {}

private:
    Modal& modal;
    juce::Image picture;
    juce::Colour tint { juce::Colours::black.withAlpha (0.5f) };
    int blurRadius = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalWrapper)
};
} // namespace Solvi
