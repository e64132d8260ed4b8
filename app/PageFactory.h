// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Metadata;
class ProductManager;

/** Makes the pages the main component shows beside the sidebar. A page whose component is
    not part of the application yet comes back empty, and the main component shows its
    loading screen in that place. */
struct PageFactory
{
    /** The page of one product family, with its products. */
    static std::unique_ptr<juce::Component> familyPage (ProductManager&, Metadata&, const juce::String& family);

    /** The download-queue page. */
    static std::unique_ptr<juce::Component> queuePage (ProductManager&, Metadata&);
};
