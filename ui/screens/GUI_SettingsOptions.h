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
    0 for none), which holds at once, for running transfers too. */
class GUI_SettingsOptions final : public GUI_SettingsPanel
{
public:
    GUI_SettingsOptions (Solvi::JsonFile& settings, ProductManager& productManager);

    Solvi::IOSToggle& getSwitch (int index) { return *switches[index]; }
    juce::ComboBox& getLimitBox() { return limitBox; }

    void resized() override;

    static constexpr int panelHeight = 35 * 4 + 69;

private:
    void switchClicked (int index);
    void limitChosen();

    Solvi::JsonFile& settings;
    ProductManager& productManager;
    juce::OwnedArray<Solvi::IOSToggle> switches;
    juce::Label limitLabel { {}, "Limit download speed" };
    juce::ComboBox limitBox;
    std::vector<juce::int64> limits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsOptions)
};
