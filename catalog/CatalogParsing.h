// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace product
{
/** Builds a product from its catalog entry; nothing when a required member is missing or
    of the wrong type (the caller then stops reading the catalog there). */
std::unique_ptr<Instance> instanceFromEntry (const nlohmann::json& entry);

/** The accent colour of a "PRIMARY_COLOR" text: its hexadecimal digits, alpha always
    opaque, grey 80/82/84 when the number is zero. */
juce::Colour colourFromText (const juce::String& text);

/** Takes a file-list document's "urls", "files" and "total_length" into the product, all
    or nothing: false, and the product unchanged, when an element has the wrong type. */
bool applyFileList (Instance& instance, const nlohmann::json& fileList);
} // namespace product
