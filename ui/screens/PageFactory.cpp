// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/PageFactory.h"

#include "products/ProductFilters.h"
#include "ui/screens/GUI_ContentArea.h"
#include "ui/screens/GUI_SettingsFrame.h"

std::unique_ptr<juce::Component> PageFactory::familyPage (const Services& s, const juce::String& family)
{
    return std::make_unique<GUI_ContentArea> (s.productManager, s.controller, s.metadata, s.formatter, s.iconLoader, family);
}

std::unique_ptr<juce::Component> PageFactory::queuePage (const Services& s)
{
    auto page = std::make_unique<GUI_ContentArea> (s.productManager, s.controller, s.metadata, s.formatter, s.iconLoader,
                                                   juce::String());
    page->setQueueMode (true);
    page->setModes (ProductFilters::queuedOrBusy, ProductFilters::queuePosition);
    return page;
}

std::unique_ptr<juce::Component> PageFactory::settingsPage (const Services& s, Solvi::JsonFile& settings)
{
    return std::make_unique<GUI_SettingsFrame> (settings, s.controller, s.productManager);
}
