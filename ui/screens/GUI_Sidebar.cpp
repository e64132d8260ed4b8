// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_Sidebar.h"

#include "settings/JsonFile.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace
{
// The weight only counts under the application's own look and feel; under another one the text
// falls back to JUCE's plain font at the same size.
juce::Font sidebarFont (juce::Component& component, int weight)
{
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&component.getLookAndFeel()))
        return solvi->getFont (weight, 14.0f);

    return juce::Font (14.0f);
}

// The amber of a warning: not the red of a failure, since nothing has failed yet.
const juce::Colour offlineColour { 0xffe8a33d };
} // namespace

//==============================================================================
GUI_SidebarButton::GUI_SidebarButton (const juce::String& familyName)
    : juce::Button (familyName)
{
    setButtonText (familyName);
    // In a radio group a click on the lit button leaves it lit, where a plain toggle would switch
    // itself off.
    setRadioGroupId (1);
    setClickingTogglesState (true);
}

// Selection wins over hovering: a selected entry gets the full colour, a hovered or pressed one
// half of it, any other nothing. It changes the graphics' colour, so callers set their text colour
// afterwards.
void GUI_SidebarButton::paintHighlight (juce::Graphics& g, bool highlighted, bool down)
{
    if (getToggleState())
        g.setColour (Palette::header);
    else if (highlighted || down)
        g.setColour (Palette::header.withMultipliedAlpha (0.5f));
    else
        return;

    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
}

void GUI_SidebarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintHighlight (g, highlighted, down);
    g.setColour (Palette::text);
    g.setFont (sidebarFont (*this, 600));
    g.drawText (getButtonText(), getLocalBounds().reduced (15, 0), juce::Justification::centredLeft, true);
}

//==============================================================================
GUI_SettingsButton::GUI_SettingsButton()
    : GUI_SidebarButton ("Settings")
{
}

void GUI_SettingsButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintHighlight (g, highlighted, down);
    g.setColour (Palette::text);

    // The icon is 20 pixels square and centred vertically: at a height of 39 its top is at 9.5. It
    // spans x 10 to 30, and the text starts at 40. Without the application's look and feel only
    // the text is drawn.
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        g.fillPath (solvi->getIconPath ("cog.svg", juce::Rectangle<float> (10.0f, (getHeight() - 20) * 0.5f, 20.0f, 20.0f)));

    g.setFont (sidebarFont (*this, 500));
    g.drawText (getButtonText(), getLocalBounds().withTrimmedLeft (40), juce::Justification::centredLeft, true);
}

//==============================================================================
GUI_Sidebar::GUI_Sidebar (Solvi::JsonFile& s, ProductManager& manager, ProgressFormatter& formatter,
                          std::function<void (int)> select)
    : settings (s), productManager (manager), onSelect (std::move (select)), queueButton (formatter)
{
    // Negative indices stand for the entries that are not families: -1 for the queue, -2 for the
    // settings. The family buttons are not made here but in handleAsyncUpdate().
    queueButton.onClick = [this] { selectFamily (-1); };
    addAndMakeVisible (queueButton);
    settingsButton.onClick = [this] { selectFamily (-2); };
    addAndMakeVisible (settingsButton);
    productManager.addListener (this);

    // Between the mark and the first family, where the eye starts; a label, so that a screen
    // reader says it too.
    offlineLabel.setJustificationType (juce::Justification::centred);
    // Looked up once, before the sidebar has a parent, so it comes from the default look and feel.
    // The buttons look theirs up at each paint.
    offlineLabel.setFont (sidebarFont (*this, 600).withHeight (12.0f));
    offlineLabel.setColour (juce::Label::textColourId, offlineColour);
    offlineLabel.setColour (juce::Label::outlineColourId, offlineColour.withAlpha (0.6f));
    offlineLabel.setTooltip ("The server cannot be reached: the catalog of the last sign-in is shown. Signing in again in the background.");
    // Added hidden; setOffline() shows it.
    addChildComponent (offlineLabel);
}

