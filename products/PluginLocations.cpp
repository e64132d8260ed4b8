// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/PluginLocations.h"

#include "common/PackedVersion.h"
#include "common/PlainName.h"
#include "platform/FileVersion.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "products/ProductRules.h"

namespace
{
/** The child of `folder` named `name`, ignoring case, as Windows would find it; the
    exact name when there is none. Installers name their files in either case. */
juce::File childIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name);
    if (exact.exists() || ! folder.isDirectory())
        return exact;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
        if (child.getFileName().equalsIgnoreCase (name))
            return child;

    return exact;
}

/** The plug-in file `name` directly inside `folder` (found ignoring case); File() when
    the name would lead anywhere else, since an uninstall deletes what this names. */
juce::File pluginFileIn (const juce::File& folder, const juce::String& name)
{
    if (! Solvi::isPlainName (name))
        return {};

    const auto file = childIgnoringCase (folder, name);
    return file.getParentDirectory() == folder ? file : juce::File();
}

/** The first folder of VST_PATH that exists and holds the flagship plug-in. */
juce::File registryVstFolder()
{
    for (const auto& entry : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("VST_PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (entry))
            if (const juce::File folder (entry); folder.isDirectory() && childIgnoringCase (folder, "zorvan.so").existsAsFile())
                return folder;
    return {};
}

juce::File quessaExecutable()
{
    return Solvi::Paths::programFiles().getChildFile ("Solvi/Quessa/Quessa");
}
} // namespace

juce::String pluginBaseName (const juce::String& family)
{
    return family.substring (0, 1).toUpperCase() + family.substring (1).toLowerCase();
}

juce::Array<juce::File> pluginCandidateFiles (const product::Instance& product, const juce::File& vst2Folder)
{
    const auto base = pluginBaseName (product.family);
    const auto home = Solvi::Paths::home();

    std::vector<std::pair<juce::File, juce::String>> places { { vst2Folder, base + ".so" } };
    if (const auto folder = registryVstFolder(); folder != juce::File())
        places.emplace_back (folder, base + ".so");
    places.emplace_back (Solvi::Paths::programFiles().getChildFile ("VstPlugins"), base + ".so");
    places.emplace_back (home.getChildFile (".vst3"), base + ".vst3");
    places.emplace_back (home.getChildFile (".clap"), base + ".clap");

    juce::Array<juce::File> files;
    for (const auto& [folder, name] : places)
        if (const auto file = pluginFileIn (folder, name); file != juce::File())
            files.addIfNotAlreadyThere (file);
    return files;
}

std::vector<PluginComponent> pluginComponents (const product::Instance& product, const juce::File& vst2Folder)
{
    if (product.name == "Quessa")
        return { { "APP", quessaExecutable() } };

    const auto base = pluginBaseName (product.family);
    std::vector<PluginComponent> components { { "VST", pluginFileIn (vst2Folder, base + ".so") } };

    if (product.name != "ZORVAN2")
    {
        auto vst3 = pluginFileIn (Solvi::Paths::home().getChildFile (".vst3"), base + ".vst3");
        if (vst3.isDirectory())
            vst3 = vst3.getChildFile ("Contents")
                       .getChildFile (Solvi::isArm64Machine() ? "aarch64-linux" : "x86_64-linux")
                       .getChildFile (base + ".so");
        components.push_back ({ "VST3", vst3 });
    }

    return components;
}

PluginInstallState pluginInstallState (const product::Instance& product, const juce::File& vst2Folder)
{
    const auto candidates = pluginCandidateFiles (product, vst2Folder);
    const auto installedAtAll = product.id == ProductRules::standaloneAppId
                                    ? quessaExecutable().existsAsFile()
                                    : std::any_of (candidates.begin(), candidates.end(),
                                                   [] (const juce::File& f) { return f.exists(); });
    if (! installedAtAll)
        return PluginInstallState::notInstalled;

    // Linux hosts take one format or another, so a format that is absent is no fault; one
    // that is present must carry the product's version.
    bool anyPresent = false;
    for (const auto& component : pluginComponents (product, vst2Folder))
    {
        if (! component.file.existsAsFile())
            continue;

        anyPresent = true;
        if (Solvi::compareVersions (Solvi::getFileVersion (component.file.getFullPathName()), product.version) != 0)
            return PluginInstallState::otherVersion;
    }

    return anyPresent ? PluginInstallState::inVersion : PluginInstallState::otherVersion;
}
