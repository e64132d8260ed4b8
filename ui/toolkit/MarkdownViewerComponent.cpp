// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/MarkdownViewerComponent.h"

#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
namespace
{
    // Floor for one text item, so that an item whose text is empty still takes up a line.
    constexpr float minimumLineHeight = 15.0f;
    constexpr float bulletColumn = 14.0f;
    // A viewer that has no size yet, or a very narrow one, is laid out as if it were this wide.
    constexpr int minimumLayoutWidth = 200;

    // What findListMarker learned about a line. The text in rest is filled in just when a marker
    // was found.
    struct ListMarker
    {
        juce::String marker;   // empty when the line is no list item
        int leadingWhiteSpace = 0;
        juce::String rest;
    };

    // Splits a line into indentation, marker and text: "  12. Eggs" gives 2, "12." and " Eggs". A
    // sign must be followed by a space, so "-5" is plain text; a number needs just its dot. The
    // indentation is counted in both cases.
    ListMarker findListMarker (const juce::String& line)
    {
        ListMarker result;
        auto p = line.getCharPointer();

        // A tab counts as four spaces, so items indented either way nest alike.
        for (; *p == ' ' || *p == '\t'; ++p)
            result.leadingWhiteSpace += *p == '\t' ? 4 : 1;

        const juce::String stripped (p);

        if (stripped.length() >= 2 && juce::String ("*-+").containsChar (stripped[0]) && stripped[1] == ' ')
        {
            result.marker = stripped.substring (0, 1);
            result.rest = stripped.substring (2);
            return result;
        }

        int digits = 0;
        // Reading at the string's length gives the terminating null, which is no digit, so the
        // loop stops at the end of the line.
        while (juce::CharacterFunctions::isDigit (stripped[digits]))
            ++digits;

        if (digits > 0 && stripped[digits] == '.')
        {
            result.marker = stripped.substring (0, digits + 1);
            result.rest = stripped.substring (digits + 1);
        }

        return result;
    }

    juce::TextLayout layoutText (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
    {
        juce::AttributedString string;
        string.setWordWrap (juce::AttributedString::byWord);
        string.append (text, font, colour);

        juce::TextLayout layout;
        // A deep indent in a narrow viewer can leave a width of zero or less, so it is held at one
        // or more.
        layout.createLayout (string, juce::jmax (1.0f, width));
        return layout;
    }
} // namespace

//==============================================================================
MarkdownText::MarkdownText (const juce::String& line, float w, const MarkdownItem* prev,
                            const MarkdownViewerComponent::Style& style)
    : previous (prev), width (w)
{
    const auto list = findListMarker (line);

    if (list.marker.isNotEmpty())
    {
        bulletWidth = bulletColumn;
        // Each space of indentation moves the item 7 pixels. "  - x" has an indent of 14 + 14 =
        // 28, and after the 14 of the bullet column its text starts at 42.
        indent = bulletColumn + 7.0f * (float) list.leadingWhiteSpace;
    }
    else if (auto* item = dynamic_cast<const MarkdownText*> (previous))
    {
        // A paragraph line right below a list item continues that item.
        bulletWidth = item->bulletWidth;
        // The values pass on from line to line until a blank line or a rule, which are not
        // MarkdownText. After an ordinary paragraph they are zero, so copying them changes
        // nothing.
        indent = item->indent;
    }

    auto height = style.textHeight;
    auto colour = style.textColour;

    // The marks must start in the first column and be followed by a space. A line with four or
    // more falls through to plain text and keeps them.
    const auto heading = line.startsWith ("# ") ? 1 : line.startsWith ("## ") ? 2 : line.startsWith ("### ") ? 3 : 0;

    if (heading == 1)
    {
        spaceAbove = style.h1SpaceAbove;
        spaceBelow = style.h1SpaceBelow;
        height = style.h1Height;
        colour = style.h1Colour;
    }
    else if (heading == 2)
    {
        spaceAbove = style.h2SpaceAbove;
        spaceBelow = style.h2SpaceBelow;
        height = style.h2Height;
        colour = style.h2Colour;
    }
    else if (heading == 3)
    {
        spaceAbove = style.h3SpaceAbove;
        spaceBelow = style.h3SpaceBelow;
        height = style.h3Height;
        colour = style.h3Colour;
    }

    if (heading > 0)
        plainText = line.trimCharactersAtStart ("# ");
    else if (list.marker.isNotEmpty())
        plainText = list.rest.trimCharactersAtStart (" \t");
    else
        plainText = line.trimCharactersAtStart (" \t");

    const auto font = style.font.withHeight (height);

    if (list.marker.isNotEmpty())
    {
        // Both "-" and "*" are shown with the same bullet sign, while "+" and numbers appear as
        // typed.
        bullet = list.marker == "-" || list.marker == "*" ? juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2"))
                                                          : list.marker;
        bulletLayout = layoutText (bullet, font, colour, bulletWidth);
    }

    // The text gets what the indent and bullet column leave: a "- x" line at width 300 wraps at
    // 272. Continuation lines subtract the same amounts, so they wrap at the same edge as the item
    // above.
    textLayout = layoutText (plainText, font, colour, width - indent - bulletWidth);
}

float MarkdownText::getHeight() const
{
    // The text height is rounded down before the spacing is added: 33.6 with 15 above and below
    // gives 63.
    return juce::jmax (std::floor (textLayout.getHeight()), minimumLineHeight) + spaceAbove + spaceBelow;
}

void MarkdownText::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    area.removeFromTop (spaceAbove);
    area.removeFromLeft (indent);
    // The cuts follow the same sums as the constructor's wrap width. For a plain paragraph both
    // are zero and the text takes the full area.
    const auto bulletArea = area.removeFromLeft (bulletWidth);

