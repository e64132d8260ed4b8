// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/JsonFile.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/Palette.h"

#include <gtest/gtest.h>

namespace
{
/** Stands in for the main component: owns the dialog host, holds other components. */
struct HostComponent : public juce::Component,
                       public Solvi::DialogHost::Owner
{
    // The settings may be null, which is how most tests here use the host. Passing a file lets a
    // stored choice switch confirmations off.
    explicit HostComponent (Solvi::JsonFile* settings = nullptr) : host (*this, settings)
    {
        setSize (1200, 800);
    }

    // Gives the picture that is frozen behind an open dialog something to show.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    // Lets showConfirmation() and showError() reach the host from a component somewhere inside
    // this one.
    Solvi::DialogHost& getDialogHost() override { return host; }

    Solvi::DialogHost host;
};

/** A host in a window of its own on the test's display, with a button behind the dialogs
    that had the focus before them; it counts the button's clicks and the keys that reach
    the window behind the dialog. Keys enter through the window's peer, as X delivers them. */
struct WindowHost : public HostComponent
{
    // The button is set up before the window appears, and addToDesktop() creates the peer that
    // press() sends its keys through.
    WindowHost()
    {
        behind.onClick = [this] { ++behindClicks; };
        behind.setBounds (20, 20, 160, 30);
        addAndMakeVisible (behind);
        addToDesktop (0);
        setVisible (true);
    }

    // Reached when nothing with the focus has used the key on its way up the parents. Returning
    // true ends its way here, so a nonzero count means that a key got past the dialog.
    bool keyPressed (const juce::KeyPress&) override
    {
        ++keysBehind;
        return true;
    }

    // Needs the peer, so the component must be on the desktop. The result tells whether some
    // component used the key.
    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

    juce::TextButton behind { "Plug-in menu" };
    int behindClicks = 0, keysBehind = 0;
};

// Makes the application's look-and-feel the default for each test, since several of them compare
// painted colours. Hosts and dialogs are local to the tests, so they are gone before the
// destructor takes the default back and the look-and-feel itself is destroyed.
class ModalDialogTest : public ::testing::Test
{
protected:
    ModalDialogTest()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~ModalDialogTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    static bool shown (HostComponent& component) { return component.host.getDialog().isShown(); }

    GUI_LookAndFeel lookAndFeel;
};

TEST_F (ModalDialogTest, KeepOrUninstallMakesTwoButtonsAndReturnPressesTheLast)
{
    HostComponent main;
    std::vector<int> answers;

    // The bar separates the labels and the spaces around them are trimmed. The callback gets the
    // index of the button, so "Keep" is 0 and "Uninstall" is 1.
    main.host.showDialog ("Uninstall", "Remove *Zorvan*?", " Keep | Uninstall ", [&] (int i) { answers.push_back (i); });
    EXPECT_FALSE (shown (main)) << "the dialog is posted, never shown inside the caller";
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return shown (main); }, 2000));

    auto& dialog = main.host.getDialog();
    ASSERT_EQ (dialog.getNumButtons(), 2);
    EXPECT_EQ (dialog.getButton (0).getButtonText(), "Keep");
    EXPECT_EQ (dialog.getButton (1).getButtonText(), "Uninstall");
    EXPECT_FALSE ((bool) dialog.getButton (0).getProperties()["defaultButton"]);
    // The last button is the default. The mark is a property on the button, where drawing code can
    // read it.
    EXPECT_TRUE ((bool) dialog.getButton (1).getProperties()["defaultButton"]);
    EXPECT_EQ (dialog.getButton (0).getWidth(), 166);
    EXPECT_EQ (dialog.getButton (1).getX() - dialog.getButton (0).getRight(), 11);

    // The default button is drawn green, the other one is not.
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    const auto defaultButton = dialog.getButton (1).getBounds();
    const auto otherButton = dialog.getButton (0).getBounds();
    // Sampled near the corner and not in the middle, where the letters of the label could be hit.
    EXPECT_EQ (image.getPixelAt (defaultButton.getX() + 6, defaultButton.getY() + 4), Palette::green);
    EXPECT_NE (image.getPixelAt (otherButton.getX() + 6, otherButton.getY() + 4), Palette::green);

    // Called directly on the dialog, so the answer and the closing can be checked without pumping.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (answers, std::vector<int> { 1 });
    EXPECT_FALSE (shown (main)) << "an answer closes the dialog";
}

