// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/ModalDialog.h"

#include "diagnostics/Logging.h"

#include "ui/toolkit/Palette.h"

namespace Solvi
{
// Turns stored content into a laid-out message panel and reports which button answered it.
// setContent() and addComponent() only record what to show; layout() then builds the buttons,
// measures the text and sizes the panel, and resized() places the button row and the extras.
// Changed content therefore needs another layout() to appear in a dialog that is already shown.
// Clicks arrive through a posted message and Return or Escape directly, but both end in
// pressButton(), which calls resultCallback. That callback may delete the dialog, so nothing on
// the way back touches it.
void ModalDialog::DialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* modal = findParentComponentOfClass<Modal>();
    auto* methods = dynamic_cast<Modal::LookAndFeelMethods*> (&getLookAndFeel());

    if (modal != nullptr && methods != nullptr)
        methods->drawModalButton (g, *this, *modal, highlighted, down);
    else
        juce::TextButton::paintButton (g, highlighted, down);
}

//==============================================================================
ModalDialog::ModalDialog()
{
    // The width of 140 is provisional, as layoutButtonRow() sets the final one. The height counts:
    // the row takes its height from the first button.
    for (auto& button : dialogButtons)
        button.setSize (ModalDialog::buttonHeight * 4, buttonHeight);
}

ModalDialog::ModalDialog (const juce::String& newTitle, const juce::String& newText, const juce::StringArray& newLabels)
    : ModalDialog()
{
    setContent (newTitle, newText, newLabels, {});
}

ModalDialog::~ModalDialog()
{
    // Hiding has to happen here, because once ~Modal runs a call to hide() no longer reaches the
    // override that drops the look and feel.
    if (isShown())
        hide();

    clearComponents();
}

void ModalDialog::setContent (const juce::String& newTitle, const juce::String& newText,
                              const juce::StringArray& newLabels, std::function<void (int)> callback)
{
    title = newTitle.trim();
    text = newText.trim();
    labels.clear();

    for (const auto& label : newLabels)
        labels.add (label.trim());

    // The old callback is replaced even by an empty one, in which case presses are logged but
    // reported to nobody.
    resultCallback = std::move (callback);
    setName (title);
    setTitle (title + " " + text);
}

//==============================================================================
void ModalDialog::addComponent (juce::Component* component, bool keep)
{
    if (component == nullptr)
        return;

    // The order of adding is the order from top to bottom. A component added with keep true must
    // be removed here before its owner deletes it, since the list holds a plain pointer.
    extras.push_back ({ component, keep });
    addAndMakeVisible (component);
}

juce::ComboBox* ModalDialog::addComboBox (const juce::String& name, const juce::StringArray& items, int width, int height)
{
    auto* box = new juce::ComboBox (name);
    // Item ids start at 1 because the combo box reserves 0 for "nothing selected".
    box->addItemList (items, 1);
    box->setSelectedItemIndex (0, juce::dontSendNotification);
    box->setSize (width, height);
    addComponent (box, false);
    return box;
}

juce::ComboBox* ModalDialog::findComboBox (const juce::String& name) const
{
    for (const auto& extra : extras)
        if (auto* box = dynamic_cast<juce::ComboBox*> (extra.component); box != nullptr && box->getName() == name)
            return box;

    return nullptr;
}

void ModalDialog::addSpacer (int height)
{
    auto* spacer = new juce::Component();
    // The width counts too: layout() fits the panel to its widest content, so with the default
    // margins a spacer makes it at least 268 + 2 * 80 = 428 wide.
    spacer->setSize (268, height);
    addComponent (spacer, false);
}

void ModalDialog::deleteExtra (const Extra& extra)
{
    removeChildComponent (extra.component);

    if (! extra.keep)
        delete extra.component;
}

void ModalDialog::removeComponent (juce::Component* component)
{
    for (auto it = extras.begin(); it != extras.end(); ++it)
    {
        if (it->component == component)
        {
            // Copied first, because erasing invalidates the iterator and the entry is still needed
            // to decide on deletion.
            const auto extra = *it;
            extras.erase (it);
            deleteExtra (extra);
            return;
        }
    }
}

