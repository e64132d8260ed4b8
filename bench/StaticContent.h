// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Solvi::bench
{
/** One file of a benchmark product as it lies in the static content folder. */
struct StaticFile
{
    std::string path; // relative to the product's folder
    std::int64_t size = 0;
    std::uint32_t crc = 0;
};

/** A benchmark product laid out on disk for nginx to serve as /static/<name>/<path>, the
    way a CDN serves a folder: nothing is made on request, so an install and its peers
    measure the client, not the server. */
struct StaticProduct
{
    std::string name;
    std::vector<StaticFile> files;
    std::int64_t totalBytes = 0;

    /** The file list a server at `contentUrl` would send for it: paths in the Zorvan
        library folder, addresses as the server's own, each file's SHA-256 (read from its
        file) beside its CRC-32C. */
    nlohmann::json fileList (const std::string& contentUrl) const;

    /** Where each file lies, in the order of `files`. */
    std::vector<juce::File> localFiles() const;

    /** The address of each file on a server at `contentUrl`, in the order of `files`. */
    std::vector<std::string> urls (const std::string& contentUrl) const;
};

/** The folder that holds every product's content (served as /static/), inside the build
    folder so that it is made once per machine and lies where nginx's workers can read it. */
juce::File staticContentFolder();

/** Files of the given sizes in nested folders of `filesPerFolder` each (a flat product
    with 0), made with content of their own unless the folder already holds exactly
    this product from an earlier run. No two files share a checksum: the file list
    keys download addresses by checksum. */
StaticProduct prepareStaticProduct (const std::string& name, const std::vector<std::int64_t>& sizes, int filesPerFolder);

/** `count` sizes from 1 KB to 1 MB, most of them small as in a sample library: about
    21 KB on average, so 100,000 files make about 2 GB. The same sizes on every run. */
std::vector<std::int64_t> librarySizes (int count);
} // namespace Solvi::bench
