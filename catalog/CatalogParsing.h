// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <nlohmann/json.hpp>

#include <memory>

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
} // namespace product
