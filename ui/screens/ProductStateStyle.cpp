// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/ProductStateStyle.h"

#include <array>

namespace
{
using C = juce::Colour;

// Maps a product's numeric state to the texts, colours and permissions its card shows. One table
// serves install states and another job states, each indexed directly by the state number, while a
// paused download has a row of its own. forProduct picks among the three, and callers get
// references to shared constant rows.
const std::array<ProductStateStyle, 6> installRows { {
    { {}, C (0xff000000), "unknown", C (0xff666666), C (0xff222222), false, false, false },
    { {}, C (0xff000000), "not available", C (0xff666666), C (0xff222222), false, false, false },
    { {}, C (0xff000000), "download", C (0xff01e789), C (0xffffffff), true, false, false },
    { {}, C (0xff00ff00), "installed", C (0xff666666), C (0xff222222), false, true, true },
    { "outdated", C (0xffff0000), "update", C (0xff01e789), C (0xffffffff), true, true, true },
    { "incompatible", C (0xffff0000), "not available", C (0xff666666), C (0xffffffff), false, true, true },
} };

// The position in the table is the job state, so reordering rows changes what a state shows. None
// of these rows sets a permission flag.
const std::array<ProductStateStyle, 5> jobRows { {
    { {}, C (0xff000000), {}, C (0xff666666), C (0xff222222), false, false, false },
    { "queued", C (0xffff00bb), "unqueue", C (0xffff662a), C (0xc0000000), false, false, false },
    { "downloading", C (0xff01e789), "cancel", C (0xffff662a), C (0xc0000000), false, false, false },
    { {}, C (0xfffaa020), {}, C (0xfffaa020), C (0xc0000000), false, false, false },
    { {}, C (0xffff662a), {}, C (0xffff662a), C (0xc0000000), false, false, false },
} };

template <size_t size>
const ProductStateStyle& row (const std::array<ProductStateStyle, size>& rows, int state)
{
    // With six rows, state 5 is the last valid index; 6 or -1 falls back to row 0.
    return rows[juce::isPositiveAndBelow (state, (int) size) ? (size_t) state : 0];
}
} // namespace

const ProductStateStyle& ProductStateStyle::forInstallState (int state)
{
    return row (installRows, state);
}

const ProductStateStyle& ProductStateStyle::forJobState (int state)
{
    return row (jobRows, state);
}

const ProductStateStyle& ProductStateStyle::paused()
{
    static const ProductStateStyle row { "paused", C (0xfffaa020), "resume", C (0xff01e789), C (0xffffffff), false, false, false };
    return row;
}

const ProductStateStyle& ProductStateStyle::forProduct (const product::Instance& product)
{
    // A nonzero job state outranks the paused flag, and one outside the table still gets the blank
    // job row, not an install row.
    if (product.jobState != 0)
        return forJobState (product.jobState);
    return product.paused ? paused() : forInstallState (product.installState);
}
