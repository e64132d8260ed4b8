// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileVersion.h"

namespace Solvi
{
namespace
{
    constexpr juce::uint32 fixedFileInfoSignature = 0xFEEF04BD;

    // Signature, structure version, the two file-version words, then nine more words.
    constexpr int fixedFileInfoSize = 13 * 4;

    juce::String formatVersion (const juce::uint8* block)
    {
        const auto mostSignificant = juce::ByteOrder::littleEndianInt (block + 8);
        const auto leastSignificant = juce::ByteOrder::littleEndianInt (block + 12);

        return juce::String ((int) (mostSignificant >> 16)) + "." + juce::String ((int) (mostSignificant & 0xFFFF))
               + "." + juce::String ((int) (leastSignificant >> 16));
    }
} // namespace

juce::String getFileVersion (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};

    juce::FileInputStream stream { juce::File (path) };

    if (! stream.openedOk())
        return {};

    // Read in chunks that keep a block split across a chunk boundary whole: the carried
    // tail is shorter than a block and keeps the 4-byte alignment.
    constexpr int chunkSize = 1 << 20;
    juce::HeapBlock<juce::uint8> buffer (chunkSize + fixedFileInfoSize);
    int carried = 0;

    for (;;)
    {
        const auto read = stream.read (buffer + carried, chunkSize);

        if (read <= 0)
            return {};

        const auto available = carried + read;
        int offset = 0;

        for (; offset + fixedFileInfoSize <= available; offset += 4)
            if (juce::ByteOrder::littleEndianInt (buffer + offset) == fixedFileInfoSignature)
                return formatVersion (buffer + offset);

        carried = available - offset;
        std::memmove (buffer, buffer + offset, (size_t) carried);
    }
}
} // namespace Solvi