TEST_F (ModalDialogTest, EmphasisedReplacementIsDrawnInTheEmphasisColour)
{
    HostComponent main;
    // The asterisks surround the placeholder, not the value. The name is put in first and then
    // emphasised as part of the text.
    main.host.showDialog ("Install", "Do you want to install all expansions for *{name}*?", " No | Yes ", {}, false,
                          { { "name", "Zorvan" } });
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return shown (main); }, 2000));

    auto& dialog = main.host.getDialog();
    EXPECT_EQ (dialog.getText(), "Do you want to install all expansions for *Zorvan*?");
    EXPECT_EQ (dialog.getTitle(), "Install");

    // Sorts the laid-out text by the colour of its runs: what has the emphasis colour goes into
    // one string, the rest into the other.
    const auto& layout = dialog.getTextLayout();
    juce::String emphasised, plain;
    for (const auto& line : layout)
        for (const auto* run : line.runs)
        {
            // The ranges of the runs count characters of the text as drawn. The asterisks have to
            // be removed first, or the pieces would be shifted by one or two characters.
            const auto text = dialog.getText().replace ("*", "").substring (run->stringRange.getStart(),
                                                                           run->stringRange.getEnd());
            (run->colour == Palette::emphasis ? emphasised : plain) += text;
        }

    EXPECT_EQ (emphasised.trim(), "Zorvan");
    EXPECT_FALSE (plain.contains ("*")) << "the asterisks are not shown";

    // And on screen: the emphasis colour is really painted.
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    int emphasisPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            emphasisPixels += image.getPixelAt (x, y) == Palette::emphasis ? 1 : 0;
    // Smoothed edges of the letters have mixed colours and do not match, so a modest lower limit
    // is used and not an exact number.
    EXPECT_GT (emphasisPixels, 20);
}

TEST_F (ModalDialogTest, SplittingAndEmphasisFollowTheirRules)
{
    EXPECT_EQ (Solvi::DialogHost::splitLabels (" Continue | Stop "), (juce::StringArray { "Continue", "Stop" }));
    EXPECT_EQ (Solvi::DialogHost::splitLabels ("OK"), juce::StringArray { "OK" });
    // An empty text gives no label at all, not one empty label. That is how a dialog without
    // buttons is asked for.
    EXPECT_TRUE (Solvi::DialogHost::splitLabels ("").isEmpty());

    // Every occurrence is replaced, and a name without a value stays as it was written.
    EXPECT_EQ (Solvi::DialogHost::replacePlaceholders ("{a} and {a}, not {b}", { { "a", "x" } }), "x and x, not {b}");

    // A "*" inside double quotes is text, not emphasis.
    const auto string = Solvi::ModalDialog::emphasise ("Keep \"*.wav\" in *Zorvan*", juce::Font (12.0f),
                                                       juce::Colours::white, Palette::emphasis);
    EXPECT_EQ (string.getText(), "Keep \"*.wav\" in Zorvan");
    ASSERT_EQ (string.getNumAttributes(), 3);
    // The attributes follow the text from left to right, so index 1 is the piece after the plain
    // beginning.
    EXPECT_EQ (string.getAttribute (1).colour, Palette::emphasis);
}

TEST_F (ModalDialogTest, SkipAnswersTheLastButtonWithoutShowing)
{
    HostComponent main;
    std::vector<int> answers;

    // The final true asks for the skip. With two labels the answer is index 1, the same as
    // pressing Return.
    main.host.showDialog ("Stop", "Stop all downloads?", " Continue | Stop ", [&] (int i) { answers.push_back (i); }, true);
    EXPECT_TRUE (answers.empty()) << "even a skipped dialog answers after the current event";
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! answers.empty(); }, 2000));

    EXPECT_EQ (answers, std::vector<int> { 1 });
    EXPECT_FALSE (shown (main));
    // The dialog was not even added to the host and taken out again.
    EXPECT_EQ (main.getNumChildComponents(), 0);
}

TEST_F (ModalDialogTest, ConfirmationSwitchedOffInTheSettingsIsSkipped)
{
    Solvi::JsonFile settings;
    settings.set ("/confirmDestructive", false);

    HostComponent main (&settings);
    juce::Component inner;
    main.addAndMakeVisible (inner);
    std::vector<int> answers;

    // Called with the inner component, so the owner has to be found through its parents. The
    // stored false under the given key then gives the last button's answer without a dialog.
    Solvi::showConfirmation (&inner, "Uninstall", "Sure?", " Keep | Uninstall ", [&] (int i) { answers.push_back (i); },
                             "/confirmDestructive");
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! answers.empty(); }, 2000));
    EXPECT_EQ (answers, std::vector<int> { 1 });

    // Outside any owner nothing happens at all.
    juce::Component stray;
    // This component has no parent and so no owner. The dialog that appears afterwards comes from
    // the second call.
    Solvi::showError (&stray, "lost");
    Solvi::showError (&inner, "Disk full");
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return shown (main); }, 2000));
    EXPECT_EQ (main.host.getDialog().getTitle(), "Error");
    EXPECT_EQ (main.host.getDialog().getLabels(), juce::StringArray { "OK" });
}

