// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A piece of a Markdown document: one line of the source, drawn at the full width. */
class MarkdownItem
{
public:
    virtual ~MarkdownItem() = default;

    virtual void draw (juce::Graphics&, juce::Rectangle<float>) {}
    virtual float getHeight() const         { return 0.0f; }
    virtual float getWidth() const          { return 0.0f; }
    virtual juce::String getText() const    { return {}; }
};

/** Shows a line-based subset of Markdown (headings, rules, bullet and numbered items,
    paragraphs, blank lines) as styled, word-wrapped text that scrolls vertically. Other
    Markdown characters are shown as typed. */
class MarkdownViewerComponent : public juce::Viewport
{
public:
    struct Style
    {
        float padding = 20.0f;
        juce::Colour textColour { 0xffffffff };
        juce::Colour h1Colour { 0xffffffff }, h2Colour { 0xffffffff }, h3Colour { 0xffffffff };
        juce::Colour ruleColour { 0xffffffff };
        juce::Font font;
        float textHeight = 14.0f, h1Height = 30.0f, h2Height = 18.0f, h3Height = 16.0f;
        float h1SpaceAbove = 15.0f, h2SpaceAbove = 10.0f, h3SpaceAbove = 5.0f;
        float h1SpaceBelow = 15.0f, h2SpaceBelow = 10.0f, h3SpaceBelow = 5.0f;
        float cornerRadius = 0.0f;
    };

    /** A group of items stacked top to bottom: the whole document. */
    class MarkdownGroup;

    enum ColourIds
    {
        backgroundColourId = 0x51000102
    };

    explicit MarkdownViewerComponent (const juce::String& text = {});
    ~MarkdownViewerComponent() override;

    void setText (const juce::String& text);
    void setStyle (const Style& style);
    const Style& getStyle() const noexcept          { return style; }

    /** The document as parsed for the current width. */
    const MarkdownGroup& getDocument() const;

    /** The width the text is laid out in. */
    float getContentWidth() const;

    /** The document's accessible text. */
    juce::String getDocumentText() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class Content;

    void rebuild();

    juce::String source;
    Style style;
    Content* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownViewerComponent)
};

//==============================================================================
class MarkdownViewerComponent::MarkdownGroup : public MarkdownItem
{
public:
    /** Parses `source` for the width `width`. */
    MarkdownGroup (const juce::String& source, float width, const Style& style);

    void draw (juce::Graphics&, juce::Rectangle<float>) override;
    float getHeight() const override;
    float getWidth() const override         { return width; }
    juce::String getText() const override;

    int size() const                        { return (int) items.size(); }
    const MarkdownItem& getItem (int index) const { return *items[(size_t) index]; }

private:
    std::vector<std::unique_ptr<MarkdownItem>> items;
    float width;
};

/** A horizontal rule: "***", "---" or "___" at the start of a line. */
class MarkdownLine : public MarkdownItem
{
public:
    explicit MarkdownLine (juce::Colour ruleColour) : colour (ruleColour) {}
    void draw (juce::Graphics&, juce::Rectangle<float>) override;
    float getHeight() const override        { return 15.0f; }
    juce::String getText() const override   { return "\n\n"; }

private:
    juce::Colour colour;
};

/** A blank line. */
class MarkdownVSpace : public MarkdownItem
{
public:
    float getHeight() const override        { return 15.0f; }
    juce::String getText() const override   { return "\n\n"; }
};

/** A heading, a list item or a paragraph line, word-wrapped. */
class MarkdownText : public MarkdownItem
{
public:
    MarkdownText (const juce::String& line, float width, const MarkdownItem* previous,
                  const MarkdownViewerComponent::Style& style);

    void draw (juce::Graphics&, juce::Rectangle<float>) override;
    float getHeight() const override;
    float getWidth() const override         { return width; }
    juce::String getText() const override   { return plainText + "\n"; }

    const juce::String& getPlainText() const noexcept   { return plainText; }
    const juce::String& getBullet() const noexcept      { return bullet; }
    float getIndent() const noexcept                    { return indent; }
    float getBulletWidth() const noexcept               { return bulletWidth; }
    float getSpaceAbove() const noexcept                { return spaceAbove; }
    float getSpaceBelow() const noexcept                { return spaceBelow; }
    const juce::TextLayout& getTextLayout() const       { return textLayout; }

private:
    const MarkdownItem* previous;
    juce::TextLayout bulletLayout, textLayout;
    juce::String plainText, bullet;
    float width;
    float spaceAbove = 0.0f, spaceBelow = 0.0f;
    float bulletWidth = 0.0f, indent = 0.0f;
};
} // namespace Solvi
