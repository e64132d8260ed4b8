// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in a window of its own on the test's display: keys enter through the window's
// peer as X delivers them, mouse presses likewise.
#include "diagnostics/Logging.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/toolkit/FocusHighlighter.h"
#include "ui/toolkit/GridView.h"
#include "ui/toolkit/InputTrace.h"
#include "ui/toolkit/WindowKeys.h"

#include <gtest/gtest.h>

namespace
{
/** A control with a context menu, and a button of its own inside it. */
struct MenuOwner : public juce::Component,
                   public Solvi::ContextMenuSource
{
    MenuOwner()
    {
        inner.setBounds (10, 10, 80, 30);
        addAndMakeVisible (inner);
    }

    void showContextMenuFromKeyboard() override { ++menusShown; }

    juce::TextButton inner { "inner" };
    int menusShown = 0;
};

/** Items that are buttons, three to a row. */
struct ButtonModel : public Solvi::GridViewModel
{
    int getNumItems() override { return 6; }

    juce::Component* refreshComponentForItem (int index, bool, juce::Component* existing) override
    {
        auto* item = existing != nullptr ? existing : new juce::TextButton ("item " + juce::String (index));
        item->setSize (100, 100);
        return item;
    }
};

/** A window like the main one: a button, a control with a menu, a grid of buttons, the
    window's keys and a focus ring that follows the keyboard. */
struct KeyboardWindow : public juce::Component,
                        public Solvi::DialogHost::Owner
{
    KeyboardWindow()
    {
        setSize (900, 600);
        button.onClick = [this] { ++clicks; };
        button.setBounds (20, 20, 160, 30);
        addAndMakeVisible (button);
        menuOwner.setBounds (20, 70, 100, 50);
        addAndMakeVisible (menuOwner);
        grid.setModel (&model);
        // As on the pages: the items take the focus, not the grid.
        grid.setWantsKeyboardFocus (false);
        grid.setBounds (20, 140, 360, 250);
        addAndMakeVisible (grid);
        grid.updateContent();

        highlighter.followKeyboardUse();
        addChildComponent (highlighter);
        keys.onKey = [this] (const juce::KeyPress& key)
        {
            if (! key.getModifiers().isCommandDown())
                return false;
            shortcuts.add (key.getTextDescription());
            return true;
        };
        addToDesktop (0);
        setVisible (true);
    }

    Solvi::DialogHost& getDialogHost() override { return host; }

    bool press (const juce::KeyPress& key) { return getPeer()->handleKeyPress (key); }

    void mousePress (juce::Point<int> position)
    {
        const auto at = position.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure, 0.0f, time);
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                     juce::MouseInputSource::defaultPressure, 0.0f, time + 1);
    }

    bool focusOn (juce::Component& component)
    {
        return Solvi::test::pumpMessagesUntil ([&]
                                               {
                                                   component.grabKeyboardFocus();
                                                   return component.hasKeyboardFocus (false);
                                               },
                                               5000);
    }

    juce::Component* itemButton (int index) { return grid.getItemComponent (index)->getCustomComponent(); }

    Solvi::DialogHost host { *this, nullptr };
    juce::TextButton button { "button" };
    MenuOwner menuOwner;
    ButtonModel model;
    Solvi::GridView grid;
    Solvi::FocusHighlighter highlighter { *this };
    Solvi::WindowKeys keys { *this };
    juce::StringArray shortcuts;
    int clicks = 0;
};

class KeyboardTest : public ::testing::Test
{
protected:
    KeyboardTest()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~KeyboardTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    GUI_LookAndFeel lookAndFeel;
};

