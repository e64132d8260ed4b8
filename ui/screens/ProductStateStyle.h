// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

/** How a product's state looks on its card and what its menus allow: the install-state
    row while the product is idle, the job-state row while it is busy. */
struct ProductStateStyle
{
    juce::String label;             // the state's word ("outdated", "queued"); may be empty
    juce::Colour labelColour;       // also the colour of the progress ring
    juce::String action;            // the pill's word ("download", "cancel"); may be empty
    juce::Colour actionColour;
    juce::Colour actionTextColour;
    bool mayDownload = false, mayUninstall = false, mayVerify = false;

    /** The row of an install state; state 0's row for an unknown value. */
    static const ProductStateStyle& forInstallState (int state);

    /** The row of a job state; state 0's row for an unknown value. */
    static const ProductStateStyle& forJobState (int state);

    /** The row of a product whose download is paused. */
    static const ProductStateStyle& paused();

    /** The row the card shows: the job's while one runs, the paused row while paused, else
        the install state's. */
    static const ProductStateStyle& forProduct (const product::Instance& product);

    /** The menus' line on where the file list came from: the publisher key that signed
        it (ProductManager::getFileListSigner), or that it came unsigned. */
    static juce::String fileListOrigin (const juce::String& signer)
    {
        return signer.isNotEmpty() ? "File list signed by key " + signer : juce::String ("File list not signed");
    }
};
