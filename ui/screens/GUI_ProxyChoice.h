// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/ProxyChoice.h"
#include "ui/toolkit/TextEditorEx.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
class JsonFile;
}

/** The proxy rows of Advanced settings: the choice (System, None, Manual) and, for a
    manual proxy, its address, user and password. A change holds for the next transfer
    at once and is stored (StoredProxy): on choosing, and for the fields on Return or when
    they lose the focus. An address that names no proxy is marked and not taken. */
class GUI_ProxyChoice final : public juce::Component
{
public:
    explicit GUI_ProxyChoice (Solvi::JsonFile& settings);

    juce::ComboBox& getModeBox() noexcept { return modeBox; }
    juce::TextEditor& getAddressField() noexcept { return addressField; }
    juce::TextEditor& getUserField() noexcept { return userField; }
    juce::TextEditor& getPasswordField() noexcept { return passwordField; }

    void resized() override;

    /** Two rows of 24 with 11 between them. */
    static constexpr int height = 24 + 11 + 24;

private:
    void modeChosen();
    void fieldsEdited();
    void showManualFields();
    Solvi::ProxyChoice shownChoice() const;

    Solvi::JsonFile& settings;
    juce::Label label { {}, "Proxy" };
    juce::ComboBox modeBox;
    Solvi::TextEditorEx addressField { "proxyAddress" }, userField { "proxyUser" }, passwordField { "proxyPassword" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ProxyChoice)
};
