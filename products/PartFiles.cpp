// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/PartFiles.h"

// Builds the hidden part file's path as text and wraps it in a File, so both functions name the
// same file.
juce::File partFileFor (const juce::File& target)
{
    return juce::File (juce::String (partPathFor (target)));
}

std::string partPathFor (const juce::File& target)
{
    auto path = target.getFullPathName().toStdString();
    // "/a/b.wav" gives "/a/.b.wav.part"; without a slash, npos + 1 wraps to 0.
    path.insert (path.rfind ('/') + 1, ".");
    return path + ".part";
}
