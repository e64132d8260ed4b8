// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/EmbeddedTexts.h"

#include "SolviResources.h"

namespace Solvi::EmbeddedTexts
{
// Each call decodes the embedded bytes as UTF-8 into a new string, with the resource's size
// constant bounding the read.
juce::String eula()
{
    return juce::String::fromUTF8 (SolviResources::eula_md, SolviResources::eula_mdSize);
}

juce::String licensingInformation()
{
    return juce::String::fromUTF8 (SolviResources::licensing_md, SolviResources::licensing_mdSize);
}
} // namespace Solvi::EmbeddedTexts
