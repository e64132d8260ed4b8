// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/MarkdownViewerComponent.h"

#include <gtest/gtest.h>

namespace
{
using Viewer = Solvi::MarkdownViewerComponent;

// Returns null when the item is not text, so a test can check the kind and the content in one
// step. Item 0 is an extra one in front, which makes the index equal to the source line counted
// from 1. The pointer belongs to the viewer's document.
const Solvi::MarkdownText* textAt (const Viewer& viewer, int index)
{
    return dynamic_cast<const Solvi::MarkdownText*> (&viewer.getDocument().getItem (index));
}

TEST (MarkdownViewerTest, RulesBlankLinesAndTextAreToldApartByTheirStart)
{
    // Six lines: three kinds of rule, a line of spaces, a line starting with two asterisks, and
    // plain text.
    Viewer viewer ("---text after a rule\n***\n___\n   \n**not a list** item\nplain");
    viewer.setSize (500, 400);
    const auto& document = viewer.getDocument();

    ASSERT_EQ (document.size(), 7) << "a plain item first, then one per line";
    EXPECT_EQ (document.getItem (0).getHeight(), 0.0f);

    for (const auto i : { 1, 2, 3 })
    {
        EXPECT_NE (dynamic_cast<const Solvi::MarkdownLine*> (&document.getItem (i)), nullptr) << i;
        EXPECT_EQ (document.getItem (i).getHeight(), 15.0f);
    }

    // A line holding nothing but spaces counts as blank.
    EXPECT_NE (dynamic_cast<const Solvi::MarkdownVSpace*> (&document.getItem (4)), nullptr);
    EXPECT_FALSE (viewer.getDocumentText().contains ("text after a rule")) << "text behind a rule is lost";

    // The line starts with an asterisk, but no space follows it, so it must not become a list
    // item.
    const auto* stars = textAt (viewer, 5);
    ASSERT_NE (stars, nullptr);
    EXPECT_TRUE (stars->getBullet().isEmpty());
    EXPECT_EQ (stars->getPlainText(), "**not a list** item") << "asterisks are shown as typed";
    EXPECT_EQ (stars->getIndent(), 0.0f);
}

TEST (MarkdownViewerTest, ListItemsShowTheirMarkersInTheBulletColumn)
{
    Viewer viewer ("3. third step\n- dash\n\t* nested star\n+ plus\n12.twelve");
    viewer.setSize (500, 400);

    struct Expected
    {
        int index;
        const char* bullet;
        const char* text;
        float indent;
    };

    // Dashes and stars share one bullet sign, while "+" and numbers appear as typed. A number
    // needs no space after its dot, as "12.twelve" shows. The indent is the 14-pixel bullet column
    // plus 7 for each leading column, and a tab counts as four: 14 + 28 = 42.
    for (const auto& e : { Expected { 1, "3.", "third step", 14.0f },
                           Expected { 2, "\xe2\x80\xa2", "dash", 14.0f },
                           Expected { 3, "\xe2\x80\xa2", "nested star", 14.0f + 7.0f * 4.0f },
                           Expected { 4, "+", "plus", 14.0f },
                           Expected { 5, "12.", "twelve", 14.0f } })
    {
        const auto* item = textAt (viewer, e.index);
        ASSERT_NE (item, nullptr) << e.index;
        // Decoded explicitly as UTF-8, because a juce::String built from a plain char pointer
        // expects ASCII.
        EXPECT_EQ (item->getBullet(), juce::String (juce::CharPointer_UTF8 (e.bullet))) << e.index;
        EXPECT_EQ (item->getPlainText(), e.text) << e.index;
        EXPECT_EQ (item->getBulletWidth(), 14.0f) << e.index;
        EXPECT_EQ (item->getIndent(), e.indent) << e.index;
    }
}

TEST (MarkdownViewerTest, ParagraphBelowAListItemContinuesItsIndent)
{
    Viewer viewer ("  - item\ncontinued here\n\nfresh paragraph");
    viewer.setSize (500, 400);

    const auto* item = textAt (viewer, 1);
    const auto* continued = textAt (viewer, 2);
    const auto* fresh = textAt (viewer, 4);
    ASSERT_TRUE (item != nullptr && continued != nullptr && fresh != nullptr);

    // Two leading spaces: 14 + 2 * 7 = 28. The next line has no spaces of its own and still gets
    // 28.
    EXPECT_EQ (item->getIndent(), 14.0f + 2.0f * 7.0f);
    EXPECT_EQ (continued->getIndent(), item->getIndent());
    EXPECT_EQ (continued->getBulletWidth(), item->getBulletWidth());
    EXPECT_TRUE (continued->getBullet().isEmpty());
    EXPECT_EQ (fresh->getIndent(), 0.0f) << "a blank line ends the item";
}

TEST (MarkdownViewerTest, HeadingsTakeTheirSizesAndSpaces)
{
    Viewer viewer ("# Title\n## Section\n### Part\n#NoSpace");
    viewer.setSize (500, 400);

    const auto* h1 = textAt (viewer, 1);
    const auto* h2 = textAt (viewer, 2);
    const auto* h3 = textAt (viewer, 3);
    const auto* plain = textAt (viewer, 4);

    EXPECT_EQ (h1->getPlainText(), "Title");
    EXPECT_EQ (h1->getSpaceAbove(), 15.0f);
    EXPECT_EQ (h2->getSpaceBelow(), 10.0f);
    EXPECT_EQ (h3->getSpaceAbove(), 5.0f);
    // Without a space after the "#" the line is ordinary text and keeps its sign.
    EXPECT_EQ (plain->getPlainText(), "#NoSpace");
    EXPECT_EQ (plain->getSpaceAbove(), 0.0f);
    EXPECT_GT (h1->getTextLayout().getHeight(), h2->getTextLayout().getHeight());
    // The layout height is rounded down, raised to at least 15 and given 30 for the spaces, so a
    // layout of 28.6 makes an item of 58.
    EXPECT_EQ (h1->getHeight(), std::max (std::floor (h1->getTextLayout().getHeight()), 15.0f) + 30.0f);
}

TEST (MarkdownViewerTest, WindowsLineEndsGiveTheSameDocument)
{
    const juce::String lineFeeds ("# Notes\n- one\n  more\n\n---\n2. two");
    const auto windows = lineFeeds.replace ("\n", "\r\n");

    Viewer a (lineFeeds), b (windows);
    // Equal sizes matter, since the width decides where lines wrap and with that the document's
    // height.
    a.setSize (400, 300);
    b.setSize (400, 300);

    EXPECT_EQ (a.getDocumentText(), b.getDocumentText());
    EXPECT_EQ (a.getDocument().size(), b.getDocument().size());
    EXPECT_EQ (a.getDocument().getHeight(), b.getDocument().getHeight());
    EXPECT_FALSE (b.getDocumentText().containsChar ('\r'));
}

TEST (MarkdownViewerTest, NarrowViewerLaysOutAt160PixelsAndNeverScrollsSideways)
{
    Viewer viewer ("A long paragraph that certainly needs several lines when it is only a hundred and sixty pixels wide.");
    viewer.setSize (120, 300);

    // The viewer is just 120 wide, below the smallest layout width, so 160 is used instead.
    EXPECT_EQ (viewer.getContentWidth(), 160.0f);
    EXPECT_EQ (viewer.getDocument().getWidth(), 160.0f);
    EXPECT_LE (textAt (viewer, 1)->getTextLayout().getWidth(), 160.0f);
    // 160 plus 40 of padding. That is wider than the viewer, yet no horizontal scroll bar may
    // appear.
    EXPECT_EQ (viewer.getViewedComponent()->getWidth(), 200);
    EXPECT_FALSE (viewer.isHorizontalScrollBarShown());

    viewer.setSize (600, 300);
    // Gives 548, well above the minimum of 160.
    EXPECT_EQ (viewer.getContentWidth(), 600.0f - 12.0f - 40.0f) << "wider: the width less scroll bar and padding";
}

TEST (MarkdownViewerTest, RendersRuleAndTextOverTheBackground)
{
    GUI_LookAndFeel lookAndFeel;
    Viewer viewer ("---");
    viewer.setLookAndFeel (&lookAndFeel);
    viewer.setSize (300, 100);

    // At scale 1 the image's pixels match the component's coordinates.
    const auto image = viewer.createComponentSnapshot (viewer.getLocalBounds(), true, 1.0f);
    // The rule: 1 px at half of its 15-px height, below the 20-px padding.
    EXPECT_EQ (image.getPixelAt (150, 20 + 7), juce::Colours::white);
    // The rule's item ends at 20 + 15 = 35, so at 60 there is nothing but the background.
    EXPECT_EQ (image.getPixelAt (150, 60).getAlpha(), 0x80) << "half-transparent black background";

    viewer.setLookAndFeel (nullptr);
}
} // namespace
