// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Milliseconds since the operating system started, suspended time included. */
juce::int64 systemUptimeMilliseconds();
} // namespace Solvi
