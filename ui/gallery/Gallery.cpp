// SPDX-License-Identifier: GPL-3.0-or-later
// A window with every widget of the user interface, for a person to look at. Not shipped.
//   solvi-gallery            widgets
//   solvi-gallery --dialog   the same with a sample dialog open over them
//   solvi-gallery --cover    the same under the busy cover
//   solvi-gallery --login    the sign-in dialog over them (--login-error: with an error)
#include "ui/toolkit/Cover.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/GridView.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/IOSToggle.h"
#include "ui/toolkit/MarkdownViewerComponent.h"
#include "ui/screens/ModalLogin.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/SearchEditor.h"
#include "ui/toolkit/Spinner.h"

namespace
{
// Fills one window with the toolkit's widgets and fixed sample data, so that their states can be
// compared side by side. The application sets its look and feel, then creates the window, whose
// content component owns the widgets, the grid's model, the cover, the dialog host and the sign-in
// form. Switches on the command line then open a dialog, the cover or the form over the widgets.
// Shutdown runs in the opposite order, because the components use the look and feel until they are
// destroyed.
const char* sampleMarkdown = R"(# Zorvan 2.4
## What is new
- Forty new presets in the *Glass* bank
- Faster loading of large wavetables
  continued line of the item above
1. First numbered step
2. Second numbered step

---
### Fixes
Plain paragraph text that wraps over more than one line when the viewer is narrow enough.)";

/** Cards of different widths, so the flow layout wraps. */
class SampleGridModel : public Solvi::GridViewModel
{
public:
    int getNumItems() override { return 9; }

    // Takes over the component passed in and hands back the one to use: a Card is reused with new
    // values, anything else is deleted and replaced. A null pointer takes the second path too,
    // where deleting it does nothing.
    juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existing) override
    {
        auto* card = dynamic_cast<Card*> (existing);
        if (card == nullptr)
        {
            delete existing;
            card = new Card();
        }

        card->index = index;
        card->selected = isSelected;
        // Indices 1, 4 and 7 are 120 wide, the others 90.
        card->setSize (index % 3 == 1 ? 120 : 90, 60);
        // A reused card often keeps its size, and then setSize alone would not redraw its new
        // number or selection.
        card->repaint();
        return card;
    }

private:
    struct Card : public juce::Component
    {
        // Lets clicks pass through to the component behind the card, which can then handle
        // selection.
        Card() { setInterceptsMouseClicks (false, false); }

        void paint (juce::Graphics& g) override
        {
            g.setColour (selected ? Palette::green.withAlpha (0.35f) : Palette::header);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
            g.setColour (Palette::text);
            g.drawText ("Item " + juce::String (index + 1), getLocalBounds(), juce::Justification::centred);
        }

        // Counts from 0, while the painted label counts from 1.
        int index = 0;
        bool selected = false;
    };
};