    if (bullet.isNotEmpty())
        bulletLayout.draw (g, bulletArea.withHeight (bulletLayout.getHeight()));

    textLayout.draw (g, area.withHeight (textLayout.getHeight()));
}

void MarkdownLine::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (colour);
    // The item is 15 high, so the rule lies 7 pixels down; rounding avoids adding a half-pixel
    // offset that would smear it over two rows.
    g.fillRect (area.getX(), area.getY() + std::floor (getHeight() * 0.5f), area.getWidth(), 1.0f);
}

//==============================================================================
MarkdownViewerComponent::MarkdownGroup::MarkdownGroup (const juce::String& source, float w, const Style& style)
    : width (w)
{
    // An empty first item of no height, so that items.back() is valid for the first line. It stays
    // in the list: size() counts it and getItem (0) returns it.
    items.push_back (std::make_unique<MarkdownItem>());

    juce::StringArray lines;
    // Removing the carriage returns first lets Windows line ends split at the newline alone.
    lines.addTokens (source.removeCharacters ("\r"), "\n", {});

    for (const auto& line : lines)
    {
        // Stays valid while the vector grows, because growing moves the owning pointers and not
        // the items they point to.
        const auto* previous = items.back().get();

        // Tested before the text, and the rest of the line is not looked at: "***note***" also
        // becomes a rule.
        if (line.startsWith ("***") || line.startsWith ("---") || line.startsWith ("___"))
            items.push_back (std::make_unique<MarkdownLine> (style.ruleColour));
        else if (line.trim().isEmpty())
            items.push_back (std::make_unique<MarkdownVSpace>());
        else
            items.push_back (std::make_unique<MarkdownText> (line, width, previous, style));
    }
}

float MarkdownViewerComponent::MarkdownGroup::getHeight() const
{
    float height = 0.0f;
    for (const auto& item : items)
        height += item->getHeight();
    return height;
}

juce::String MarkdownViewerComponent::MarkdownGroup::getText() const
{
    juce::String text;
    for (const auto& item : items)
        text += item->getText();
    return text;
}

void MarkdownViewerComponent::MarkdownGroup::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    for (const auto& item : items)
    {
        const auto height = item->getHeight();
        // removeFromTop gives no more than is left of the area; withHeight restores the item's
        // full height, so the last item isn't squeezed by rounding.
        item->draw (g, area.removeFromTop (height).withHeight (height));
    }
}

