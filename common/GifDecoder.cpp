// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GifDecoder.h"

#include "common/PngImageFormat.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace Solvi
{
namespace
{
    // Decodes the first frame of a GIF into an image of that frame's own size. A bounds-checked
    // cursor walks the header, the colour tables and the extensions, from which only the
    // transparent colour is kept. The frame's sub-blocks are then joined into one buffer, because
    // codes run across their borders, and the LZW decoder passes each colour index to a callback
    // that places the pixel and says when the image is full. Malformed input gives a null image,
    // but pixel data that merely ends early keeps what was decoded.
    struct Reader
    {
        const juce::uint8* bytes;
        size_t size, pos = 0;

        // Some skips move pos without a check and may leave it beyond the end; this test then
        // fails, and byte() and word() return -1.
        bool has (size_t n) const { return pos + n <= size; }
        int byte() { return has (1) ? bytes[pos++] : -1; }
        // Low byte first: 0x40 0x01 reads as 320. On -1 the position stays put.
        int word()
        {
            if (! has (2))
                return -1;
            const auto value = bytes[pos] | (bytes[pos + 1] << 8);
            pos += 2;
            return value;
        }

        /** Reads sub-blocks up to the empty one; their contents go to `into` when given. */
        bool subBlocks (std::vector<juce::uint8>* into)
        {
            for (;;)
            {
                const auto length = byte();
                if (length < 0)
                    return false;
                if (length == 0)
                    return true;
                // A block cut short is not appended, but those before it stay in `into`.
                if (! has ((size_t) length))
                    return false;
                if (into != nullptr)
                    into->insert (into->end(), bytes + pos, bytes + pos + length);
                pos += (size_t) length;
            }
        }
    };

    using Palette = std::vector<juce::PixelARGB>;

    std::optional<Palette> readPalette (Reader& in, int packed)
    {
        // The low three bits give 2 to 256 colours: 7 means 256, or 768 bytes. This one check
        // covers the unchecked reads in the loop.
        const auto count = (size_t) 2 << (packed & 7);
        if (! in.has (3 * count))
            return std::nullopt;

        Palette palette;
        for (size_t i = 0; i < count; ++i, in.pos += 3)
            palette.emplace_back (0xff, in.bytes[in.pos], in.bytes[in.pos + 1], in.bytes[in.pos + 2]);
        return palette;
    }

    /** LZW as GIF writes it: codes of growing width, least significant bit first. Calls
        `pixel` with each colour index until the data ends or `pixel` says it has enough. */
    template <typename Pixel>
    bool decodeLzw (const std::vector<juce::uint8>& data, int minimumCodeSize, Pixel&& pixel)
    {
        // Up to 8 bits, each literal colour fits the byte-sized suffix and stack entries.
        if (minimumCodeSize < 2 || minimumCodeSize > 8)
            return false;

        constexpr int tableSize = 4096;
        std::array<juce::uint16, tableSize> prefix {};
        std::array<juce::uint8, tableSize> suffix {};
        std::array<juce::uint8, tableSize + 1> stack {};

        // A minimum size of 2 makes clear 4, end 5, the first free entry 6 and the first codes 3
        // bits wide.
        const int clear = 1 << minimumCodeSize, end = clear + 1;
        int codeSize = minimumCodeSize + 1, next = clear + 2, previous = -1, first = 0;
        size_t bit = 0;

        for (int i = 0; i < clear; ++i)
            suffix[(size_t) i] = (juce::uint8) i;

        for (;;)
        {
            if (bit + (size_t) codeSize > data.size() * 8)
                return true; // the data ends without its end code: keep what came

            int code = 0;
            // With 3-bit codes, the byte 0x8c gives 4 from bits 0 to 2 and 1 from bits 3 to 5; its
            // top two bits begin the next code.
            for (int i = 0; i < codeSize; ++i, ++bit)
                code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;

            if (code == clear)
            {
                // Old entries need no erasing: codes above `next` are refused until they are made
                // again.
                codeSize = minimumCodeSize + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }

            if (code == end)
                return true;

            if (previous < 0)
            {
                // The first code after a reset must be a plain colour, and it makes no entry,
                // having no predecessor to extend.
                if (code > clear)
                    return false;
                first = code;
                previous = code;
                if (! pixel (code))
                    return true;
                continue;
            }

            // A code may name an entry made before, or the one being made now: no other.
            if (code > next || (code == next && next >= tableSize))
                return false;

            size_t depth = 0;
            int walk = code;
            // The entry being made is the previous string plus that string's own first colour.
            // After code 1, code 6 with next at 6 therefore yields 1, 1.
            if (code == next)
            {
                stack[depth++] = (juce::uint8) first;
                walk = previous;
            }

            // Each entry's prefix is an older code, so the walk ends within the table.
            while (walk > end)
            {
                stack[depth++] = suffix[(size_t) walk];
                walk = prefix[(size_t) walk];
            }

            first = walk;
            stack[depth++] = (juce::uint8) first;

            if (next < tableSize)
            {
                prefix[(size_t) next] = (juce::uint16) previous;
                suffix[(size_t) next] = (juce::uint8) first;
                // Making entry 7 brings next to 8, so codes widen from 3 to 4 bits. At 4096
                // entries the table stays as it is, and the width stays 12, until a clear code.
                if (++next == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }

            previous = code;

            // The walk collected the string from its last colour to its first, so popping restores
            // the order.
            while (depth > 0)
                if (! pixel (stack[--depth]))
                    return true;
        }
    }

    bool isAcceptableSize (juce::int64 width, juce::int64 height)
    {
        // The 64-bit product matters: two 16-bit sides can exceed the range of int. A side of -1
        // from a failed read is refused too.
        return width > 0 && height > 0 && width * height <= maximumImagePixels;
    }
} // namespace

juce::Image decodeGif (const void* data, size_t size)
{
    Reader in { static_cast<const juce::uint8*> (data), size };

    if (! in.has (13) || (std::memcmp (in.bytes, "GIF87a", 6) != 0 && std::memcmp (in.bytes, "GIF89a", 6) != 0))
        return {};

    in.pos = 6;
    const auto screenWidth = in.word(), screenHeight = in.word(), screenPacked = in.byte();
    in.pos += 2; // background colour, aspect ratio

    if (! isAcceptableSize (screenWidth, screenHeight))
        return {};

    Palette globalPalette;
    if ((screenPacked & 0x80) != 0)
    {
        auto palette = readPalette (in, screenPacked);
        if (! palette)
            return {};
        globalPalette = std::move (*palette);
    }

    int transparent = -1;

    for (;;)
    {
        const auto introducer = in.byte();

        if (introducer == '!')
        {
            // The check below only peeks, so subBlocks() still starts at the length byte and skips
            // the whole extension.
            const auto label = in.byte();
            // The graphic control extension of the frame: its transparent colour.
            if (label == 0xf9 && in.has (5) && in.bytes[in.pos] == 4)
                transparent = (in.bytes[in.pos + 1] & 1) != 0 ? in.bytes[in.pos + 4] : -1;
            if (label < 0 || ! in.subBlocks (nullptr))
                return {};
            continue;
        }

        if (introducer != ',')
            return {}; // the trailer, the end of the data or anything else: no frame

        in.pos += 4; // the frame's place on the screen
        const auto width = in.word(), height = in.word(), packed = in.byte();
        if (packed < 0 || ! isAcceptableSize (width, height))
            return {};

        // A copy, as the transparent entry is overwritten below; a local table replaces it
        // entirely.
        Palette palette = globalPalette;
        if ((packed & 0x80) != 0)
        {
            auto local = readPalette (in, packed);
            if (! local)
                return {};
            palette = std::move (*local);
        }

        const auto minimumCodeSize = in.byte();
        std::vector<juce::uint8> compressed;
        in.subBlocks (&compressed); // a frame cut short keeps the rows it has

        if (transparent >= 0 && transparent < (int) palette.size())
            palette[(size_t) transparent] = juce::PixelARGB (0, 0, 0, 0);

        // Cleared at creation, so rows the data never reaches are transparent in ARGB and black in
        // RGB.
        juce::Image image (transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const bool interlaced = (packed & 0x40) != 0;
        int x = 0, y = 0, pass = 0;

        const auto put = [&] (int index)
        {
            // An index beyond the palette, or a file without any palette, gives opaque black.
            const auto colour = index < (int) palette.size() ? palette[(size_t) index] : juce::PixelARGB (0xff, 0, 0, 0);
            auto* p = pixels.getPixelPointer (x, y);
            if (image.hasAlphaChannel())
                reinterpret_cast<juce::PixelARGB*> (p)->set (colour);
            else
                reinterpret_cast<juce::PixelRGB*> (p)->set (colour);

            if (++x < width)
                return true;

            x = 0;
            if (! interlaced)
                return ++y < height;

            // Rows 0, 8, 16… then 4, 12… then 2, 6… then 1, 3…
            static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
            // Loops because a low image can lack whole passes. Height 10 gives rows 0, 8, 4, 2, 6,
            // 1, 3, 5, 7, 9; height 1 runs through all passes and ends after row 0.
            for (y += steps[pass]; y >= height;)
            {
                if (++pass == 4)
                    return false;
                y = starts[pass];
            }
            return true;
        };

        if (! decodeLzw (compressed, minimumCodeSize, put))
            return {};
        return image;
    }
}
} // namespace Solvi
