// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/Cover.h"
#include "ui/toolkit/DesktopDropshadow.h"
#include "ui/toolkit/FocusHighlighter.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/IOSToggle.h"
#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/SearchEditor.h"
#include "ui/toolkit/Spinner.h"

#include <gtest/gtest.h>

namespace
{
// Exercises the toolkit widgets one at a time, mostly through their public getters. The fixture
// installs its own look-and-feel as the JUCE default, so widgets built in a test body draw and
// find colours through it. Tests that need a window on screen or keyboard focus begin with
// SOLVI_REQUIRE_DISPLAY, while the others use getters or snapshots of components that are never
// shown. Effects that arrive through the message loop are awaited with pumpMessagesUntil, which
// gets a condition and a limit of 2000 ms.
class WidgetsTest : public ::testing::Test
{
protected:
    WidgetsTest()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // The destructor body runs before members are destroyed, so the default stops referring to
    // lookAndFeel while it still exists. Passing null makes JUCE fall back to its own default.
    ~WidgetsTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    GUI_LookAndFeel lookAndFeel;
};

TEST_F (WidgetsTest, SwitchToggledWhileHiddenJumps)
{
    // A switch that is not on screen has no reason to animate.
    Solvi::IOSToggle hidden;
    hidden.setToggleState (true, juce::sendNotification);
    EXPECT_FLOAT_EQ (hidden.getPosition(), 1.0f);
    EXPECT_FALSE (hidden.isMoving());

    hidden.setToggleState (false, juce::dontSendNotification);
    // The image is thrown away; the snapshot is taken because it makes the switch paint, and
    // painting is where the silent change is picked up.
    hidden.createComponentSnapshot ({ 0, 0, 10, 10 });
    EXPECT_FLOAT_EQ (hidden.getPosition(), 0.0f) << "a silent change is noticed when drawn";
}

TEST_F (WidgetsTest, SwitchToggledOnScreenSlidesInFiveSteps)
{
    SOLVI_REQUIRE_DISPLAY();

    // 0.2 per tick of 60 Hz, so five ticks (about 83 ms).
    juce::Component window;
    Solvi::IOSToggle shown;
    window.setBounds (0, 0, 100, 40);
    window.addAndMakeVisible (shown);
    shown.setBounds (0, 0, 60, 30);
    window.addToDesktop (0);
    window.setVisible (true);

    // Without a showing window the switch would jump, as in the test above, and the checks on
    // movement would fail for the wrong reason.
    ASSERT_TRUE (shown.isShowing());

    shown.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (shown.isMoving());
    // No messages are pumped between the toggle and this check, so nothing that depends on the
    // message loop can have finished the slide.
    EXPECT_LT (shown.getPosition(), 1.0f);
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! shown.isMoving(); }, 2000));
    EXPECT_FLOAT_EQ (shown.getPosition(), 1.0f);
}

TEST_F (WidgetsTest, PathButtonJoinedOnTheLeftHasSquareLeftCorners)
{
    Solvi::PathButton button ("menu", "ellipsis-v.svg");
    button.setSize (40, 40);
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);   // the "on" background is opaque grey
    const auto background = lookAndFeel.findColour (Solvi::PathButton::backgroundOnColourId);

    auto corners = [&button]
    {
        // At scale 1 image pixels match component coordinates, so in a 40 pixel wide button x = 39
        // is the last column. Each call paints afresh and so sees the current connected edges.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        return std::pair { image.getPixelAt (0, 0), image.getPixelAt (39, 0) };
    };

    auto [left, right] = corners();
    EXPECT_NE (left, background) << "free corners are round";
    EXPECT_NE (right, background);

    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    std::tie (left, right) = corners();
    EXPECT_EQ (left, background);
    EXPECT_NE (right, background);
}

TEST_F (WidgetsTest, DisabledPathButtonGreysItsIconAndFades)
{
    Solvi::PathButton button ("settings", "cog.svg");
    EXPECT_TRUE (button.getWantsKeyboardFocus()) << "this theme lets small controls take focus";

    // Read before disabling, because the getter's answer depends on the enabled state and the
    // later check needs the original brightness. A brightness of 0.8, for example, must drop to
    // 0.3.
    const auto normal = button.getIconColour();
    button.setEnabled (false);

    const auto disabled = button.getIconColour();
    EXPECT_FLOAT_EQ (disabled.getSaturation(), 0.0f);
    EXPECT_NEAR (disabled.getBrightness(), normal.getBrightness() * 0.375f, 0.01f);
    // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back as roughly 0.502 or 0.498 and
    // needs the tolerance.
    EXPECT_NEAR (button.getAlpha(), 0.5f, 0.01f);
}