TEST_F (ModalDialogTest, EmptyButtonTextGivesADialogOnlyItsOwnerCloses)
{
    HostComponent main;
    // With no buttons there is nothing to answer with, so any call of the callback fails the test.
    main.host.showDialog ("Install", "Installing Zorvan", "", [] (int) { FAIL() << "nobody can answer"; });
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return shown (main); }, 2000));

    auto& dialog = main.host.getDialog();
    EXPECT_EQ (dialog.getNumButtons(), 0);
    // With no default button to press, Return is reported as unused and the dialog stays open.
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (shown (main));

    dialog.hide();
    EXPECT_FALSE (shown (main));
    // Hiding also takes the dialog out of its parent, leaving the host without children.
    EXPECT_EQ (main.getNumChildComponents(), 0);
}

TEST_F (ModalDialogTest, ResizedParentRecentresTheDialogOverANewPicture)
{
    HostComponent main;
    Solvi::ModalDialog dialog ("Move", "Moving content folder", { "OK" });
    // Unlike showDialog(), show() opens the dialog at once, so the checks follow without pumping.
    dialog.show (main);

    EXPECT_EQ (dialog.getBounds().getCentre(), main.getLocalBounds().getCentre());
    EXPECT_EQ (dialog.getWrapper().getFrozenPicture().getBounds(), main.getLocalBounds());
    EXPECT_TRUE (Solvi::Modal::getOpenModals().contains (&dialog));

    // The resize reaches the dialog inside this call. Its new centre is 450, 350, and the checks
    // allow one pixel for sizes that cannot be halved evenly.
    main.setSize (900, 700);
    EXPECT_EQ (dialog.getWrapper().getBounds(), main.getLocalBounds());
    EXPECT_EQ (dialog.getWrapper().getFrozenPicture().getBounds(), main.getLocalBounds());
    EXPECT_LE (std::abs (dialog.getBounds().getCentreX() - 450), 1);
    EXPECT_LE (std::abs (dialog.getBounds().getCentreY() - 350), 1);

    dialog.hide();
    EXPECT_FALSE (Solvi::Modal::getOpenModals().contains (&dialog));
}

TEST_F (ModalDialogTest, ExtrasAreStackedBelowTheTextAndOwnedUnlessKept)
{
    HostComponent main;
    Solvi::ModalDialog dialog ("Drive", "Choose a drive", { "Cancel", "Move" });
    // The dialog owns the box and hands back a pointer to it. The name is what findComboBox()
    // looks for.
    auto* box = dialog.addComboBox ("drive", { "Home", "Data" }, 300, 30);
    juce::Component kept;
    kept.setSize (200, 40);
    // With true the component stays the caller's, as it must for a local variable.
    dialog.addComponent (&kept, true);
    dialog.addSpacer (10);

    EXPECT_EQ (dialog.findComboBox ("drive"), box);
    EXPECT_EQ (box->getText(), "Home");
    EXPECT_EQ (dialog.findComboBox ("other"), nullptr);

    dialog.show (main);
    // Margins of 80 on both sides and the 300 of the box make 460. The kept component, 200 wide,
    // has no influence.
    EXPECT_EQ (dialog.getWidth(), 2 * 80 + 300) << "the widest extra sets the width";
    EXPECT_LT (dialog.getTextArea().getBottom(), (float) box->getY());
    // Extras follow one another without a gap; space between them has to be added with
    // addSpacer().
    EXPECT_EQ (kept.getY(), box->getBottom());
    EXPECT_EQ (box->getBounds().getCentreX(), dialog.getWidth() / 2);

    // Done while the kept component is alive: it is declared after the dialog and so destroyed
    // before it. The box belongs to the dialog and must not be used from here on.
    dialog.clearComponents();
    EXPECT_EQ (kept.getParentComponent(), nullptr) << "a kept component is only taken out";
    dialog.hide();
}

