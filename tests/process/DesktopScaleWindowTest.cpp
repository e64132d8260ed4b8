// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a 4K desktop at 200 %: an Xvfb of 3840 × 2160 of the test's own with
// xsettingsd serving Gdk/WindowScalingFactor 2, as GNOME on X11 does. The window and what
// it draws follow the desktop's scale, and the settings' Scale choice holds at once. Judged
// by the window's size as the X server reports it and by pictures of the screen.
#include "support/DesktopDriver.h"
#include "support/DesktopWithSettings.h"
#include "support/ProgramWindowTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
using Solvi::test::DesktopDriver;
using Solvi::test::titleBarHeight;
using Solvi::test::waitFor;
using Solvi::test::windowTitle;

/** Where things are in the window, in its logical pixels, and where that is on the screen
    at `scale` device pixels each. The layout is the one AppWindowTest and
    SettingsWindowTest work from: a 168-px sidebar, pages 28 px down. */
struct ScaledLayout
{
    juce::Rectangle<int> window;
    int scale = 1;

    juce::Point<int> onScreen (int x, int y) const { return window.getPosition() + juce::Point<int> (x, titleBarHeight + y) * scale; }
    juce::Rectangle<int> onScreen (juce::Rectangle<int> area) const
    {
        return juce::Rectangle<int> (onScreen (area.getX(), area.getY()), onScreen (area.getRight(), area.getBottom()));
    }
    int contentHeight() const { return window.getHeight() / scale - titleBarHeight; }

    juce::Point<int> familyButton (int index) const { return onScreen (84, 145 + 44 * index + 19); }
    juce::Point<int> settingsButton() const { return onScreen (84, contentHeight() - 57 + 19); }
    /** The square top of card `index` in the first row of a family page: the cover. */
    juce::Rectangle<int> cover (int index) const { return onScreen ({ 168 + 56 + 172 * index, 28 + 232 + 35 + 101 + 35, 137, 137 }); }
};

/** Brightness of a pixel, 0 to 255. */
int brightness (juce::Colour c)
{
    return (c.getRed() * 299 + c.getGreen() * 587 + c.getBlue() * 114) / 1000;
}

/** How steep the edges are: the mean of the largest hundredth of the steps in brightness
    between neighbouring pixels. A picture drawn at a lower resolution and enlarged spreads
    each edge over more pixels, each step smaller. */
double steepness (const juce::Image& image)
{
    std::vector<int> steps;
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
        {
            const auto here = brightness (image.getPixelAt (x, y));
            steps.push_back (std::abs (brightness (image.getPixelAt (x + 1, y)) - here));
            steps.push_back (std::abs (brightness (image.getPixelAt (x, y + 1)) - here));
        }

    const auto steepest = std::max<size_t> (1, steps.size() / 100);
    std::partial_sort (steps.begin(), steps.begin() + (std::ptrdiff_t) steepest, steps.end(), std::greater<>());
    return std::accumulate (steps.begin(), steps.begin() + (std::ptrdiff_t) steepest, 0.0) / (double) steepest;
}

/** `image` drawn into `size`, smoothly, as the framework draws a picture made for another scale. */
juce::Image resized (const juce::Image& image, juce::Point<int> size)
{
    juce::Image result (juce::Image::RGB, size.x, size.y, true);
    juce::Graphics g (result);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImage (image, result.getBounds().toFloat());
    return result;
}

/** The mean difference of the two pictures' brightness, pixel by pixel. */
double difference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            sum += std::abs (brightness (a.getPixelAt (x, y)) - brightness (b.getPixelAt (x, y)));
    return sum / (a.getWidth() * a.getHeight());
}

class DesktopScaleWindowTest : public Solvi::test::ProgramWindowTest
{
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        desktop = std::make_unique<Solvi::test::DesktopWithSettings> (sandbox.root().getChildFile ("desktop"), juce::Point<int> (3840, 2160),
                                                                      "Gdk/WindowScalingFactor 2\n");
        ASSERT_TRUE (desktop->failure().isEmpty()) << desktop->failure();
    }

    void TearDown() override
    {
        // The picture of a failure is taken on the test's own display, before it ends.
        ProgramWindowTest::TearDown();
        app.reset();
        desktop.reset();
    }

    /** The window's bounds as the X server has them now. */
    static juce::Rectangle<int> windowBounds()
    {
        return DesktopDriver::waitForWindow (windowTitle, 5000).value_or (juce::Rectangle<int>());
    }

    /** The screen in `area` once it shows something and has stopped changing: two looks
        alike, 300 ms apart. */
    static juce::Image settled (juce::Rectangle<int> area)
    {
        juce::Image previous, result;
        const auto steady = waitFor ([&]
        {
            previous = std::exchange (result, DesktopDriver::screenshot().getClippedImage (area));
            return previous.isValid() && steepness (result) > 10.0 && difference (previous, result) == 0.0;
        }, 20000);
        EXPECT_TRUE (steady) << "the screen at " << area.toString() << " kept changing or stayed empty";
        return result;
    }

    std::unique_ptr<Solvi::test::DesktopWithSettings> desktop;
};

