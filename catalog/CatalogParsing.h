// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace product
{
/** Whether a family name from the catalog may be used: a plain name (it becomes a folder
    and plug-in file name) without "$", which would break its path variable "$family$". */
bool isPlainFamilyName (const juce::String& family);

/** Builds a product from its catalog entry; nothing when a required member is missing or
    of the wrong type, or when its "FAMILY" is no plain family name (the caller then stops
    reading the catalog there). */
std::unique_ptr<Instance> instanceFromEntry (const nlohmann::json& entry);

/** The accent colour of a "PRIMARY_COLOR" text: its hexadecimal digits, alpha always
    opaque, grey 80/82/84 when the number is zero. */
juce::Colour colourFromText (const juce::String& text);

/** Takes a file-list document's "urls", "files" and "total_length" into the product, all
    or nothing: false, and the product unchanged, when an element has the wrong type. */
bool applyFileList (Instance& instance, const nlohmann::json& fileList);

/** A file-list document's "urls", "files" and "total_length", read from its text. */
struct FileList
{
    std::unordered_map<juce::uint32, juce::String> urls;
    std::vector<Filesystem::File> files;
    std::optional<juce::int64> totalLength;
};

/** Reads the text of a file-list document straight into its list, without the document
    in between: for 100,000 files that would hold several times the text's size, and take
    longer to build than the list itself. Nothing when the text is no JSON object, nests
    deeper than Solvi::maximumJsonDepth, or has an element of the wrong type, as
    applyFileList() refuses its document; an "urls" that is no object is refused too.
    With `withoutUrls`, the same read also writes the document without its "urls" there,
    as compact JSON: the cached copy of a fetched list. */
std::optional<FileList> readFileList (const char* text, std::size_t size, std::string* withoutUrls = nullptr);

/** Takes a list readFileList() gave into the product. */
void applyFileList (Instance& instance, FileList&& list);
} // namespace product
