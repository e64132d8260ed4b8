// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The factory presets of the flagship synthesizer as its older versions laid them out
    in the library's "Presets" folder: category folder + "/" + preset name without
    extension. A trailing "*" marks a single-layer preset, which the current layout keeps
    under its name followed by " SL". */
extern const char* const zorvanFactoryPresets[763];

/** Skin archives the flagship synthesizer no longer ships, as named in its "Skins" folder. */
extern const char* const retiredZorvanSkins[7];
