// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/IconCache.h"
#include "ui/toolkit/IOSToggle.h"
#include "ui/toolkit/Palette.h"

#include <gtest/gtest.h>

namespace
{
// At scale 1 a pixel of the image is a pixel of the component, so tests can use component
// coordinates directly.
juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** How many pixels of the image have exactly this colour. */
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}

// Compares red, green and blue but not alpha. The small tolerance absorbs rounding from drawing
// and blending.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    GUI_LookAndFeel lookAndFeel;
};

TEST_F (LookAndFeelTest, ScrollBarShowsNoThumbWhenItCoversTheWholeTrack)
{
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&lookAndFeel);
    // Keeps the bar itself shown when there is nothing to scroll, so that the missing thumb is the
    // look and feel's doing.
    bar.setAutoHide (false);
    bar.setBounds (0, 0, 12, 200);
    const auto thumb = lookAndFeel.findColour (juce::ScrollBar::thumbColourId);

    bar.setRangeLimits (0.0, 100.0);
    bar.setCurrentRange (0.0, 100.0);
    EXPECT_EQ (countPixels (render (bar), thumb), 0) << "nothing to scroll, nothing to grab";

    // A quarter of the range makes the thumb about a quarter of the 200-px track, some 50 px long
    // and several wide. More than 50 exact matches are therefore expected even if its edges are
    // blended.
    bar.setCurrentRange (0.0, 25.0);
    EXPECT_GT (countPixels (render (bar), thumb), 50) << "a real thumb is drawn in the thumb colour";

    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, DisabledSwitchKeepsItsHueAtAThirdOfTheBrightness)
{
    Solvi::IOSToggle toggle;
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 60, 30);
    toggle.setToggleState (true, juce::sendNotification);
    // Fatal otherwise: with the knob still on its way, the pixel sampled below would belong to the
    // track.
    ASSERT_FLOAT_EQ (toggle.getPosition(), 1.0f) << "a switch nobody sees jumps";

    // The knob's centre: track right-aligned, 34 wide; knob 13 px at track x + 2 + 17.
    const auto knobCentre = juce::Point<int> (60 - 34 + 2 + 17 + 6, 15);
    // The track starts at 60 - 34 = 26 and the knob at 26 + 2 + 17 = 45, so its middle is at x 51.
    expectNear (render (toggle).getPixelAt (knobCentre.x, knobCentre.y), Palette::green);

    toggle.setEnabled (false);
    const auto disabled = render (toggle).getPixelAt (knobCentre.x, knobCentre.y);
    EXPECT_NEAR (disabled.getHue(), Palette::green.getHue(), 0.01f);
    EXPECT_NEAR (disabled.getSaturation(), Palette::green.getSaturation(), 0.02f);
    // Only brightness drops, to three eighths. Hue and saturation get small tolerances because
    // dark colours round more coarsely in 8 bits.
    EXPECT_NEAR (disabled.getBrightness(), Palette::green.getBrightness() * 0.375f, 0.01f);

    toggle.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ProgressBarFillsItsShareGreenOnADarkTrack)
{
    // The bar keeps a reference to this variable, so it is declared first and outlives the bar.
    // The share being drawn is passed separately and does not come from here.
    double progress = 0.0;
    juce::ProgressBar bar (progress);

    for (const auto share : { 0.0, 0.25, 1.0 })
    {
        // A fresh image for each share, so that no green is left from the previous round.
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        lookAndFeel.drawProgressBar (g, bar, 200, 20, share, {});

        // For a share of 0.25 the fill ends at 50. The check allows 4 px for the edge, so 45 is
        // still green (45 < 46) and 55 is track. At 0 no sample is green, and at 1 even 190 is
        // (190 < 196).
        const auto filledUpTo = (int) (200 * share);
        for (const auto x : { 10, 45, 55, 100, 190 })
            EXPECT_EQ (image.getPixelAt (x, 10), x < filledUpTo - 4 ? Palette::green : Palette::sidebar)
                << "share " << share << " at x " << x;
    }
}

TEST_F (LookAndFeelTest, UnknownWeightFallsBackToTheRegularTypeface)
{
    const auto regular = lookAndFeel.getTypefaceForWeight (400);
    ASSERT_NE (regular, nullptr) << "the embedded Inter typefaces load";
    // Bold has to differ from regular, or the fallback checks below could not tell the two apart.
    EXPECT_NE (lookAndFeel.getTypefaceForWeight (700), regular);

    // 450 and 900 are not rounded to the nearest known weight: anything unknown becomes regular,
    // even on the bold side.
    for (const auto weight : { 0, 450, 900 })
        EXPECT_EQ (lookAndFeel.getTypefaceForWeight (weight), regular) << weight;

    const auto font = lookAndFeel.getFont (900, 20.0f);
    EXPECT_EQ (font.getTypefacePtr(), regular);
    // The requested size is scaled to the typeface's height: 20 becomes about 22.06. This applies
    // to the fallback as well.
    EXPECT_NEAR (font.getHeight(), 20.0f * 1.10315f, 0.001f);
    EXPECT_NEAR (font.getExtraKerningFactor(), -0.02f, 0.0001f);

    // Fonts made by name ask the look and feel: bold maps to 700, anything else to 400.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)),
               lookAndFeel.getTypefaceForWeight (700));
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (12.0f)), regular);
}

