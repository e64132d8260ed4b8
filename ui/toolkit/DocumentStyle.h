// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/MarkdownViewerComponent.h"

namespace Solvi
{
/** How the documents shown in dialogs read (the agreement, the licensing text, the version
    histories): white text on the dialog's dark panel, in the look and feel's font. */
MarkdownViewerComponent::Style documentStyle (juce::LookAndFeel&);
} // namespace Solvi
