// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/MinidumpScanner.h"

#include "diagnostics/MinidumpFormat.h"

namespace Solvi
{
namespace
{
    /** Bounds-checked little-endian reads; every offset and length comes from the file. */
    class Reader
    {
    public:
        // Keeps only the pointer, so the data must outlive the reader.
        Reader (const uint8_t* d, size_t s) : data (d), size (s) {}

        // Compares by subtraction, since offset + length could wrap around. With a size of 100,
        // offset 96 and length 8 fail because 8 > 4. The first test must come first: it keeps size
        // - offset from going below zero.
        bool contains (uint64_t offset, uint64_t length) const
        {
            return offset <= size && length <= size - offset;
        }

        // Does no check of its own: callers must have passed the range to contains() first.
        // Building the value from the highest byte down makes it independent of the host's byte
        // order and alignment.
        uint32_t u32 (uint64_t offset) const
        {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = (value << 8) | data[offset + (uint64_t) i];
            return value;
        }

        uint16_t u16 (uint64_t offset) const
        {
            return (uint16_t) (data[offset] | (data[offset + 1] << 8));
        }

    private:
        const uint8_t* data;
        size_t size;
    };

    // Encodes one code point in one to four bytes: the first carries the length marker and top
    // bits, each further one six bits. 0xe9 becomes c3 a9.
    void appendUtf8 (std::string& text, uint32_t codePoint)
    {
        if (codePoint < 0x80)
        {
            text += (char) codePoint;
        }
        else if (codePoint < 0x800)
        {
            text += (char) (0xc0 | (codePoint >> 6));
            text += (char) (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            text += (char) (0xe0 | (codePoint >> 12));
            text += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            text += (char) (0x80 | (codePoint & 0x3f));
        }
        else
        {
            text += (char) (0xf0 | (codePoint >> 18));
            text += (char) (0x80 | ((codePoint >> 12) & 0x3f));
            text += (char) (0x80 | ((codePoint >> 6) & 0x3f));
            text += (char) (0x80 | (codePoint & 0x3f));
        }
    }

    /** A length-prefixed UTF-16 string; empty when it does not fit in the file. */
    std::string readString (const Reader& reader, uint32_t offset)
    {
        if (! reader.contains (offset, 4))
            return {};

        const auto bytes = reader.u32 (offset);
        // Widened to 64 bits so that an offset near the 32-bit limit cannot wrap to a small one
        // that passes.
        if (! reader.contains ((uint64_t) offset + 4, bytes))
            return {};

        std::string text;
        // The prefix counts bytes, not characters; an odd last byte is dropped so that each read
        // has two bytes.
        const uint64_t start = (uint64_t) offset + 4, end = start + (bytes & ~1u);
        for (auto position = start; position < end; position += 2)
        {
            uint32_t unit = reader.u16 (position);
            // A high surrogate is joined with the low one after it, if that still lies inside the
            // string: d83d de00 gives 0x1f600. The extra step then skips the low half.
            if (unit >= 0xd800 && unit < 0xdc00 && position + 2 < end)
            {
                const uint32_t low = reader.u16 (position + 2);
                if (low >= 0xdc00 && low < 0xe000)
                {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    position += 2;
                }
            }
            appendUtf8 (text, unit);
        }
        return text;
    }

    void readModuleList (const Reader& reader, uint64_t offset, std::vector<MinidumpModule>& modules)
    {
        if (! reader.contains (offset, 4))
            return;

        const uint64_t count = reader.u32 (offset);
        // One check covers all the records, so the fixed fields below need none. The 64-bit count
        // cannot overflow in the product, and a false count is refused before the loop starts.
        if (! reader.contains (offset + 4, count * Minidump::moduleSize))
            return;

        for (uint64_t i = 0; i < count; ++i)
        {
            const auto module = offset + 4 + i * Minidump::moduleSize;
            const auto ms = reader.u32 (module + Minidump::moduleFileVersionMs);
            const auto ls = reader.u32 (module + Minidump::moduleFileVersionLs);

            MinidumpModule entry;
            // The name is stored elsewhere in the file and readString checks its offset. A name
            // that does not fit comes back empty and the module is still listed.
            entry.name = readString (reader, reader.u32 (module + 20));
            // Each word holds two 16-bit parts, high half first: ms 0x00020005 and ls 0x00010000
            // give "2.5.1". The low half of ls is left out.
            entry.version = std::to_string (ms >> 16) + "." + std::to_string (ms & 0xffff) + "."
                            + std::to_string (ls >> 16);
            modules.push_back (std::move (entry));
        }
    }
} // namespace

// Walks from the header to the stream directory and from there to the module records. Input that
// is null, too short, wrongly signed or has a directory beyond its end gives an empty list, not an
// error.
std::vector<MinidumpModule> readMinidumpModules (const uint8_t* data, size_t size)
{
    std::vector<MinidumpModule> modules;
    const Reader reader (data, size);

    // The order matters: the signature may be read only once the data is known to exist and to
    // hold a full header.
    if (data == nullptr || ! reader.contains (0, Minidump::headerSize) || reader.u32 (0) != Minidump::signature)
        return modules;

    const uint64_t streamCount = reader.u32 (Minidump::headerStreamCount);
    const uint64_t directory = reader.u32 (Minidump::headerDirectoryOffset);
    if (! reader.contains (directory, streamCount * Minidump::directoryEntrySize))
        return modules;

    for (uint64_t i = 0; i < streamCount; ++i)
    {
        const auto entry = directory + i * Minidump::directoryEntrySize;
        // Other stream types are skipped. The list's offset stands at byte 8 of the entry, and
        // readModuleList checks it; a list that does not fit adds nothing.
        if (reader.u32 (entry) == Minidump::moduleListStream)
            readModuleList (reader, reader.u32 (entry + 8), modules);
    }
    return modules;
}
} // namespace Solvi
