// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/BodyLimits.h"

namespace Solvi
{
// Collects a stream into memory in blocks of up to 64 KiB, and tells a body of exactly maxBytes
// from a longer one by asking for one byte more.
std::optional<juce::MemoryBlock> readBody (juce::InputStream& stream, juce::int64 maxBytes)
{
    juce::MemoryBlock body;
    juce::HeapBlock<char> block (64 * 1024);

    for (;;)
    {
        // With maxBytes 100 and 100 bytes held, wanted is 1: reading nothing returns the body,
        // reading that byte refuses it.
        const auto wanted = (int) juce::jmin ((juce::int64) 64 * 1024, maxBytes + 1 - (juce::int64) body.getSize());
        const auto count = stream.read (block.get(), wanted);
        if (count <= 0)
            return body;

        body.append (block.get(), (size_t) count);
        if ((juce::int64) body.getSize() > maxBytes)
            return std::nullopt;
    }
}

juce::String bodyTooLargeText (juce::int64 maxBytes)
{
    return "The reply is larger than " + juce::String (maxBytes) + " bytes";
}
} // namespace Solvi
