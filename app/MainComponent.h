// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diagnostics/CrashReporter.h"
#include "settings/JsonFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content: owns the long-lived services and the pages, and runs the
    start-up sequence. */
class MainComponent final : public juce::Component
{
public:
    explicit MainComponent (Solvi::JsonFile& settings);

    /** Closes the log: its file, and its window after the window saved its place. */
    ~MainComponent() override;

    void paint (juce::Graphics&) override;

private:
    Solvi::JsonFile& settings;
    std::unique_ptr<Solvi::CrashReporter> crashReporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
