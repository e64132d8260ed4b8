// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace Depot
{
/** A product icon in one colour: a lit disc on a dark tile, drawn in code so that the
    demo ships no image files. `colour` is 0xRRGGBB. The encoders return the file bytes.
    256 px by default, as a store serves covers for screens at twice the density: a card's
    cover is 117 logical pixels wide. */
std::string iconPng (std::uint32_t colour, int size = 256);
std::string iconJpeg (std::uint32_t colour, int size = 256);
std::string iconWebp (std::uint32_t colour, int size = 256);
std::string iconSvg (std::uint32_t colour, const std::string& letter);
} // namespace Depot
