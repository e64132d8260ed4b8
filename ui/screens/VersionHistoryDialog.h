// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/MarkdownViewerComponent.h"

/** A version history in a dialog of its own: the application's, from the user menu, and a
    product's, from its menus. */
namespace VersionHistoryDialog
{
/** Asks the account server for the history of `family` at `version` and shows it over
    `parent` in a viewer 400 pixels narrower and lower than the parent, sized again at
    every layout; without an answer it shows "Can not connect to ...". Each dialog keeps
    itself alive until its button is pressed. Message thread. */
void show (juce::Component& parent, const juce::String& family, const juce::String& version,
           const Solvi::MarkdownViewerComponent::Style& style);
} // namespace VersionHistoryDialog
