// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <juce_core/juce_core.h>

/** Rules about products that need no state: names, installer arguments, compatibility. */
struct ProductRules
{
    /** The id of the stand-alone application, which installs without a plug-in folder. */
    static constexpr int standaloneAppId = 35000;

    /** The completion notification's text for the finished products' names. */
    static juce::String completionText (const juce::StringArray& names);

    /** Name without trailing digits, a blank and the version: "Zorvan4" 4.5 → "Zorvan 4.5". */
    static juce::String displayName (const product::Instance& product);

    /** The installer's argument vector after its own path. */
    static juce::StringArray installerArguments (int productId, const juce::String& vst2Folder);

    /** Whether a system of `systemVersion` runs a product whose minimum is `minimum`. */
    static bool isSystemCompatible (const juce::String& minimum, const juce::String& systemVersion);

    static bool isInstaller (const juce::String& path) { return product::isInstaller (path); }
};