void ModalDialog::clearComponents()
{
    auto old = std::move (extras);
    extras.clear();

    for (const auto& extra : old)
        deleteExtra (extra);
}

//==============================================================================
void ModalDialog::show (juce::Component& newParent)
{
    // The parent must be set before layout(), which limits the text to the parent's size.
    Modal::show (newParent);
    layout();
    // The buttons exist only now.
    focusFirstControl();
}

void ModalDialog::show (juce::Component& newParent, std::function<void (int)> callback)
{
    resultCallback = [this, callback = std::move (callback)] (int index)
    {
        // Hidden first, so that the callback finds the focus handed back and can open another
        // dialog.
        hide();

        // The callback may own this dialog: move it out before it can be dropped.
        auto keep = std::move (resultCallback);
        // Cleared before the call, so a callback that shows this dialog again can install a new
        // function without losing it afterwards.
        resultCallback = nullptr;

        if (callback != nullptr)
            callback (index);
    };

    show (newParent);
}

void ModalDialog::hide()
{
    Modal::hide();
    // A look and feel set on this dialog lasts for one showing; set it again before the next.
    setLookAndFeel (nullptr);
}

void ModalDialog::pressButton (int index)
{
    // Before the first layout() there are no buttons, so every index is ignored.
    if (! juce::isPositiveAndBelow (index, buttons.size()))
        return;

    // The question is in the log that support reads; so is its answer.
    Solvi::log ("Answered \"" + title + "\": " + buttons[index]->getButtonText().trim(), Solvi::logInfo);

    if (resultCallback != nullptr)
    {
        // A callback may replace itself (a new setContent) while it runs.
        auto callback = resultCallback;
        callback (index);
    }
}

//==============================================================================
juce::AttributedString ModalDialog::emphasise (const juce::String& source, const juce::Font& font,
                                               juce::Colour normal, juce::Colour emphasis)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centredTop);
    string.setWordWrap (juce::AttributedString::byWord);

    juce::String piece;
    bool inQuotes = false, emphasised = false;

    // For example, Delete *all* files gives "Delete " in normal colour, "all" in emphasis and "
    // files" in normal. The asterisks are dropped, while quotes stay in the text and keep an
    // asterisk between them literal. An unpaired asterisk emphasises everything up to the end.
    for (auto p = source.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '"')
            inQuotes = ! inQuotes;

        if (c == '*' && ! inQuotes)
        {
            string.append (piece, font, emphasised ? emphasis : normal);
            piece.clear();
            emphasised = ! emphasised;
            continue;
        }

        piece += juce::String::charToString (c);
    }

    string.append (piece, font, emphasised ? emphasis : normal);
    return string;
}

