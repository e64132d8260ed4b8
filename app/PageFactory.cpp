// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PageFactory.h"

// Leaves both pages empty, so a caller must check the pointer before using it.
std::unique_ptr<juce::Component> PageFactory::familyPage (ProductManager&, Metadata&, const juce::String&)
{
    return {};
}

std::unique_ptr<juce::Component> PageFactory::queuePage (ProductManager&, Metadata&)
{
    return {};
}
