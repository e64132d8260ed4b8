// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductRules.h"

#include "common/PackedVersion.h"

// Names at most two products, the first two in list order, and counts the rest: five names A to E
// give "A, B and 3 others have completed downloading."
juce::String ProductRules::completionText (const juce::StringArray& names)
{
    const auto n = names.size();
    if (n == 0)
        return {};
    if (n == 1)
        return names[0] + " has completed downloading.";
    if (n == 2)
        return names[0] + " and " + names[1] + " have completed downloading.";
    if (n == 3)
        return names[0] + ", " + names[1] + " and 1 other have completed downloading.";
    // At least four names reach this line, so the count is 2 or more and the plural fits.
    return names[0] + ", " + names[1] + " and " + juce::String (n - 2) + " others have completed downloading.";
}

juce::String ProductRules::displayName (const product::Instance& product)
{
    // Digits inside the name stay, since trimming stops at the first other character from the end.
    return product.name.trimCharactersAtEnd ("0123456789") + " " + product.version;
}

juce::StringArray ProductRules::installerArguments (int productId, const juce::String& folder)
{
    juce::StringArray arguments { "/verysilent", "/sp-" };
    // Without /DIR the stand-alone application's installer picks its own folder, and `folder` is
    // ignored.
    if (productId != standaloneAppId)
        arguments.add ("/DIR=" + folder.quoted());
    return arguments;
}

bool ProductRules::isSystemCompatible (const juce::String& minimum, const juce::String& system)
{
    // An empty minimum admits every system, and a version equal to the minimum passes.
    return minimum.isEmpty() || Solvi::compareVersions (system, minimum) >= 0;
}
