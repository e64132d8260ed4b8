// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi::test
{
/** Changes one byte in the middle of `file` and keeps its size and date, as a failing disk
    or a stray program might: only a deep check (a checksum) finds it. False when the file
    could not be read, written or dated. */
bool damageKeepingSizeAndDate (const juce::File& file);
} // namespace Solvi::test
