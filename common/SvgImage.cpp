// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SvgImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Solvi
{
namespace
{
    /** Measures the nesting and the number of elements of XML text without parsing it, so
        that the framework's parser, which recurses once per level, never sees a document
        too deep for its stack. Counts an element wherever the text could open one, so it
        may count more than a parser would, never less. False for text to refuse outright:
        too deep, too many elements, a document type (whose entities can multiply the text),
        a processing instruction after the first element, or a comment, processing
        instruction or CDATA section that never ends. */
    class XmlShape
    {
    public:
        bool measure (const char* text, size_t size)
        {
            const auto* end = text + size;

            // The XML declaration comes before the first element; the framework's parser
            // loops for ever on a processing instruction after it, even one that a quoted
            // value seems to hide (it reads a broken tag otherwise than this scan).
            const auto* firstElement = std::find (text, end, '<');
            while (end - firstElement >= 2 && (firstElement[1] == '?' || firstElement[1] == '!'))
                firstElement = std::find (firstElement + 1, end, '<');

            const char pi[] = "<?";
            if (std::search (firstElement, end, pi, pi + 2) != end)
                return false;

            for (const auto* p = text; p < end; ++p)
            {
                if (*p != '<')
                    continue;

                const auto rest = (size_t) (end - p);

                if (startsWith (p, rest, "<!--"))
                    p = skipPast (p + 4, end, "-->");
                else if (startsWith (p, rest, "<![CDATA["))
                    p = skipPast (p + 9, end, "]]>");
                else if (startsWith (p, rest, "<?"))
                    p = skipPast (p + 2, end, "?>");
                else if (startsWith (p, rest, "<!"))
                    return false;
                else if (startsWith (p, rest, "</"))
                {
                    p = tagEnd (p, end);
                    depth = juce::jmax (0, depth - 1);
                }
                else
                {
                    p = tagEnd (p, end);
                    const bool selfClosing = p != nullptr && p[-1] == '/';

                    if (++elements > maximumSvgElements || (! selfClosing && ++depth > maximumSvgDepth))
                        return false;
                }

                if (p == nullptr)
                    return false;
            }

            return true;
        }

    private:
        static bool startsWith (const char* p, size_t available, const char* prefix)
        {
            const auto length = std::strlen (prefix);
            return available >= length && std::memcmp (p, prefix, length) == 0;
        }

        /** The last character of `terminator` after `from`; null when it never comes. */
        static const char* skipPast (const char* from, const char* end, const char* terminator)
        {
            const auto length = std::strlen (terminator);
            for (const auto* p = from; p + length <= end; ++p)
                if (std::memcmp (p, terminator, length) == 0)
                    return p + length - 1;
            return nullptr;
        }

        /** The ">" that closes the tag starting at `p`, outside quoted attribute values. */
        static const char* tagEnd (const char* p, const char* end)
        {
            char quote = 0;
            for (++p; p < end; ++p)
            {
                if (quote != 0)
                    quote = *p == quote ? 0 : quote;
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                    return p;
            }
            return nullptr;
        }

        int depth = 0, elements = 0;
    };

    /** The elements an icon or logo is drawn with. Everything else is dropped before the
        framework's SVG reader sees it: `use` and clip paths refer to other elements and can
        refer in a loop or multiply one another, and `image` reads embedded or linked
        pictures through the framework's own decoders, which have no size limit. */
    bool isDrawingElement (const juce::XmlElement& element)
    {
        static const std::set<juce::String> kept { "svg", "g", "defs", "style", "path", "rect", "circle",
                                                   "ellipse", "line", "polyline", "polygon", "text", "tspan",
                                                   "linearGradient", "radialGradient", "stop" };
        return element.isTextElement() || kept.count (element.getTagNameWithoutNamespace()) > 0;
    }

    /** Whether every number in `text` lies within ±maximumSvgNumber. Names, units, path
        commands and hex colours are passed over; a number too large for a double is out. */
    bool numbersInRange (const juce::String& text)
    {
        const auto isLetter = [] (char c) { return std::isalpha ((unsigned char) c) != 0 || c == '_'; };

        for (const char* p = text.toRawUTF8(); *p != 0;)
        {
            if (*p == '#')
                for (++p; std::isalnum ((unsigned char) *p) != 0; ++p) {}
            else if (isLetter (*p))
                for (++p; isLetter (*p) || *p == '-'; ++p) {}
            else if (std::isdigit ((unsigned char) *p) != 0 || *p == '.')
            {
                char* end = nullptr;
                const auto value = std::strtod (p, &end);
                if (end == p)
                    ++p;
                else if (! (std::abs (value) <= maximumSvgNumber))
                    return false;
                else
                    p = end;
            }
            else
                ++p;
        }

        return true;
    }

    /** Numbers go into the framework's geometry unchecked: coordinates are made whole
        pixels without a range check, so huge ones are refused here. */
    bool hasNumbersInRange (const juce::XmlElement& element)
    {
        if (element.isTextElement())
            return numbersInRange (element.getText());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            if (name != "id" && name != "class" && ! name.endsWith ("href") && name != "font-family"
                && ! numbersInRange (element.getAttributeValue (i)))
                return false;
        }

        return true;
    }

    /** Drops what is not drawing; false when what stays holds a number out of range. */
    bool keepDrawingElements (juce::XmlElement& parent)
    {
        for (auto* child = parent.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            if (! isDrawingElement (*child))
                parent.removeChildElement (child, true);
            else if (! hasNumbersInRange (*child) || ! keepDrawingElements (*child))
                return false;

            child = next;
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::Drawable> parseSvg (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);

    if (size == 0 || size > maximumSvgBytes || ! XmlShape().measure (text, size)
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return {};

    auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) size));
    if (xml == nullptr || ! xml->hasTagNameIgnoringNamespace ("svg"))
        return {};

    if (! hasNumbersInRange (*xml) || ! keepDrawingElements (*xml))
        return {};

    return juce::Drawable::createFromSVG (*xml);
}
} // namespace Solvi
