// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "common/ListenerSet.h"
#include "ui/toolkit/InterfaceScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

/** Product icons for the cards: asks the metadata service for the icon and the file list,
    decodes the cached icon on its own low-priority thread when a card is about to draw it
    (and lets it go again once no card near the view shows it, so that a page of a thousand
    products holds the images of those near the view only), derives the five extra images
    the cards draw and the cover they draw at rest at the interface scale, and tells its listeners when a product's images are in place. Vector
    icons are drawn for the interface scale; when it changes, the icons shown so far are
    decoded again. */
class GUI_IconLoader final : private Solvi::InterfaceScale::Listener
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

    /** Called by a card that first shows the product: the icon is fetched when the cache
        has none or an older one, and the file list is asked for (message thread). */
    void loadIconAsync (int productId);

    /** Called by a card about to draw the product without its images: decodes the cached
        icon, unless that is under way (message thread). */
    void decode (int productId);

    /** Lets go of the product's images (no card near the view shows it); a card that
        draws it again asks for them with decode() (message thread). */
    void release (int productId);

    /** True while icons are being decoded for cards (message thread). */
    bool isDecoding() const noexcept { return ! decoding.empty(); }

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The side a vector icon is drawn at for `scale` device pixels per logical pixel:
        the largest a card shows an icon, 108 logical pixels, in device pixels, and no
        less than the 216 pixels that give a smooth edge where the icon is drawn smaller. */
    static int iconSide (double scale);

    /** Decodes an icon file: SVG rendered at `vectorSide` square, anything else through
        the image formats (PNG, JPEG, GIF, WebP) at its own size. A null image when it
        cannot be read; such a file is removed from the cache, so that the next start
        fetches it again. */
    static juce::Image loadIconFile (const juce::File& file, int vectorSide = iconSide (1.0));

    /** What the loader's thread makes of an icon: the five derived images with `shadowRadius`
        pixels of shadow, and the cover a card draws at rest with `progress`, at `scale`
        device pixels per logical pixel (none for a progress between 0 and 1). */
    struct Images
    {
        std::array<juce::Image, 6> derived;
        product::Instance::RestingCover restingCover;
    };
    static Images makeImages (const juce::Image& icon, int shadowRadius, double progress, float scale);

    /** Gives the product its images (message thread). */
    static void apply (product::Instance& product, Images images);

private:
    void queueLoad (int productId);
    void deliver (int productId, Images images);
    void interfaceScaleChanged() override;

    Metadata::Host& products;
    Metadata& metadata;
    juce::ThreadPool pool { 1, 0, juce::Thread::Priority::low };
    Solvi::ListenerSet<Listener> listeners;
    int vectorSide;
    std::set<int> requested, wanted, decoding, released;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_IconLoader)
    JUCE_DECLARE_NON_COPYABLE (GUI_IconLoader)
};