TEST_F (KeyboardTest, SpacePressesTheFocusedButtonAndTheMenuKeysOpenTheNearestMenu)
{
    SOLVI_REQUIRE_DISPLAY();
    KeyboardWindow window;
    ASSERT_TRUE (window.focusOn (window.button)) << "the window never got the focus";

    EXPECT_TRUE (window.press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return window.clicks == 1; }, 2000)) << "Space clicks as the mouse does";

    // Shift+F10 from a control inside one with a menu opens that menu; a button without one has none.
    const juce::KeyPress shiftF10 (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE (window.press (shiftF10));
    ASSERT_TRUE (window.focusOn (window.menuOwner.inner));
    EXPECT_TRUE (window.press (shiftF10));
    EXPECT_EQ (window.menuOwner.menusShown, 1);

    // What nothing took is the window's shortcut; Space is not, even where no button has the focus.
    EXPECT_TRUE (window.press (juce::KeyPress ('1', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (window.focusOn (*window.itemButton (0)));
    EXPECT_TRUE (window.press (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_EQ (window.shortcuts.size(), 2);
    EXPECT_EQ (window.shortcuts[0], juce::KeyPress ('1', juce::ModifierKeys::commandModifier, 0).getTextDescription());
    EXPECT_EQ (window.shortcuts[1], juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0).getTextDescription());

    // An open dialog takes every key: no click, no menu, no shortcut behind it.
    ASSERT_TRUE (window.focusOn (window.menuOwner.inner));
    window.host.showDialog ("Uninstall", "Remove *Zorvan*?", " Keep | Uninstall ", [] (int) {});
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return window.host.getDialog().isShown(); }, 2000));
    for (const auto& key : { shiftF10, juce::KeyPress ('2', juce::ModifierKeys::commandModifier, 0) })
        window.press (key);
    EXPECT_EQ (window.menuOwner.menusShown, 1);
    EXPECT_EQ (window.shortcuts.size(), 2);
}

TEST_F (KeyboardTest, TheFocusRingShowsAfterAKeyAndGoesAtAMousePress)
{
    SOLVI_REQUIRE_DISPLAY();
    KeyboardWindow window;
    ASSERT_TRUE (window.focusOn (window.button));

    const auto ringed = [&] { return window.highlighter.isVisible() && window.highlighter.getAlpha() > 0.0f
                                     && window.highlighter.getBounds().contains (window.button.getBounds()); };
    EXPECT_FALSE (ringed()) << "a focus nobody moved by keys shows no ring";

    window.press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (window.menuOwner.inner.hasKeyboardFocus (false)) << "Tab moves on in reading order";
    const auto inner = window.getLocalArea (&window.menuOwner, window.menuOwner.inner.getBounds());
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return window.highlighter.isVisible() && window.highlighter.getAlpha() > 0.0f
                                                              && window.highlighter.getBounds().contains (inner); }, 2000))
        << "the key shows the ring, which follows the focus";
    window.press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil (ringed, 2000)) << "Shift+Tab moves back and the ring with it";

    window.mousePress ({ 600, 500 });
    EXPECT_EQ (window.highlighter.getAlpha(), 0.0f) << "the mouse is in use again";
    EXPECT_TRUE (window.button.hasKeyboardFocus (false));

    // With the focus on nothing (a dialog closed, the window was activated), Tab still
    // enters the window: at its first control, or with Shift at its last.
    juce::Component::unfocusAllComponents();
    window.press (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (window.button.hasKeyboardFocus (false));
    juce::Component::unfocusAllComponents();
    window.press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (window.itemButton (5)->hasKeyboardFocus (false));
}

TEST_F (KeyboardTest, TheFocusEntersTheGridSelectingItsItemAndFollowsTheArrows)
{
    SOLVI_REQUIRE_DISPLAY();
    KeyboardWindow window;
    ASSERT_TRUE (window.focusOn (window.menuOwner.inner));

    window.press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (window.itemButton (0)->hasKeyboardFocus (false)) << "Tab reaches the first item";
    EXPECT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return window.grid.getLastItemSelected() == 0; }, 2000)) << "and selects it";

    // Right along the row, Down to the row below, Left back; the focus goes with the selection.
    const std::pair<int, int> moves[] = { { juce::KeyPress::rightKey, 1 }, { juce::KeyPress::downKey, 4 },
                                          { juce::KeyPress::leftKey, 3 }, { juce::KeyPress::upKey, 0 } };
    for (const auto& [key, item] : moves)
    {
        EXPECT_TRUE (window.press (juce::KeyPress (key)));
        EXPECT_EQ (window.grid.getLastItemSelected(), item);
        EXPECT_TRUE (window.itemButton (item)->hasKeyboardFocus (false)) << "item " << item;
    }
}

TEST_F (KeyboardTest, TheInputTraceLogsEveryPressAndKeyButNoPasswordBeforeAnyControlTakesIt)
{
    SOLVI_REQUIRE_DISPLAY();
    KeyboardWindow window;
    juce::TextEditor password;
    password.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    password.setBounds (420, 20, 200, 30);
    window.addAndMakeVisible (password);
    Solvi::InputTrace trace;
    const auto from = Solvi::Logging::getInstance()->getEntries().size();
    const auto traced = [from]
    {
        juce::StringArray lines;
        const auto entries = Solvi::Logging::getInstance()->getEntries();
        for (auto i = from; i < entries.size(); ++i)
            if (entries[i].text.startsWith ("Input: "))
                lines.add (entries[i].text);
        return lines;
    };

    // The trace moves to a new focus after the others, by a message: one posted later has
    // come once it has.
    const auto afterFocusMessages = []
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return Solvi::test::pumpMessagesUntil ([done] { return *done; }, 2000);
    };
    ASSERT_TRUE (window.focusOn (window.button));
    ASSERT_TRUE (afterFocusMessages());
    window.press (juce::KeyPress (juce::KeyPress::spaceKey)); // the window's keys take it
    ASSERT_TRUE (window.focusOn (password));
    ASSERT_TRUE (afterFocusMessages());
    window.press (juce::KeyPress ('s', 0, 's'));
    window.mousePress ({ 600, 500 });

    // An open dialog's key router takes Escape; the trace has it first all the same.
    window.host.showDialog ("Uninstall", "Remove *Zorvan*?", " Keep | Uninstall ", [] (int) {});
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return window.host.getDialog().isShown(); }, 2000));
    ASSERT_TRUE (afterFocusMessages());
    window.press (juce::KeyPress (juce::KeyPress::escapeKey));

    const auto screen = window.getScreenPosition() + juce::Point<int> { 600, 500 };
    EXPECT_EQ (traced(), (juce::StringArray { "Input: key spacebar", "Input: key in a password field",
                                               "Input: mouse down at " + juce::String (screen.x) + ", " + juce::String (screen.y),
                                               "Input: key escape" }));
    EXPECT_EQ (window.clicks, 1);
    EXPECT_FALSE (window.host.getDialog().isShown()) << "the router had Escape after the trace";
}
} // namespace
