// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Base64.h"

#include <array>

namespace Solvi
{
namespace
{
    constexpr int whitespace = -2, invalid = -1;

    constexpr std::array<int, 256> makeValues()
    {
        std::array<int, 256> values {};
        for (auto& v : values)
            v = invalid;

        constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[(unsigned char) alphabet[i]] = i;

        for (const unsigned char c : { ' ', '\t', '\r', '\n' })
            values[c] = whitespace;

        return values;
    }

    constexpr auto values = makeValues();
} // namespace

std::optional<juce::MemoryBlock> decodeBase64 (std::string_view text)
{
    juce::MemoryBlock out;
    out.ensureSize (text.size() / 4 * 3 + 3);
    auto* bytes = static_cast<juce::uint8*> (out.getData());
    size_t written = 0;

    juce::uint32 group = 0;
    int inGroup = 0, padding = 0;

    for (const char c : text)
    {
        const auto value = values[(unsigned char) c];

        if (value == whitespace)
            continue;

        if (c == '=')
        {
            // Padding fills the last group only: after two or three characters of it.
            if (inGroup + padding < 2 || inGroup + padding >= 4)
                return std::nullopt;
            ++padding;
            continue;
        }

        if (value == invalid || padding > 0)
            return std::nullopt;

        group = (group << 6) | (juce::uint32) value;

        if (++inGroup == 4)
        {
            bytes[written++] = (juce::uint8) (group >> 16);
            bytes[written++] = (juce::uint8) (group >> 8);
            bytes[written++] = (juce::uint8) group;
            group = 0;
            inGroup = 0;
        }
    }

    // The text is whole groups of four: a last group of two or three characters holds one
    // or two bytes and is padded to four with "=". Anything shorter was cut off.
    if (inGroup + padding != 0 && inGroup + padding != 4)
        return std::nullopt;

    if (inGroup > 0)
    {
        group <<= 6 * (4 - inGroup);
        bytes[written++] = (juce::uint8) (group >> 16);
        if (inGroup == 3)
            bytes[written++] = (juce::uint8) (group >> 8);
    }

    out.setSize (written);
    return out;
}
} // namespace Solvi