void ModalDialog::layout()
{
    if (onLayout != nullptr)
        onLayout();

    // Taking the controls out and back loses their focus; a re-layout must not move it.
    const juce::WeakReference<juce::Component> focused = isParentOf (getCurrentlyFocusedComponent())
                                                             ? getCurrentlyFocusedComponent() : nullptr;

    for (auto& button : dialogButtons)
        removeChildComponent (&button);

    for (const auto& extra : extras)
        removeChildComponent (extra.component);

    for (const auto& extra : extras)
        addAndMakeVisible (extra.component);

    buttons.clear();

    // Labels past the fourth get no button.
    for (int i = 0; i < juce::jmin (labels.size(), maximumButtons); ++i)
    {
        auto& button = dialogButtons[(size_t) i];
        button.setButtonText (labels[i]);
        button.setEnabled (true);
        button.setSize (button.getWidth(), buttonHeight);
        // The answer comes once the click is over: a dialog that goes away in the middle of
        // its own mouse-up leaves the component beneath it believing the button is still
        // held, and that component would take the next click anywhere as its own.
        button.onClick = [this, i]
        {
            juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<ModalDialog> (this), i]
            {
                if (weak != nullptr)
                    weak->pressButton (i);
            });
        };
        addAndMakeVisible (button);
        buttons.add (&button);
    }

    // A button that had the focus may be gone if there are fewer labels now; then nothing is
    // restored here.
    if (auto* component = focused.get(); component != nullptr && isParentOf (component) && component->isShowing())
        component->grabKeyboardFocus();

    const auto parentWidth = getParent() != nullptr ? getParent()->getWidth() : 1000;
    const auto parentHeight = getParent() != nullptr ? getParent()->getHeight() : 800;
    textLayout = {};

    if (text.isNotEmpty())
    {
        const auto textColour = findColour (juce::Label::textColourId);
        const auto string = emphasise (text, getBaseFont (textHeight), textColour, Palette::emphasis);
        const auto maxWidth = (float) juce::jmax (1, parentWidth - 4 * marginX);
        const auto maxHeight = (float) (parentHeight - 4 * marginY - 75 - (buttons.isEmpty() ? 40 : 0));
        textLayout.createLayoutWithBalancedLineLengths (string, maxWidth, juce::jmax (1.0f, maxHeight));
    }

    auto contentWidth = (int) std::ceil (textLayout.getWidth());
    auto extrasHeight = 0;

    for (const auto& extra : extras)
    {
        contentWidth = juce::jmax (contentWidth, extra.component->getWidth());
        extrasHeight += extra.component->getHeight();
    }

    const auto textBlockHeight = (int) std::ceil (textLayout.getHeight());
    // With marginY 40, a text block of 60 and extras of 40, this gives 40 + 60 + 80 + 95 = 275.
    // The extras would end at 220, but the button row needs 24 + 71 below them, so the minimum
    // below raises the height to 315. At the default margin of 80 both sums are 355.
    auto height = extrasHeight + textBlockHeight + 2 * marginY + 95 + (buttons.isEmpty() ? 60 : 0);

    // Narrow margins would push the extras into the button row: keep the gap that the usual
    // margins leave between them.
    if (! extras.empty() && ! buttons.isEmpty())
        height = juce::jmax (height, extrasTop (textBlockHeight) + extrasHeight + extrasToButtons + buttonRowHeight());

    setSize (2 * marginX + contentWidth, height);

    if (getParentComponent() != nullptr)
        setCentrePosition (getParentComponent()->getLocalBounds().getCentre());
}

int ModalDialog::extrasTop (int textBlockHeight) const
{
    return marginY + textTop + textBlockHeight + textToExtras;
}

juce::Rectangle<float> ModalDialog::getTextArea() const
{
    return juce::Rectangle<float> ((float) getWidth(), textLayout.getHeight())
        .withSizeKeepingCentre (textLayout.getWidth(), textLayout.getHeight())
        .withY ((float) (marginY + textTop));
}

void ModalDialog::resized()
{
    layoutButtonRow();

    // Rounded up as in layout(), so the extras start where the height calculation assumed.
    auto y = extrasTop ((int) std::ceil (textLayout.getHeight()));
    const auto bottom = buttons.isEmpty() ? getHeight() : buttons.getFirst()->getY();

    for (const auto& extra : extras)
    {
        auto* c = extra.component;
        // An extra that would run into the button row is cut short, down to nothing if no room is
        // left.
        const auto height = juce::jmax (0, juce::jmin (c->getHeight(), bottom - y));
        c->setBounds ((getWidth() - c->getWidth()) / 2, y, c->getWidth(), height);
        y += height;
    }
}

void ModalDialog::paint (juce::Graphics& g)
{
    Modal::paint (g);
    textLayout.draw (g, getTextArea());
}

bool ModalDialog::keyPressed (const juce::KeyPress& key)
{
    if (buttons.isEmpty())
        return false;

    if (key == juce::KeyPress::returnKey)
    {
        pressButton (buttons.size() - 1);
        return true;
    }

    // The first button is the one that backs out: "Keep", "Decline", "Continue", "Stop".
    if (key == juce::KeyPress::escapeKey)
    {
        // With a single button, Escape and Return give the same answer, index 0.
        pressButton (0);
        return true;
    }

    return false;
}
} // namespace Solvi
