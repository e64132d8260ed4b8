// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "common/ListenerSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Product icons for the cards: asks the metadata service for the icon and the file list,
    decodes the cached icon on its own low-priority thread, derives the five extra images
    the cards draw, and tells its listeners when a product's images are in place. */
class GUI_IconLoader final
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The images of this product are ready (message thread). */
        virtual void iconLoaded (int productId) = 0;
    };

    GUI_IconLoader (Metadata::Host& products, Metadata& metadata);

    /** Waits for an icon being decoded; nothing queued runs afterwards. */
    ~GUI_IconLoader();

    /** Called by a card that first needs its product's icon (message thread). */
    void loadIconAsync (int productId);

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Decodes an icon file: SVG rendered at 216 × 216, anything else through the image
        formats (PNG, JPEG, GIF, WebP). A null image when it cannot be read; such a file
        is removed from the cache, so that the next start fetches it again. */
    static juce::Image loadIconFile (const juce::File& file);

private:
    void queueLoad (int productId);
    void deliver (int productId, std::array<juce::Image, 6> images);

    Metadata::Host& products;
    Metadata& metadata;
    juce::ThreadPool pool { 1, 0, juce::Thread::Priority::low };
    Solvi::ListenerSet<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_IconLoader)
    JUCE_DECLARE_NON_COPYABLE (GUI_IconLoader)
};
