// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** The size of the program's logical pixel in device pixels, the same for every window.

    The framework applies a desktop scale of its own only where it finds one (the X
    settings' window scale, read on an XRandR display that has a work area); the global
    scale factor makes up the rest, so a desktop whose scale the framework found is not
    scaled twice. */
class InterfaceScale
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Every window now draws at the new scale (message thread). */
        virtual void interfaceScaleChanged() = 0;
    };

    /** Device pixels per logical pixel on the primary display; 1 without a display. */
    static double current();

    /** Device pixels per logical pixel of `component` where it is shown now: the scale of
        its window's display, with the transforms of the component and its parents. */
    static float of (const juce::Component& component);

    /** Makes a logical pixel `scale` device pixels. Each window keeps its size in logical
        pixels, so it grows or shrinks on the screen, and is brought back onto its display
        when it no longer fits there (fitOntoWorkAreas), or centred on the primary one
        when it has left every display. */
    static void set (double scale);

    /** Sets the scale DesktopScale::decide gives for the user's choice (a percentage, 0
        for automatic), and returns that decision. */
    static DesktopScale::Decision applyChoice (int chosenPercent);

    /** The decision as the log shows it: "Interface scale 200 % (the desktop's)". */
    static juce::String describe (const DesktopScale::Decision& decision);

    static void addListener (Listener* listener);
    static void removeListener (Listener* listener);
};
} // namespace Solvi
