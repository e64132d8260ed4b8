// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_DownloadWindowRow.h"
#include "ui/screens/GUI_ProxyChoice.h"
#include "ui/screens/GUI_SettingsPanel.h"
#include "ui/toolkit/IOSToggle.h"

class ProductManager;

namespace Solvi
{
class JsonFile;
}

/** "Advanced": three switches, each bound to a settings key (on while the key is absent);
    the second and third also set the product manager's notification and auto-update flags.
    Below them the download window ("Only download between 01:00 and 07:00", see
    GUI_DownloadWindowRow), the limit on the total download speed ("/download_limit", bytes per second,
    0 for none), which holds at once, for running transfers too, and the scale of every
    window ("/scale", a percentage, 0 for the desktop's), which also holds at once. While
    the variable DesktopScale::overrideVariable sets the scale, the choice is shown
    disabled with the variable's value. Then the proxy of every transfer (GUI_ProxyChoice).
    Last, a line on whether content is signed: which publisher keys are pinned, or that none
    is and content is taken unsigned. */
class GUI_SettingsOptions final : public GUI_SettingsPanel
{
public:
    GUI_SettingsOptions (Solvi::JsonFile& settings, ProductManager& productManager);

    Solvi::IOSToggle& getSwitch (int index) { return *switches[index]; }
    juce::ComboBox& getLimitBox() { return limitBox; }
    juce::ComboBox& getScaleBox() { return scaleBox; }
    GUI_DownloadWindowRow& getWindowRow() { return windowRow; }
    GUI_ProxyChoice& getProxyChoice() { return proxyChoice; }
    const juce::Label& getSigningLabel() const { return signingLabel; }

    void resized() override;

    /** The title and margins, rows of 35 for the switches, the window, the limit and the
        scale, the proxy's rows, and the signing line after a gap of 11. */
    static constexpr int panelHeight = 84 + 35 * 6 + GUI_ProxyChoice::height + 11 + 24;

private:
    void switchClicked (int index);
    void limitChosen();
    void scaleChosen();

    Solvi::JsonFile& settings;
    ProductManager& productManager;
    juce::OwnedArray<Solvi::IOSToggle> switches;
    GUI_DownloadWindowRow windowRow;
    juce::Label limitLabel { {}, "Limit download speed" };
    juce::ComboBox limitBox;
    std::vector<juce::int64> limits;
    juce::Label scaleLabel { {}, "Scale" };
    juce::ComboBox scaleBox;
    std::vector<int> scales;
    GUI_ProxyChoice proxyChoice;
    juce::Label signingLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsOptions)
};
