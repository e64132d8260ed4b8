// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/PageFactory.h"

#include "ui/screens/GUI_FamilyPage.h"
#include "ui/screens/GUI_QueuePage.h"
#include "ui/screens/GUI_SettingsFrame.h"

// Each function picks from the services just what its page's constructor takes and returns the new
// page as a plain component owned by the caller, so code that shows pages can do without the page
// headers.
std::unique_ptr<juce::Component> PageFactory::familyPage (const Services& s, const juce::String& family)
{
    return std::make_unique<GUI_FamilyPage> (s.productManager, s.controller, s.metadata, s.formatter, s.iconLoader, family);
}

std::unique_ptr<juce::Component> PageFactory::queuePage (const Services& s)
{
    return std::make_unique<GUI_QueuePage> (s.productManager, s.controller, s.formatter, s.iconLoader);
}

std::unique_ptr<juce::Component> PageFactory::settingsPage (const Services& s, Solvi::JsonFile& settings)
{
    return std::make_unique<GUI_SettingsFrame> (settings, s.controller, s.productManager);
}
