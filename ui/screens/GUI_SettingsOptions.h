// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_SettingsPanel.h"
#include "ui/toolkit/IOSToggle.h"

class ProductManager;

namespace Solvi
{
class JsonFile;
}

/** "Advanced": three switches, each bound to a settings key (on while the key is absent);
    the second and third also set the product manager's notification and auto-update flags.
    Below them the limit on the total download speed ("/download_limit", bytes per second,
    0 for none), which holds at once, for running transfers too, and the scale of every
    window ("/scale", a percentage, 0 for the desktop's), which also holds at once. While
    the variable DesktopScale::overrideVariable sets the scale, the choice is shown
    disabled with the variable's value. Last, a line on whether content is signed: which
    publisher keys are pinned, or that none is and content is taken unsigned. */
class GUI_SettingsOptions final : public GUI_SettingsPanel
{
public:
    GUI_SettingsOptions (Solvi::JsonFile& settings, ProductManager& productManager);

    Solvi::IOSToggle& getSwitch (int index) { return *switches[index]; }
    juce::ComboBox& getLimitBox() { return limitBox; }
    juce::ComboBox& getScaleBox() { return scaleBox; }
    const juce::Label& getSigningLabel() const { return signingLabel; }

    void resized() override;

    /** The title and margins, rows of 35 for the switches, the limit and the scale, the
        signing line. */
    static constexpr int panelHeight = 84 + 35 * 5 + 24;

private:
    void switchClicked (int index);
    void limitChosen();
    void scaleChosen();

    Solvi::JsonFile& settings;
    ProductManager& productManager;
    juce::OwnedArray<Solvi::IOSToggle> switches;
    juce::Label limitLabel { {}, "Limit download speed" };
    juce::ComboBox limitBox;
    std::vector<juce::int64> limits;
    juce::Label scaleLabel { {}, "Scale" };
    juce::ComboBox scaleBox;
    std::vector<int> scales;
    juce::Label signingLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsOptions)
};
