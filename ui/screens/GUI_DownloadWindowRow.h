// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/IOSToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
class JsonFile;
}

/** "Only download between [01:00] and [07:00]" in Advanced: a switch and two times of day,
    kept as the stored download window (see DownloadWindow). A time that does not parse is
    shown in red and not stored; the window holds as soon as it is stored, since the
    download conditions look at the settings every second. */
class GUI_DownloadWindowRow final : public juce::Component
{
public:
    explicit GUI_DownloadWindowRow (Solvi::JsonFile& settings);

    Solvi::IOSToggle& getSwitch() noexcept { return toggle; }
    juce::TextEditor& getStartField() noexcept { return start; }
    juce::TextEditor& getEndField() noexcept { return end; }

    void resized() override;

private:
    void store();

    Solvi::JsonFile& settings;
    Solvi::IOSToggle toggle { "Only download between" };
    juce::TextEditor start, end;
    juce::Label between { {}, "and" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_DownloadWindowRow)
};
