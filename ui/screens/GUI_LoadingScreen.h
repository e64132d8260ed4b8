// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/Spinner.h"

/** Covers the page area while the catalog loads, or says that the account owns nothing. */
class GUI_LoadingScreen final : public juce::Component
{
public:
    GUI_LoadingScreen();

    void setNoProducts (bool accountOwnsNothing);
    bool hasNoProducts() const noexcept { return noProducts; }
    juce::String getText() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    Solvi::Spinner spinner;
    const double startTime = juce::Time::getMillisecondCounterHiRes();
    bool noProducts = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_LoadingScreen)
};