TEST_F (LookAndFeelTest, TooltipNearTheBottomRightCornerOpensAboveAndLeftInsideTheArea)
{
    const juce::Rectangle<int> area (0, 0, 1920, 1080);
    const auto text = juce::String ("Install every expansion\n#Shown dimmed");

    // A tooltip 632 px wide cannot open to the right of x 1900 on a 1920-px area, nor below y
    // 1070, so it flips to the other side of the pointer on both axes.
    const auto corner = lookAndFeel.getTooltipBounds (text, { 1900, 1070 }, area);
    EXPECT_LE (corner.getRight(), 1900);
    EXPECT_LE (corner.getBottom(), 1070);
    EXPECT_TRUE (area.contains (corner));
    EXPECT_EQ (corner.getWidth(), 632);

    const auto topLeft = lookAndFeel.getTooltipBounds (text, { 100, 100 }, area);
    // With enough room it opens 16 px right of the pointer and 5 px below it.
    EXPECT_EQ (topLeft.getPosition(), juce::Point<int> (116, 105));

    // Pushed back into the area rather than cut off.
    const auto cramped = lookAndFeel.getTooltipBounds (text, { 1000, 1075 }, { 400, 0, 700, 1080 });
    // The area spans x 400 to 1100. To the right, 1000 + 632 is too far, and to the left, 1000 -
    // 632 = 368 falls short of 400, so the tooltip has to be shifted.
    EXPECT_GE (cramped.getX(), 400);
}

TEST_F (LookAndFeelTest, ThemeDrawsOnlyTheMainWindowsTitleBar)
{
    // The bare name or the name with a version counts. A matching beginning is not enough, as the
    // log window's title shows.
    EXPECT_TRUE (GUI_LookAndFeel::isMainWindowTitle ("Solvi Depot"));
    EXPECT_TRUE (GUI_LookAndFeel::isMainWindowTitle ("Solvi Depot 3.0.23"));
    EXPECT_FALSE (GUI_LookAndFeel::isMainWindowTitle ("Solvi Depot Log"));
    EXPECT_FALSE (GUI_LookAndFeel::isMainWindowTitle ("Solvi DepotX"));

    // The last argument keeps the window off the desktop, so the test needs no display.
    juce::DocumentWindow other ("Log", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    juce::Image image (juce::Image::ARGB, 300, 26, true);
    juce::Graphics g (image);
    lookAndFeel.drawDocumentWindowTitleBar (other, g, 300, 26, 0, 300, nullptr, false);
    // This check comes before the main window is drawn into the same image: in the other order,
    // the header colour could be a leftover.
    EXPECT_NE (image.getPixelAt (2, 2), Palette::header) << "another window gets the framework's title bar";

    juce::DocumentWindow main ("Solvi Depot 3.0.23", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    lookAndFeel.drawDocumentWindowTitleBar (main, g, 300, 26, 0, 300, nullptr, false);
    EXPECT_EQ (image.getPixelAt (2, 2), Palette::header);
}

TEST_F (LookAndFeelTest, WindowButtonsSitRightToLeftCloseFirst)
{
    // The look and feel hands over ownership of the buttons it creates, so each goes straight into
    // a smart pointer.
    std::unique_ptr<juce::Button> minimise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_TRUE (minimise && maximise && close);
    // The framework's button flags are 1, 2 and 4, so 8 names no button and must give null.
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (8), nullptr);

    juce::DocumentWindow window ("Solvi Depot", juce::Colours::black, 0, false);
    lookAndFeel.positionDocumentWindowButtons (window, 0, 0, 1000, 26, minimise.get(), maximise.get(), close.get(), false);
    // Each button is 44 px wide, counted from the right: 1000 - 44 = 956, then 912, then 868. The
    // height is a fixed 30, not the 26 of the title bar.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (956, 0, 44, 30));
    EXPECT_EQ (maximise->getX(), 912);
    EXPECT_EQ (minimise->getX(), 868);
}

TEST_F (LookAndFeelTest, IconOutlinesAreParsedOnceForTheSameArea)
{
    // The cache is shared by the whole process, so entries from earlier tests would spoil the
    // counts below.
    Solvi::IconCache::clear();
    const juce::Rectangle<float> area (0, 0, 24, 24);

    const auto first = lookAndFeel.getIconPath ("cog.svg", area);
    ASSERT_FALSE (first.isEmpty()) << "embedded icons are found by file name";
    // The outline is fitted into the area. The slight expansion allows for floating-point
    // rounding.
    EXPECT_TRUE (area.expanded (0.01f).contains (first.getBounds()));
    EXPECT_EQ (Solvi::IconCache::size(), 1);

    EXPECT_TRUE (lookAndFeel.getIconPath ("cog.svg", area) == first);
    EXPECT_EQ (Solvi::IconCache::size(), 1);

    const auto larger = lookAndFeel.getIconPath ("cog.svg", area * 2.0f);
    // Doubling the area should double the outline. Asking for 1.5 times leaves room for rounding
    // but still rules out the old path being returned.
    EXPECT_GT (larger.getBounds().getWidth(), first.getBounds().getWidth() * 1.5f);
    EXPECT_EQ (Solvi::IconCache::size(), 1) << "a new area replaces the entry";

    // An inline icon carries its drawing in the name itself: a label up to the slash, then the SVG
    // text.
    EXPECT_FALSE (lookAndFeel.getIconPath ("inline:dot/<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\">"
                                           "<circle cx=\"2\" cy=\"2\" r=\"1\"/></svg>", area).isEmpty());
    // An unknown name gives an empty path rather than an error, so a caller simply draws nothing.
    EXPECT_TRUE (lookAndFeel.getIconPath ("no-such-icon.svg", area).isEmpty());

    lookAndFeel.clearIconCache();
    EXPECT_EQ (Solvi::IconCache::size(), 0);
}
} // namespace