class GalleryContent : public juce::Component,
                       public Solvi::DialogHost::Owner
{
public:
    GalleryContent()
    {
        // The cover is left out on purpose: it would lie over the widgets, so showCover adds it
        // when asked.
        for (auto* c : std::initializer_list<juce::Component*> { &textButton, &disabledButton, &cogButton, &menuButton,
                                                                 &toggleOff, &toggleOn, &toggleDisabled, &progress,
                                                                 &barSpinner, &ringSpinner, &combo, &user, &search,
                                                                 &markdown, &grid, &dialogButton, &scrollBarDemo })
            addAndMakeVisible (c);

        disabledButton.setEnabled (false);
        cogButton.setMargin (0.2f);
        menuButton.setMargin (0.2f);
        menuButton.setClickingTogglesState (true);
        // Set from code without a notification, so the pressed look is there from the start and no
        // click handler runs.
        menuButton.setToggleState (true, juce::dontSendNotification);
        menuButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

        toggleOn.setToggleState (true, juce::dontSendNotification);
        // Both on and disabled, to show how the two states look together.
        toggleDisabled.setToggleState (true, juce::dontSendNotification);
        toggleDisabled.setEnabled (false);

        barSpinner.setColour (Solvi::Spinner::indicatorColourId, Palette::text);
        barSpinner.setLineThickness (8.0f);
        ringSpinner.setLineThickness (6.0f);

        // The item IDs start at 1 because a ComboBox keeps 0 for "nothing selected"; the next call
        // selects by index instead, so 0 there is "Name".
        combo.addItemList ({ "Name", "Date installed", "Size" }, 1);
        combo.setSelectedItemIndex (0);

        search.historySource = [] { return juce::StringArray { "zorvan", "bass", "pads", "keys" }; };
        search.getEditor().setTextToShowWhenEmpty ("Search", Palette::text.withAlpha (0.5f));

        grid.setModel (&gridModel);
        grid.horizontalSpacing = 10;
        grid.verticalSpacing = 10;
        grid.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        // Index 4 is the card labelled "Item 5", one of the wide ones, and shows the selected
        // colour.
        grid.selectItem (4);

        dialogButton.onClick = [this] { showSampleDialog(); };
        setUpLogin();
        scrollBarDemo.setRangeLimits (0.0, 100.0);
        // The second number is a size, not an end: the thumb covers 30 to 55 of the 100.
        scrollBarDemo.setCurrentRange (30.0, 25.0);
    }

    Solvi::DialogHost& getDialogHost() override { return dialogs; }

    // Shared by the button and the --dialog switch. The callback ignores its argument, so the
    // choice made has no effect on the gallery.
    void showSampleDialog()
    {
        dialogs.showDialog ("Install expansions", "Do you want to install all expansions for *{name}*?",
                            " Keep | Install ", [] (int) {}, false, { { "name", "Zorvan" } });
    }

    void setUpLogin()
    {
        login.setName ("Sign in to Solvi");
        login.submitButton.setIconName (Solvi::Icons::loginSignUp);
        login.submitButton.setButtonText ("Sign in");
        login.setWaitText ("Logging you in.\n\nPlease wait.");

        // No server here: every attempt is refused after a moment.
        login.onSubmit = [this]
        {
            // The window may be closed within these two seconds. The SafePointer is then null and
            // the reply is dropped, where a bare this would point to a deleted component.
            juce::Timer::callAfterDelay (2000, [safe = juce::Component::SafePointer<GalleryContent> (this)]
            {
                if (safe != nullptr)
                {
                    safe->login.setError ("Wrong e-mail or password");
                    // Makes the form usable again along with the error, so that another attempt
                    // can be made.
                    safe->login.setEnabled (true);
                }
            });
        };
    }

    // An empty error text gives the plain form, which is how the --login switch differs from
    // --login-error.
    void showLogin (const juce::String& error)
    {
        login.setEmail ("someone@example.com");
        login.setError (error);
        login.show (*this);
    }

    void showCover()
    {
        cover.setMessage ("Moving the library folder");
        // Added after the widgets, so it lies in front of them.
        addAndMakeVisible (cover);
        // The layout has already run without the cover, so its first bounds are set here; from
        // then on resized() keeps them up to date.
        cover.setBounds (getLocalBounds());
    }

    void paint (juce::Graphics& g) override
    {
        // The gradient is radial, centred on the top left corner, and reaches its outer colour at
        // the distance of the second point: for a content of 1000 by 600 that point is (600, 360).
        g.setGradientFill (juce::ColourGradient (Palette::gradientCentre, 0.0f, 0.0f, Palette::content,
                                                 (float) getWidth() * 0.6f, (float) getHeight() * 0.6f, true));
        g.fillAll();
        // Painted after fillAll, which would otherwise cover the sidebar strip.
        g.setColour (Palette::sidebar);
        g.fillRect (0, 0, Palette::sidebarWidth, getHeight());
    }

    // Cuts strips off the remaining rectangle, so the order of the calls is the order on screen.
    // The left column is 420 wide, and after a gap of 24 the right one gets whatever width is
    // left.
    void resized() override
    {
        auto area = getLocalBounds().withTrimmedLeft (Palette::sidebarWidth).reduced (24);
        auto left = area.removeFromLeft (420);
        area.removeFromLeft (24);

        // Takes a strip off the top of the left column and the gap of 14 below it. The column is
        // captured by reference, so row (32) moves the next strip down by 46.
        auto row = [&left] (int height) { auto r = left.removeFromTop (height); left.removeFromTop (14); return r; };

        // The four buttons and their gaps use 130 + 10 + 130 + 10 + 32 + 4 + 32 = 348 of the 420
        // pixels; a wider button has 72 to spare.
        auto buttons = row (32);
        textButton.setBounds (buttons.removeFromLeft (130));
        buttons.removeFromLeft (10);
        disabledButton.setBounds (buttons.removeFromLeft (130));
        buttons.removeFromLeft (10);
        cogButton.setBounds (buttons.removeFromLeft (32));
        buttons.removeFromLeft (4);
        menuButton.setBounds (buttons.removeFromLeft (32));

        toggleOff.setBounds (row (26));
        toggleOn.setBounds (row (26));
        toggleDisabled.setBounds (row (26));
        progress.setBounds (row (22));
        barSpinner.setBounds (row (16).withWidth (250));
        // Height and width are equal, so the ring gets a square.
        ringSpinner.setBounds (row (48).withWidth (48));
        combo.setBounds (row (30).withWidth (200));
        user.setBounds (row (40));
        search.setBounds (left.removeFromTop (40));
        left.removeFromTop (14);
        scrollBarDemo.setBounds (left.removeFromTop (14));
        left.removeFromTop (14);
        dialogButton.setBounds (left.removeFromTop (32).withWidth (200));

        // With 600 pixels of height the text takes 300, of which 292 remain after the margins; a
        // gap of 12 then leaves 288 for the grid.
        markdown.setBounds (area.removeFromTop (area.getHeight() / 2).reduced (0, 4));
        area.removeFromTop (12);
        grid.setBounds (area);

        // While the cover is hidden its bounds do not matter, since showCover sets them before it
        // is seen.
        if (cover.isVisible())
            cover.setBounds (getLocalBounds());
    }

private:
    juce::TextButton textButton { "Install" }, disabledButton { "Uninstall" }, dialogButton { "Show a dialog" };
    Solvi::PathButton cogButton { "Settings", "cog.svg" }, menuButton { "Menu", "ellipsis-v.svg" };
    Solvi::IOSToggle toggleOff { "Automatic updates" }, toggleOn { "Confirm destructive actions" },
        toggleDisabled { "Disabled switch (on)" };
    // The progress bar keeps a reference to this variable, so it has to be declared before the bar
    // and live as long. The value shows as 62 %.
    double progressValue = 0.62;
    juce::ProgressBar progress { progressValue };
    Solvi::Spinner barSpinner, ringSpinner;
    juce::ComboBox combo;
    Solvi::IconTextEditor user { Solvi::Icons::loginUserCircle, "user" };
    Solvi::SearchEditor search { "inline:search/<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                 "<path fill-rule=\"evenodd\" d=\"M10 2A8 8 0 0 1 16.3 14.9L22 20.6 20.6 22 14.9 16.3"
                                 "A8 8 0 1 1 10 2ZM10 4.5A5.5 5.5 0 1 0 10 15.5 5.5 5.5 0 1 0 10 4.5Z\"/></svg>",
                                 "search" };
    juce::ScrollBar scrollBarDemo { false };
    Solvi::MarkdownViewerComponent markdown { sampleMarkdown };
    // Declared before the grid, which is given its address, so that the model is destroyed after
    // the grid.
    SampleGridModel gridModel;
    Solvi::GridView grid { "grid" };
    Solvi::Cover cover;
    Solvi::DialogHost dialogs { *this, nullptr };
    Solvi::ModalLogin login { 1013 };
};

