// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** "curl " + the linked libcurl's version number without any "-DEV", e.g. "curl 7.88.1". */
juce::String curlVersionString();
} // namespace Solvi