//==============================================================================
class MarkdownViewerComponent::Content : public juce::Component
{
public:
    Content (const juce::String& source, float width, const Style& s)
        : style (s), document (source, width, style)
    {
        // Lets mouse events pass through the text to the viewport behind it.
        setInterceptsMouseClicks (false, false);
        // The document is parsed first, as its height is known after wrapping. Rounding up keeps
        // the last fraction of a pixel inside; paint takes the same padding off again.
        setSize ((int) std::ceil (document.getWidth() + 2.0f * style.padding),
                 (int) std::ceil (document.getHeight() + 2.0f * style.padding));
    }

    void paint (juce::Graphics& g) override
    {
        document.draw (g, getLocalBounds().toFloat().reduced (style.padding));
    }

    // A private copy, declared before document because the document is built from it.
    Style style;
    MarkdownGroup document;
};

//==============================================================================
MarkdownViewerComponent::MarkdownViewerComponent (const juce::String& text)
    : source (text)
{
    setColour (backgroundColourId, juce::Colour (0x80000000));
    setScrollBarsShown (true, false);
    setScrollBarThickness (12);

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        style.font = solvi->getFont (500, style.textHeight);

    // Ensures there is content from the start, which getDocument relies on. With no size yet the
    // text is laid out at 200 - 40 = 160.
    rebuild();
}

MarkdownViewerComponent::~MarkdownViewerComponent() = default;

void MarkdownViewerComponent::setText (const juce::String& text)
{
    source = text;
    rebuild();
}

void MarkdownViewerComponent::setStyle (const Style& newStyle)
{
    style = newStyle;
    rebuild();
}

const MarkdownViewerComponent::MarkdownGroup& MarkdownViewerComponent::getDocument() const
{
    // The reference lasts until the next rebuild, which a new text, a new style or a change of
    // width brings about.
    return content->document;
}

float MarkdownViewerComponent::getContentWidth() const
{
    // The scroll bar's width is taken off whether or not it shows, so its appearing does not
    // change the wrapping. A viewer 500 wide with a bar of 12 and padding of 20 gives 448.
    return (float) juce::jmax (minimumLayoutWidth, getWidth() - getScrollBarThickness()) - 2.0f * style.padding;
}

juce::String MarkdownViewerComponent::getDocumentText() const
{
    return getDocument().getText();
}

void MarkdownViewerComponent::rebuild()
{
    // Read before the content is swapped, so that the reader's place survives a change of width.
    // The viewport limits it if the new document is shorter.
    const auto position = getViewPosition();
    content = new Content (source, getContentWidth(), style);
    // Passing true makes the viewport the owner: it deletes the previous content here and the last
    // one at the end. The member content is a plain pointer and must not be deleted.
    setViewedComponent (content, true);
    setViewPosition (0, position.y);
    repaint();
}

void MarkdownViewerComponent::resized()
{
    juce::Viewport::resized();

    // Wrapping depends on the width alone, so a change of height keeps the document. The null test
    // covers a resize that comes before the first build.
    if (content == nullptr || ! juce::approximatelyEqual (content->document.getWidth(), getContentWidth()))
        rebuild();
}

void MarkdownViewerComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (backgroundColourId));

    if (style.cornerRadius > 0.0f)
        g.fillRoundedRectangle (getLocalBounds().toFloat(), style.cornerRadius);
    else
        g.fillRect (getLocalBounds());
}

std::unique_ptr<juce::AccessibilityHandler> MarkdownViewerComponent::createAccessibilityHandler()
{
    // Asks the viewer for its text at each query, so a screen reader gets the current document
    // after setText without a new handler.
    struct ReadOnlyText : public juce::AccessibilityTextValueInterface
    {
        explicit ReadOnlyText (MarkdownViewerComponent& v) : viewer (v) {}
        bool isReadOnly() const override                        { return true; }
        juce::String getCurrentValueAsString() const override   { return viewer.getDocumentText(); }
        void setValueAsString (const juce::String&) override    {}

        MarkdownViewerComponent& viewer;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyText> (*this) });
}
} // namespace Solvi
