// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OutsideText.h"

namespace Solvi
{
// Takes valid UTF-8 as it is; otherwise each byte becomes the character of that number, 0xE9
// giving U+00E9. The unsigned cast keeps high bytes from turning negative.
juce::String textFromOutside (const char* bytes, size_t size)
{
    if (juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return juce::String::fromUTF8 (bytes, (int) size);

    juce::String text;
    text.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        text += (juce::juce_wchar) (juce::uint8) bytes[i];
    return text;
}
} // namespace Solvi