TEST_F (WidgetsTest, SearchHistoryShowsAtMostTenMatchingRows)
{
    Solvi::SearchEditor search ("cog.svg");
    search.setBounds (0, 0, 300, 30);

    juce::StringArray history;
    for (int i = 0; i < 15; ++i)
        history.add ("preset " + juce::String (i));
    history.add ("Bass");

    juce::StringArray removed;
    // The callback reads history by reference, so an entry removed by onRemoveEntry is already
    // gone at the next rebuild.
    search.historySource = [&history] { return history; };
    search.onRemoveEntry = [&] (const juce::String& entry) { removed.add (entry); history.removeString (entry); };

    search.rebuildHistory();
    EXPECT_TRUE (search.isListOpen());
    // With no search text all 16 entries match, and the list is cut to ten.
    EXPECT_EQ (search.getNumRows(), 10);
    // One row for the editor plus ten for the list: a row height of 30 would give 330.
    EXPECT_EQ (search.getHeight(), 11 * search.getRowHeight());

    // The text is set without a change message, so the rebuild has to be asked for explicitly.
    search.getEditor().setText ("BASS", false);
    search.rebuildHistory();
    ASSERT_EQ (search.getNumRows(), 1) << "filtered ignoring case";
    EXPECT_EQ (search.getRow (0)->getEntry(), "Bass");
    EXPECT_EQ (search.getRow (0)->getDeleteButton().getName(), "delete");

    // triggerClick posts the click instead of running it at once, hence the wait. The filter is
    // still "BASS", so removing that one match leaves no rows.
    search.getRow (0)->getDeleteButton().triggerClick();
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return search.getNumRows() == 0; }, 2000));
    EXPECT_EQ (removed, juce::StringArray { "Bass" });

    search.getEditor().clear();
    search.rebuildHistory();
    search.chooseEntry ("preset 3");
    EXPECT_EQ (search.getEditor().getText(), "preset 3");
    // The text changes at once but the list closes later, so the row count and height are checked
    // only after this wait.
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return ! search.isListOpen(); }, 2000));
    EXPECT_EQ (search.getNumRows(), 0);
    EXPECT_EQ (search.getHeight(), search.getRowHeight());
}

