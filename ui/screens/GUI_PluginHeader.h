// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/GUI_Button.h"
#include "ui/screens/GUI_DownloadButton.h"
#include "ui/screens/GUI_HeaderText.h"

class Controller;
class Metadata;

/** The wide item above a family's expansions that shows its main plug-in: its picture,
    logo and description, the installed and available versions, and the button that
    installs or updates it; its menu offers the rest. */
class GUI_PluginHeader final : public juce::Component,
                               private juce::AsyncUpdater,
                               private ProductManager::Listener
{
public:
    static constexpr int height = 232;

    GUI_PluginHeader (ProductManager& productManager, Controller& controller, Metadata& metadata);
    ~GUI_PluginHeader() override;

    /** The family's plug-ins; the first one is shown. */
    void setPlugins (const std::vector<int>& ids);
    int getShownId() const noexcept                 { return ids.empty() ? 0 : ids.front(); }

    /** The plug-in menu, each item with its action. */
    juce::PopupMenu createMenu();

    /** "2.4.0 → 2.4.1" while outdated, else the catalog version. */
    juce::String getVersionText() const             { return versionLabel.getText(); }

    GUI_DownloadButton& getActionButton() noexcept  { return actionButton; }
    GUI_Button& getMenuButton() noexcept            { return menuButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void update();
    void loadImages();
    std::unique_ptr<juce::Drawable> loadImage (const juce::String& url, bool recolourLogo) const;

    void handleAsyncUpdate() override               { loadImages(); repaint(); }
    void productStateChanged (int id) override;
    void productProgressChanged (int id) override;

    Controller& controller;
    ProductManager& productManager;
    Metadata& metadata;
    std::vector<int> ids;
    GUI_HeaderText title { "Plugin" };
    juce::Label versionLabel;
    GUI_Button menuButton { "Menu" };
    GUI_DownloadButton actionButton { "Install" };
    std::unique_ptr<juce::Drawable> logo, picture;
    int requestedFor = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_PluginHeader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_PluginHeader)
};
