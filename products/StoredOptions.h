// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class ProductManager;

namespace Solvi
{
class JsonFile;
}

/** Hands the product manager what the settings store holds for it: the user and VST2
    folders ("/userpath", "/vst2path", nothing moved), the options "/autoupdate" and
    "/notifications", and the download limit "/download_limit" (bytes per second, 0: none). The application and the command-line client both start from it, so a
    product behaves the same whichever of them works on it. */
void applyStoredOptions (ProductManager& manager, const Solvi::JsonFile& settings);
