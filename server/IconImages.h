// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace Depot
{
/** A product icon in one colour: a lit disc on a dark tile, drawn in code so that the
    demo ships no image files. `colour` is 0xRRGGBB. The encoders return the file bytes. */
std::string iconPng (std::uint32_t colour, int size = 128);
std::string iconJpeg (std::uint32_t colour, int size = 128);
std::string iconWebp (std::uint32_t colour, int size = 128);
std::string iconSvg (std::uint32_t colour, const std::string& letter);
} // namespace Depot
