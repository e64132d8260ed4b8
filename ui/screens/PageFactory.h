// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;
class GUI_IconLoader;
class Metadata;
class ProductManager;
class ProgressFormatter;

namespace Solvi
{
class JsonFile;
}

/** Makes the pages the main component shows beside the sidebar. */
struct PageFactory
{
    /** What every page of products works with. */
    struct Services
    {
        ProductManager& productManager;
        Metadata& metadata;
        ProgressFormatter& formatter;
        Controller& controller;
        GUI_IconLoader& iconLoader;
    };

    /** The page of one product family, with its products. */
    static std::unique_ptr<juce::Component> familyPage (const Services& services, const juce::String& family);

    /** The download-queue page: every family's queued and busy products. */
    static std::unique_ptr<juce::Component> queuePage (const Services& services);

    /** The settings page: folders, content locations and options. */
    static std::unique_ptr<juce::Component> settingsPage (const Services& services, Solvi::JsonFile& settings);
};