TEST_F (DesktopScaleWindowTest, AtTwoHundredPercentTheWindowIsTwiceAsLargeAndItsCardsAreDrawnForTheScreen)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser ([this] (const juce::String& family) { return sandbox.home().getChildFile ("Libraries").getChildFile (family); }));
    ASSERT_TRUE (startProgram());
    ASSERT_TRUE (waitForLine ("Interface scale 200 % (the desktop's)")) << app->output();

    // The default size is the narrowest content and 90 % of the screen's height, both in
    // logical pixels: 1113 × 972 of the 1920 × 1080 the screen has at 200 %.
    ScaledLayout layout { window, 2 };
    EXPECT_EQ (window.getWidth(), 2 * 1113);
    EXPECT_EQ (window.getHeight(), 2 * 972);
    EXPECT_TRUE (juce::Rectangle<int> (3840, 2160).contains (window));

    // The first family's page once its products are known; the third card has a vector icon.
    // The log writes product names with no-break spaces, as the cards show them.
    ASSERT_TRUE (waitForLine (juce::String ("Tramor_Lofi_Tapes").replaceCharacter ('_', (juce::juce_wchar) 0x00a0) + ": Files missing"))
        << app->output();
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    const auto sharp = settled (layout.cover (2));
    keepScreen ("hidpi-family", window);

    // "Scale" is the sixth row of the settings' last panel, "Advanced", whose bottom may lie
    // below the page: the page is found by its panels' colour, the lowest panel at the left
    // of the page, and the row from that panel's top (the title's 54, five rows of 35, half
    // of the box's 24).
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.settingsButton()), logShows ("Settings page shown"), "the settings button"));
    const auto page = settled (layout.onScreen ({ 168, 0, 945, layout.contentHeight() }));
    const juce::Colour panelColour (21, 26, 32);
    int panelBottom = -1;
    for (int y = page.getHeight() - 1; y >= 0 && panelBottom < 0; --y)
        if (page.getPixelAt (2 * 24, y) == panelColour)
            panelBottom = y / 2;
    ASSERT_GT (panelBottom, 0) << "no panel on the settings page";
    int panelTop = panelBottom;
    while (panelTop > 0 && page.getPixelAt (2 * 24, 2 * (panelTop - 1)) == panelColour)
        --panelTop;
    const auto scaleBox = layout.onScreen (168 + 30 + 590 - 75, panelTop + 54 + 35 * 5 + 12);
    keepScreen ("hidpi-settings", window);

    // Its menu, which opens on the entry chosen (Automatic), then the next one (100 %) by
    // keyboard once the menu is up. Only once: a second try would go one entry further.
    const auto aroundBox = juce::Rectangle<int> (2 * 300, 2 * 200).withCentre (scaleBox);
    const auto before = DesktopDriver::screenshot().getClippedImage (aroundBox);
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (scaleBox),
                                       [&] { return difference (before, DesktopDriver::screenshot().getClippedImage (aroundBox)) > 0.5; },
                                       "the Scale box"));
    ASSERT_TRUE (DesktopDriver::key ("Down Return"));
    ASSERT_TRUE (waitForLine ("Interface scale 100 % (chosen in the settings)")) << app->output();

    // At once: the same window at a device pixel per logical pixel, where it was.
    ASSERT_TRUE (waitFor ([&] { return windowBounds().getWidth() == 1113; }, 10000)) << windowBounds().toString();
    const auto atOne = windowBounds();
    EXPECT_EQ (atOne.getHeight(), 972);
    EXPECT_EQ (atOne.getPosition() * 2, window.getPosition());

    // The same card drawn for one device pixel per logical pixel.
    ScaledLayout unscaled { atOne, 1 };
    const auto settingsThere = settled (unscaled.cover (2));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (unscaled.familyButton (0)),
                                       [&] { return difference (settingsThere, DesktopDriver::screenshot().getClippedImage (unscaled.cover (2))) > 5.0; },
                                       "the Tramor button"));
    const auto small = settled (unscaled.cover (2));

    // The card at 200 % shows what it shows at 100 %, with the detail of a picture drawn
    // for 200 %: a picture drawn for 100 % and enlarged has far less.
    const auto enlarged = resized (small, { sharp.getWidth(), sharp.getHeight() });
    EXPECT_LT (difference (resized (sharp, { small.getWidth(), small.getHeight() }), small), 4.0) << "the same card";
    EXPECT_GT (steepness (sharp), 1.4 * steepness (enlarged)) << "sharp " << steepness (sharp) << ", enlarged " << steepness (enlarged);
}

TEST_F (DesktopScaleWindowTest, WhereTheFrameworkFindsTheDesktopsScaleItIsNotAppliedTwice)
{
    // With a work area on the root window the framework reads Gdk/WindowScalingFactor on its
    // own; the program adds nothing to it.
    ASSERT_TRUE (desktop->announceWorkArea());
    ASSERT_TRUE (startProgram());
    ASSERT_TRUE (waitForLine ("Interface scale 200 % (the desktop's)")) << app->output();
    EXPECT_EQ (window.getWidth(), 2 * 1113);
    EXPECT_EQ (window.getHeight(), 2 * 972);
}
} // namespace
