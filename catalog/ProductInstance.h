// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Sha256.h"
#include "common/SharedValue.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <optional>
#include <unordered_map>
#include <vector>

namespace product
{
/** The files of a product. */
struct Filesystem
{
    /** One file: where it goes, what it must be, and what the last check and download
        found. */
    struct File
    {
        juce::String path;              // usually starts with a path variable such as "$zorvan$"
        juce::int64 size = 0;
        juce::int64 localSize = 0;      // size of the correct file the last verification found
        juce::uint32 checksum = 0;      // CRC-32C of the content
        std::optional<Solvi::Sha256::Digest> sha256; // SHA-256 of the content, when the list gives it
        juce::int64 modificationTime = 0; // milliseconds since 1970; 0 when unknown
        bool ok = false;
        juce::int64 downloaded = 0;
        int batchMark = 0;
    };
};

/** Whether a listed file is an installer, which is run rather than placed. */
inline bool isInstaller (const juce::String& path)
{
    return path.endsWithIgnoreCase (".exe");
}

/** Everything the application knows about one product: its run-time state, its catalog
    entry, its file list and its images. Owned by the product manager, keyed by id. */
struct Instance
{
    Instance() = default;

    // Run-time state; jobs set it while the user interface reads it
    Solvi::SharedValue<int> installState = 0;
    Solvi::SharedValue<int> jobState = 0;
    Solvi::SharedValue<double> fileFraction = 0.0;
    Solvi::SharedValue<double> progress = 0.0;
    Solvi::SharedValue<double> verifyProgress = 0.0;
    Solvi::SharedValue<bool> paused = false; // its download kept in the queue, not started until resumed
    juce::int64 lastProgressTime = 0;

    // From the catalog
    int id = 0;
    juce::String family;
    juce::String category;              // "main" for the family's product itself, "exp" for expansions
    juce::String name;
    juce::String version { "0.0.0" };
    juce::String minWindows;
    bool inDevelopment = false;
    bool free = false;
    juce::String logo;
    juce::Colour primaryColour { 0xff505254 };
    juce::String lastModification;
    juce::String paymentDate;
    juce::String releaseDate;
    juce::String depotLogo;
    juce::String depotScreenshot;
    juce::String depotDescription;
    std::vector<juce::uint32> requirements;
    std::vector<juce::uint32> parents;

    // From the file list
    std::vector<Filesystem::File> files;
    juce::int64 totalSize = 0;
    std::atomic<bool> fileListPending { false };
    std::unordered_map<juce::uint32, juce::String> downloadUrls;
    juce::int64 lastSummedBytes = 0;

    // From the icon loader: the icon and its five derived images
    bool iconRequested = false;
    bool iconLoaded = false;
    std::array<juce::Image, 6> images;

    // The cover as a card in icon view draws it at rest (not hovered, progress 0 or 1), at
    // one pixel scale: made once, so that drawing a card copies it instead of scaling the
    // images above again. Message thread.
    struct RestingCover
    {
        juce::Image image;
        juce::Image onPlain; // laid on the card's tinted square on the page's plain colour: opaque
        float scale = 0.0f;
        double progress = -1.0;
    } restingCover;

    JUCE_DECLARE_NON_COPYABLE (Instance)
};
} // namespace product
