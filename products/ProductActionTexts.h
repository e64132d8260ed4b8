// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductEvents.h"

#include <functional>

/** Turns the product engine's events into the action texts the window's message table
    reads ("flash:queued:<id>", "install:start:<name>", "firstrun:status:<fraction>", …):
    the one place where those texts are made. Listens while it exists. */
class ProductActionTexts final : private ProductEvents::Listener
{
public:
    ProductActionTexts (ProductEvents& events, std::function<void (const juce::String& text)> receiver);
    ~ProductActionTexts() override;

private:
    void catalogAnswered() override;
    void downloadQueued (int productId) override;
    void downloadStarted (int productId) override;
    void downloadFinished (int productId) override;
    void downloadFailed (int productId, const juce::String& reason) override;
    void downloadCancelled (int productId, const juce::String& reason) override;
    void productUninstalled (int productId) override;
    void installerStarted (const juce::String& productName) override;
    void installerFinished() override;
    void writeRefused (const juce::String& folder, const juce::String& productName) override;
    void firstRunStarted() override;
    void firstRunProgress (double fraction) override;
    void firstRunEnded() override;
    void contentFoldersChecked (const juce::String& missingFolder) override;

    ProductEvents& events;
    const std::function<void (const juce::String&)> receiver;

    JUCE_DECLARE_NON_COPYABLE (ProductActionTexts)
};
