// SPDX-License-Identifier: GPL-3.0-or-later
// The interface scale on the test's display: real windows grow with it and keep their
// logical size, windows that no longer fit come back onto the screen, and a dialog's
// frozen backdrop has the device's pixels.
#include "support/Display.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/ModalDialog.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::InterfaceScale;

struct Window : public juce::DocumentWindow
{
    Window (juce::Rectangle<int> bounds, juce::Point<int> minimum)
        : juce::DocumentWindow ("scaled", juce::Colours::darkgrey, 0, true)
    {
        setResizeLimits (minimum.x, minimum.y, 10000, 10000);
        setBounds (bounds);
        setVisible (true);
    }

    juce::Rectangle<int> deviceBounds() const { return getPeer()->getBounds(); }
};

class InterfaceScaleTest : public ::testing::Test
{
protected:
    InterfaceScaleTest()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~InterfaceScaleTest() override
    {
        InterfaceScale::set (1.0);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    GUI_LookAndFeel lookAndFeel;
};

TEST_F (InterfaceScaleTest, WindowsKeepTheirLogicalSizeAndComeBackOntoTheScreen)
{
    SOLVI_REQUIRE_DISPLAY();
    // The test's Xvfb has no settings manager and no window manager: the framework finds
    // no desktop scale of its own.
    ASSERT_DOUBLE_EQ (InterfaceScale::current(), 1.0);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    Window small ({ 100, 20, 800, 500 }, { 400, 300 });
    Window large ({ screen.getWidth() - 1300, screen.getHeight() - 760, 1200, 700 }, { 900, 500 });
    ASSERT_EQ (small.deviceBounds(), juce::Rectangle<int> (100, 20, 800, 500));

    InterfaceScale::set (2.0);
    EXPECT_DOUBLE_EQ (InterfaceScale::current(), 2.0);
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (100, 20, 800, 500)) << "its logical size is kept";
    EXPECT_EQ (small.deviceBounds(), juce::Rectangle<int> (200, 40, 1600, 1000)) << "twice as large on the screen";
    EXPECT_FLOAT_EQ (InterfaceScale::of (small), 2.0f);

    // Half the screen's logical size is left: the large window is shrunk to it, but no
    // further than its minimum, and moved onto it.
    const auto half = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (half.getWidth(), screen.getWidth() / 2);
    EXPECT_TRUE (half.contains (large.getBounds())) << large.getBounds().toString();
    EXPECT_EQ (large.getWidth(), juce::jmin (1200, half.getWidth()));
    EXPECT_EQ (large.getHeight(), juce::jmax (500, juce::jmin (700, half.getHeight())));

    InterfaceScale::set (1.0);
    EXPECT_EQ (small.deviceBounds(), juce::Rectangle<int> (100, 20, 800, 500)) << "and back";
}

TEST_F (InterfaceScaleTest, ADialogsFrozenBackdropHasTheDevicesPixels)
{
    SOLVI_REQUIRE_DISPLAY();
    InterfaceScale::set (2.0);

    Window window ({ 40, 40, 600, 400 }, {});
    auto* content = new juce::Component();
    window.setContentOwned (content, false);
    content->setSize (600, 400);

    Solvi::ModalDialog dialog ("Scaled", "A question over a sharp window", { "OK" });
    dialog.show (*content);
    const auto& backdrop = dialog.getWrapper().getFrozenPicture();
    EXPECT_EQ (backdrop.getWidth(), 2 * content->getWidth());
    EXPECT_EQ (backdrop.getHeight(), 2 * content->getHeight());
    dialog.hide();
}
} // namespace
