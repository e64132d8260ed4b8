// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The version stamped into an executable: the first fixed file-information block
    (VS_FIXEDFILEINFO: little-endian, 4-byte aligned, signature 0xFEEF04BD) in the file's
    bytes, as "major.minor.build". Works for PE files and for ELF files that embed the
    block. Empty when the file cannot be read or holds no such block. */
juce::String getFileVersion (const juce::String& path);
} // namespace Solvi