class GalleryWindow : public juce::DocumentWindow
{
public:
    explicit GalleryWindow (juce::LookAndFeel& theme)
        : juce::DocumentWindow (GUI_LookAndFeel::mainWindowTitle, Palette::header, allButtons, true)
    {
        setLookAndFeel (&theme);
        setUsingNativeTitleBar (false);
        setTitleBarHeight (Palette::titleBarHeight);
        // The window owns the content; the member is just a way to reach it. The false keeps the
        // window from taking its size from the content, which has none yet, and centreWithSize
        // sets it below.
        setContentOwned (content = new GalleryContent(), false);
        setResizable (true, false);
        centreWithSize (1180, 720);
        setVisible (true);
    }

    ~GalleryWindow() override
    {
        // Deletes the content while the theme is still set, after which the content pointer must
        // not be used. The window then lets go of the theme, which belongs to the application.
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    // Only asks the application to end; the window itself is deleted in shutdown().
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

    GalleryContent* content = nullptr;
};

class GalleryApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override    { return "Solvi Gallery"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& commandLine) override
    {
        // Set before the window is made, so that components without a look and feel of their own
        // use this one from the start.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<GalleryWindow> (lookAndFeel);

        // The switches are looked for as parts of the command line and tested independently, so
        // they can be combined.
        if (commandLine.contains ("--dialog"))
            window->content->showSampleDialog();

        if (commandLine.contains ("--cover"))
            window->content->showCover();

        // Once the window is on screen, so that the password field can take the focus.
        if (commandLine.contains ("--login"))
            juce::Timer::callAfterDelay (500, [this, withError = commandLine.contains ("--login-error")]
            {
                // "--login-error" contains "--login", so both spellings get here and this flag
                // picks the text. The long message shows how the form copes with an error of more
                // than one line.
                window->content->showLogin (withError ? "The e-mail address or the password is not correct. Check "
                                                        "both and try again, or reset your password on the website."
                                                      : "");
            });
    }

    void shutdown() override
    {
        // The window goes first because it and its children still use the look and feel; the
        // default is cleared next, before the object it points to is destroyed.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

private:
    // Declared before the window, so that it also outlives it when the members are destroyed.
    GUI_LookAndFeel lookAndFeel;
    std::unique_ptr<GalleryWindow> window;
};
} // namespace

START_JUCE_APPLICATION (GalleryApplication)