TEST_F (ModalDialogTest, NarrowMarginsKeepTheUsualGapBetweenTheExtrasAndTheButtons)
{
    HostComponent main;

    // The same checks for a wide and a narrow margin: the gap above the buttons has to be 24 in
    // both, and the height of the last extra must not pay for it.
    for (const auto margin : { 80, 50 })
    {
        Solvi::ModalDialog dialog ("EULA", {}, { "Decline", "Proceed" });
        dialog.setMargins (50, margin);
        juce::Component viewer, toggle;
        viewer.setSize (400, 300);
        toggle.setSize (400, 25);
        dialog.addComponent (&viewer, true);
        dialog.addComponent (&toggle, true);

        dialog.show (main);
        EXPECT_EQ (toggle.getHeight(), 25) << margin << ": the last extra is not cut short";
        EXPECT_EQ (dialog.getButton (0).getY() - toggle.getBottom(), 24) << margin;
        // The two extras are locals declared after the dialog, so they are taken out before they
        // are destroyed.
        dialog.clearComponents();
        dialog.hide();
    }
}

TEST_F (ModalDialogTest, AnOpenDialogOwnsTheKeyboard)
{
    SOLVI_REQUIRE_DISPLAY();
    WindowHost main;
    main.behind.grabKeyboardFocus();
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&]
                                                 {
                                                     // Asked for again on each pass, because the window
                                                     // system grants the focus in its own time and may
                                                     // ignore a request made before the window is ready.
                                                     main.behind.grabKeyboardFocus();
                                                     return main.behind.hasKeyboardFocus (false);
                                                 },
                                                 5000))
        << "the window never got the focus";

    auto& dialog = main.host.getDialog();
    std::vector<int> answers;
    // Opens the same question for each of the three ways to answer it and waits until it is on
    // screen, so the keys that follow meet an open dialog.
    const auto ask = [&]
    {
        main.host.showDialog ("Uninstall", "Remove *Zorvan*?", " Keep | Uninstall ", [&] (int i) { answers.push_back (i); });
        return Solvi::test::pumpMessagesUntil ([&] { return shown (main); }, 2000);
    };

    // The question comes from a menu: its window has the focus while the dialog opens, and
    // when it closes the framework hands the focus back to the button that had it before.
    main.getPeer()->handleFocusLoss();
    ASSERT_TRUE (ask());
    main.getPeer()->handleFocusGain();
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return dialog.getButton (1).hasKeyboardFocus (false); }, 2000))
        << "the dialog takes the focus back, onto its default button as it has no field";

    // Tab and Shift+Tab go round the dialog's own buttons.
    const juce::KeyPress tab (juce::KeyPress::tabKey), shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // The focus starts on button 1. Tab wraps round to 0, the next Tab goes to 1, and Shift+Tab
    // goes back to 0, where the checks below need it.
    const std::pair<juce::KeyPress, int> moves[] = { { tab, 0 }, { tab, 1 }, { shiftTab, 0 } };
    for (const auto& [key, focusedButton] : moves)
    {
        EXPECT_TRUE (main.press (key));
        EXPECT_TRUE (dialog.getButton (focusedButton).hasKeyboardFocus (false)) << key.getTextDescription();
    }

    // The focused button wears the focus ring.
    const auto ringLeftOfKeep = [&dialog]
    {
        // Looks for the ring's colour in the six pixels left of "Keep", at half its height. The
        // last move above left the focus there.
        const auto keep = dialog.getButton (0).getBounds();
        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        for (int x = keep.getX() - 6; x < keep.getX(); ++x)
            if (image.getPixelAt (x, keep.getCentreY()) == juce::Colour (0xff6495ed))
                return true;
        return false;
    };
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil (ringLeftOfKeep, 2000));

    // Return answers with the default button although "Keep" has the focus; a letter goes nowhere.
    EXPECT_TRUE (main.press (juce::KeyPress ('a')));
    EXPECT_TRUE (main.press (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! shown (main); }, 2000));

    ASSERT_TRUE (ask());
    EXPECT_TRUE (main.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! shown (main); }, 2000));

    ASSERT_TRUE (ask());
    // A newly opened dialog has the focus on button 1, so one Tab reaches button 0. Space then
    // gives 0, where Return would have given 1.
    EXPECT_TRUE (main.press (tab));
    EXPECT_TRUE (main.press (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! shown (main); }, 2000));

    EXPECT_EQ (answers, (std::vector<int> { 1, 0, 0 })) << "Return the default button, Escape the first, Space the focused one";
    // Checked at the end so that both counters cover every key sent above, including those pressed
    // while a dialog was closing.
    EXPECT_EQ (main.behindClicks, 0);
    EXPECT_EQ (main.keysBehind, 0);
}
} // namespace