void GUI_Sidebar::setOffline (bool offline)
{
    offlineLabel.setVisible (offline);
}

GUI_Sidebar::~GUI_Sidebar()
{
    productManager.removeListener (this);
}

// Sets the state of every entry itself, so it also works when called without a click, as
// handleAsyncUpdate() does.
void GUI_Sidebar::selectFamily (int index)
{
    for (int i = 0; i < familyButtons.size(); ++i)
        familyButtons[i]->setToggleState (i == index, juce::dontSendNotification);

    queueButton.setToggleState (index == -1, juce::dontSendNotification);
    settingsButton.setToggleState (index == -2, juce::dontSendNotification);

    // Only a family is remembered. Opening the queue or the settings keeps the last family stored,
    // and with no families an index of 0 stores nothing but still reaches onSelect.
    if (index >= 0 && index < productManager.getFamilies().size())
    {
        settings.set ("/ui/selectedFamily", productManager.getFamilies()[index]);
        settings.save();
    }

    if (onSelect != nullptr)
        onSelect (index);
}

// Positions count down the sidebar: with three families, 0 to 2 are families, 3 is the queue, 4
// the settings, and 5 returns false.
bool GUI_Sidebar::chooseEntry (int position)
{
    const auto families = familyButtons.size();
    juce::Button* entry = position < families ? static_cast<juce::Button*> (familyButtons[position])
                        : position == families ? static_cast<juce::Button*> (&queueButton)
                        : position == families + 1 ? static_cast<juce::Button*> (&settingsButton)
                        : nullptr;

    if (position < 0 || entry == nullptr)
        return false;

    // JUCE delivers this click through the message queue, so the selection changes only after this
    // method has returned.
    entry->triggerClick();
    entry->grabKeyboardFocus();
    return true;
}

// Rebuilds the family buttons from the product manager's list. Each button's index refers to that
// list, so a changed list needs new buttons.
void GUI_Sidebar::handleAsyncUpdate()
{
    familyButtons.clear();

    const auto& families = productManager.getFamilies();
    for (int i = 0; i < families.size(); ++i)
    {
        auto* button = familyButtons.add (new GUI_SidebarButton (families[i]));
        button->setToggleState (i == 0, juce::dontSendNotification);
        button->onClick = [this, i] { selectFamily (i); };
        addAndMakeVisible (button);
    }

    // The sidebar's own size has not changed, so JUCE would not call this, and the new buttons
    // would stay without bounds.
    resized();
    // A stored name that is no longer in the list gives -1, which selectFamily() would take for
    // the queue; the lower bound of 0 turns it into the first family.
    selectFamily (juce::jmax (0, families.indexOf (settings.get ("/ui/selectedFamily", juce::String()))));
}

void GUI_Sidebar::paint (juce::Graphics& g)
{
    // The logo and its font both come from this look and feel, so nothing is painted under another
    // one.
    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel());
    if (solvi == nullptr)
        return;

    g.setColour (Palette::text);
    g.fillPath (solvi->getIconPath ("solvi_logo.svg", { 59.0f, 42.0f, 49.0f, 49.0f }));
    g.setFont (solvi->getFont (700, 14.0f));
    g.drawFittedText ("DEPOT", juce::Rectangle<float> (59.0f, 94.64f, 50.0f, 14.36f).toNearestInt(),
                      juce::Justification::centred, 1);
}

void GUI_Sidebar::resized()
{
    // Buttons of 39 every 44 pixels leave gaps of 5: the third starts at 145 + 88 = 233.
    for (int i = 0; i < familyButtons.size(); ++i)
        familyButtons[i]->setBounds (11, 145 + 44 * i, 146, 39);

    offlineLabel.setBounds (49, 116, 70, 20);
    // The last two entries hang from the bottom edge. At a height of 600 the queue spans 471 to
    // 538 and the settings 543 to 582, with the same gap of 5 between them.
    queueButton.setBounds (11, getHeight() - 129, 146, 67);
    settingsButton.setBounds (11, getHeight() - 57, 146, 39);
}