TEST_F (WidgetsTest, FocusHighlighterSkipsTextEditorsAndOptions)
{
    SOLVI_REQUIRE_DISPLAY();

    juce::Component root;
    root.setBounds (0, 0, 400, 300);
    juce::TextButton button ("Install"), options ("Options");
    juce::TextEditor editor;
    juce::Viewport viewport;
    juce::Component scrolled;
    juce::TextButton inner ("Inner");

    for (auto* c : std::initializer_list<juce::Component*> { &button, &options, &editor, &viewport })
        root.addAndMakeVisible (c);

    button.setBounds (20, 20, 100, 30);
    // Same class and size as the first button, so only its name, text and position set it apart.
    options.setName ("Options");
    options.setBounds (20, 60, 100, 30);
    editor.setBounds (20, 100, 100, 30);
    viewport.setBounds (200, 20, 150, 150);
    scrolled.setSize (150, 600);
    scrolled.addAndMakeVisible (inner);
    inner.setBounds (10, 300, 80, 30);
    // Passing false leaves ownership with this function; otherwise the viewport would delete an
    // object that lives on the stack.
    viewport.setViewedComponent (&scrolled, false);
    // The view now covers y 250 to 400 of the scrolled component, so inner, at 300, shows 50
    // pixels below the viewport's top.
    viewport.setViewPosition (0, 250);

    root.addToDesktop (0);
    root.setVisible (true);

    Solvi::FocusHighlighter highlighter (root);

    // Focus changes reach their listeners through the message loop.
    auto focus = [&highlighter] (juce::Component& component)
    {
        component.grabKeyboardFocus();
        // Returns false if the highlighter has not noticed the change within the limit, and the
        // ASSERT_TRUE at the call then ends the test.
        return Solvi::test::pumpMessagesUntil ([&] { return highlighter.getFocusedComponent() == &component; }, 2000);
    };

    ASSERT_TRUE (focus (button));
    EXPECT_TRUE (highlighter.isVisible());
    EXPECT_EQ (highlighter.getParentComponent(), &root);
    // A margin of 11 on each side turns (20, 20, 100, 30) into (9, 9, 122, 52).
    EXPECT_EQ (highlighter.getBounds(), button.getBounds().expanded (11));

    ASSERT_TRUE (focus (editor));
    EXPECT_FALSE (highlighter.isVisible()) << "text editors show their own focus";

    ASSERT_TRUE (focus (options));
    EXPECT_FALSE (highlighter.isVisible());

    ASSERT_TRUE (focus (inner));
    EXPECT_TRUE (highlighter.isVisible());
    EXPECT_EQ (highlighter.getParentComponent(), &viewport) << "clipped with the viewport";
    // Works out as 39: the scroll offset must be subtracted because the highlighter is now a child
    // of the viewport, not of the scrolled component.
    EXPECT_EQ (highlighter.getY(), 300 - 250 - 11) << "where the scrolled component shows";

    ASSERT_TRUE (focus (button));
    button.setBounds (40, 40, 100, 30);
    // Nothing is pumped after the move, so the highlighter must follow within setBounds itself, to
    // (29, 29, 122, 52).
    EXPECT_EQ (highlighter.getBounds(), button.getBounds().expanded (11)) << "follows its component";
}

TEST_F (WidgetsTest, SpinnerArcJoinsWithoutJumps)
{
    // The three pieces of the arc meet where they change over, and at the wrap.
    for (const auto phase : { 90.0f, 180.0f })
    {
        // The two phases are 0.001 degrees apart, so the 0.01 tolerance lets ordinary movement
        // through but not a jump.
        const auto before = Solvi::Spinner::arcAt (phase - 0.001f);
        const auto after = Solvi::Spinner::arcAt (phase);
        EXPECT_NEAR (before.from, after.from, 0.01f) << phase;
        EXPECT_NEAR (before.to, after.to, 0.01f) << phase;
    }

    const auto end = Solvi::Spinner::arcAt (359.999f);
    const auto start = Solvi::Spinner::arcAt (0.0f);
    // Only the length of the arc is compared at the wrap, so its absolute angles may differ by a
    // whole turn.
    EXPECT_NEAR (end.to - end.from, start.to - start.from, 0.01f) << "22.5 degrees at both ends";
}

TEST_F (WidgetsTest, CoverPlacesItsRingAndShadowsGrowAroundTheirTarget)
{
    // The ring: a square inside the cover, centred across it, at any size; on a cover too
    // small for it, none (never a negative size).
    Solvi::Cover cover;
    for (const auto& size : { juce::Point<int> (1000, 700), juce::Point<int> (700, 1000) })
    {
        cover.setSize (size.x, size.y);
        const auto ring = cover.getSpinnerBounds();
        EXPECT_FALSE (ring.isEmpty());
        EXPECT_EQ (ring.getWidth(), ring.getHeight());
        EXPECT_TRUE (cover.getLocalBounds().contains (ring));
        EXPECT_EQ (ring.getCentreX(), cover.getWidth() / 2);
    }
    cover.setSize (200, 200);
    EXPECT_TRUE (cover.getSpinnerBounds().isEmpty());

    // A shadow surrounds its window by the same margin on every side, even an empty one.
    for (const auto& target : { juce::Rectangle<int> (100, 100, 200, 50), juce::Rectangle<int> (100, 100, 0, 0) })
    {
        const auto shadow = Solvi::DesktopDropshadow::boundsFor (target);
        EXPECT_TRUE (shadow.contains (target) || target.isEmpty());
        // The margin is measured on the left side only; the comparison with expanded() then proves
        // the other three sides equal. For the empty target the shadow is a square of twice the
        // margin.
        const auto margin = target.getX() - shadow.getX();
        EXPECT_GT (margin, 0);
        EXPECT_EQ (shadow, target.expanded (margin));
    }
}
} // namespace
