// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where a family's plug-in lives: "Zorvan" for "ZORVAN" or "zorvan". */
juce::String pluginBaseName (const juce::String& family);

/** The files that show a plug-in is installed, in search order, each listed once; each
    lies directly in its plug-in folder (a family name that would lead elsewhere gives
    none there). */
juce::Array<juce::File> pluginCandidateFiles (const product::Instance& product, const juce::File& vst2Folder);

/** One installed part of a plug-in ("APP", "VST", "VST3") and its file. */
struct PluginComponent
{
    juce::String type;
    juce::File file;
};

/** The components whose versions must match the product's, in type order. */
std::vector<PluginComponent> pluginComponents (const product::Instance& product, const juce::File& vst2Folder);

enum class PluginInstallState
{
    notInstalled,
    otherVersion,
    inVersion
};

/** Whether the product's plug-in is installed, and whether every component that is
    present carries exactly the product's version. */
PluginInstallState pluginInstallState (const product::Instance& product, const juce::File& vst2Folder);

inline bool isPluginInstalledInVersion (const product::Instance& product, const juce::File& vst2Folder)
{
    return pluginInstallState (product, vst2Folder) == PluginInstallState::inVersion;
}
