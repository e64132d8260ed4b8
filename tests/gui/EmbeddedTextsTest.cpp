// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/EmbeddedTexts.h"
#include "ui/toolkit/MarkdownViewerComponent.h"

#include <gtest/gtest.h>

namespace
{
using Viewer = Solvi::MarkdownViewerComponent;

// The viewer knows one line at a time: headings "#" to "###", rules, list items and
// paragraph lines; anything else is shown as typed. A text edited with more Markdown in
// mind than that shows stray characters, loses words or indents whole paragraphs.
TEST (EmbeddedTexts, UseOnlyTheMarkdownTheViewerShows)
{
    const std::pair<const char*, juce::String> texts[] = { { "eula", Solvi::EmbeddedTexts::eula() },
                                                           { "licensing", Solvi::EmbeddedTexts::licensingInformation() } };

    for (const auto& [name, text] : texts)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (text.startsWith ("# ")) << "the text was embedded and opens with its title";
        EXPECT_FALSE (text.containsChar ('\r'));

        Viewer viewer (text);
        viewer.setSize (900, 600);
        const auto& document = viewer.getDocument();

        juce::StringArray lines;
        lines.addTokens (text, "\n", {});
        ASSERT_EQ (document.size(), lines.size() + 1) << "one item per line after the first";
        bool previousWasParagraph = false;

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            SCOPED_TRACE ("line " + juce::String (i + 1).toStdString() + ": " + line.toStdString());

            EXPECT_FALSE (line.startsWith ("####"));
            for (const auto* markup : { "**", "__", "`", "](", "<br" })
                EXPECT_FALSE (line.contains (markup)) << "inline markup is shown as typed: " << markup;

            const auto isRule = line.startsWith ("---") || line.startsWith ("***") || line.startsWith ("___");
            EXPECT_TRUE (! isRule || line.length() == 3) << "text after a rule is lost";

            // A line right below a list item is drawn as that item's continuation.
            const auto* item = dynamic_cast<const Solvi::MarkdownText*> (&document.getItem (i + 1));
            const auto isUnbulleted = item != nullptr && item->getBullet().isEmpty();
            EXPECT_TRUE (! isUnbulleted || item->getIndent() == 0.0f) << "a heading or paragraph needs a blank line after a list";

            const auto isParagraph = isUnbulleted && ! line.startsWith ("#");

            // Paragraphs are single lines: the viewer wraps them, but does not join lines.
            EXPECT_FALSE (isParagraph && previousWasParagraph) << "a paragraph broken over lines";
            previousWasParagraph = isParagraph;
        }
    }
}
} // namespace
