// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_IconLoader.h"

#include "ui/toolkit/IconEffects.h"
#include "ui/toolkit/PictureFile.h"

// Loads product icons from the cache in the background. loadIconAsync queues the cached file at
// once and again when the metadata reports back; the pool decodes it and derives the images, and
// deliver stores them and tells the listeners on the message thread.
GUI_IconLoader::GUI_IconLoader (Metadata::Host& p, Metadata& m)
    : products (p), metadata (m)
{
}

GUI_IconLoader::~GUI_IconLoader()
{
    // The -1 waits without limit for running jobs to end.
    pool.removeAllJobs (true, -1);
}

void GUI_IconLoader::loadIconAsync (int productId)
{
    auto* product = products.findProduct (productId);
    if (product == nullptr)
        return;

    // A downloaded icon replaces the cached one the card may already show.
    metadata.requestIcon (product->logo, [weak = juce::WeakReference<GUI_IconLoader> (this), productId]
    {
        if (auto* loader = weak.get())
        {
            // Looked up again by id, since the product may have gone while the request ran.
            if (auto* p = loader->products.findProduct (productId))
                p->iconRequested = false;

            loader->queueLoad (productId);
        }
    });

    metadata.requestFileList (*product);

    product->iconRequested = true;
    queueLoad (productId);
}

void GUI_IconLoader::queueLoad (int productId)
{
    auto* product = products.findProduct (productId);
    if (product == nullptr)
        return;

    // Worked out before the job starts, so the pool thread never touches the product.
    const auto file = Metadata::imageCacheFile (product->logo);

    pool.addJob ([weak = juce::WeakReference<GUI_IconLoader> (this), productId, file]
    {
        const auto icon = loadIconFile (file);
        // Without a readable picture, the product keeps the images it has.
        if (! icon.isValid())
            return;

        auto images = Solvi::deriveIconImages (icon);

        juce::MessageManager::callAsync ([weak, productId, images = std::move (images)]() mutable
        {
            if (auto* loader = weak.get())
                loader->deliver (productId, std::move (images));
        });
    });
}

void GUI_IconLoader::deliver (int productId, std::array<juce::Image, 6> images)
{
    auto* product = products.findProduct (productId);
    if (product == nullptr)
        return;

    // Stored before the call below, so listeners find the new images in place.
    product->images = std::move (images);
    product->iconLoaded = true;

    listeners.call ([productId] (Listener& l) { l.iconLoaded (productId); });
}

juce::Image GUI_IconLoader::loadIconFile (const juce::File& file)
{
    const auto picture = Solvi::loadPictureFile (file);
    // A failed load becomes an invalid image, which queueLoad checks for.
    return picture != nullptr ? Solvi::pictureToImage (*picture, 216) : juce::Image();
}
