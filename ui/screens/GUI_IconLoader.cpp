// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_IconLoader.h"

#include "ui/screens/GUI_ProductCard.h"
#include "ui/toolkit/IconEffects.h"
#include "ui/toolkit/PictureFile.h"

namespace
{
/** The largest icon side a card draws (at full hover), in logical pixels. */
constexpr double largestShownIcon = 108.0;

/** The shadows' blur at the smallest vector side, in its pixels. */
constexpr int shadowRadius = 60;
} // namespace

GUI_IconLoader::GUI_IconLoader (Metadata::Host& p, Metadata& m)
    : products (p), metadata (m), vectorSide (iconSide (Solvi::InterfaceScale::current()))
{
    Solvi::InterfaceScale::addListener (this);
}

GUI_IconLoader::~GUI_IconLoader()
{
    Solvi::InterfaceScale::removeListener (this);
    pool.removeAllJobs (true, -1);
}

int GUI_IconLoader::iconSide (double scale)
{
    return juce::jmax (2 * (int) largestShownIcon, (int) std::ceil (largestShownIcon * scale));
}

void GUI_IconLoader::interfaceScaleChanged()
{
    const auto side = iconSide (Solvi::InterfaceScale::current());
    if (side == vectorSide)
        return;

    vectorSide = side;
    for (const auto id : requested)
        if (const auto* product = products.findProduct (id); product != nullptr && product->iconLoaded)
        {
            decoding.insert (id);
            queueLoad (id);
        }
}

void GUI_IconLoader::loadIconAsync (int productId)
{
    auto* product = products.findProduct (productId);
    if (product == nullptr)
        return;

    // A downloaded icon replaces the cached one the card may already show; one not shown
    // yet is decoded when a card draws it.
    metadata.requestIcon (product->logo, [weak = juce::WeakReference<GUI_IconLoader> (this), productId]
    {
        if (auto* loader = weak.get())
        {
            if (auto* p = loader->products.findProduct (productId))
            {
                p->iconRequested = false;
                if (p->iconLoaded || loader->wanted.count (productId) > 0)
                {
                    loader->decoding.insert (productId);
                    loader->queueLoad (productId);
                }
            }
        }
    });

    metadata.requestFileList (*product);

    product->iconRequested = true;
    requested.insert (productId);
}

void GUI_IconLoader::decode (int productId)
{
    // Wanted until delivered or let go: an icon still being downloaded is decoded when
    // it arrives.
    wanted.insert (productId);
    released.erase (productId);
    if (decoding.insert (productId).second)
        queueLoad (productId);
}

void GUI_IconLoader::release (int productId)
{
    auto* product = products.findProduct (productId);
    wanted.erase (productId);
    if (product == nullptr || (! product->iconLoaded && decoding.count (productId) == 0))
        return;

    product->images = {};
    product->restingCover = {};
    product->iconLoaded = false;
    released.insert (productId);
}

void GUI_IconLoader::queueLoad (int productId)
{
    auto* product = products.findProduct (productId);
    if (product == nullptr)
    {
        decoding.erase (productId);
        return;
    }

    const auto file = Metadata::imageCacheFile (product->logo);

    // The shadows keep their size beside the icon at every scale.
    const auto side = vectorSide;
    const auto radius = shadowRadius * side / iconSide (1.0);
    const auto progress = static_cast<double> (product->progress);
    const auto scale = (float) Solvi::InterfaceScale::current();

    pool.addJob ([weak = juce::WeakReference<GUI_IconLoader> (this), productId, file, side, radius, progress, scale]
    {
        const auto icon = loadIconFile (file, side);
        if (! icon.isValid())
        {
            juce::MessageManager::callAsync ([weak, productId]
            {
                if (auto* loader = weak.get())
                    loader->decoding.erase (productId);
            });
            return;
        }

        auto images = makeImages (icon, radius, progress, scale);

        juce::MessageManager::callAsync ([weak, productId, images = std::move (images)]() mutable
        {
            if (auto* loader = weak.get())
                loader->deliver (productId, std::move (images));
        });
    });
}

GUI_IconLoader::Images GUI_IconLoader::makeImages (const juce::Image& icon, int radius, double progress, float scale)
{
    Images images;
    images.derived = Solvi::deriveIconImages (icon, radius);

    // Made here, off the message thread, the cover at rest is ready before a page draws
    // the card for the first time.
    if ((progress == 0.0 || progress == 1.0) && GUI_ProductCard::hasRestingCovers (scale))
    {
        auto cover = GUI_ProductCard::makeRestingCover (images.derived, progress, scale);
        images.restingCover = { cover, GUI_ProductCard::layOnRestingBase (cover, scale), scale, progress };
    }

    return images;
}

void GUI_IconLoader::apply (product::Instance& product, Images images)
{
    product.images = std::move (images.derived);
    product.restingCover = std::move (images.restingCover);
    product.iconLoaded = true;
}

void GUI_IconLoader::deliver (int productId, Images images)
{
    decoding.erase (productId);
    auto* product = products.findProduct (productId);

    // Let go of while it was decoded: the card it was for has gone far out of view.
    if (product == nullptr || released.count (productId) > 0)
        return;

    wanted.erase (productId);
    apply (*product, std::move (images));

    listeners.call ([productId] (Listener& l) { l.iconLoaded (productId); });
}

juce::Image GUI_IconLoader::loadIconFile (const juce::File& file, int side)
{
    const auto picture = Solvi::loadPictureFile (file);
    return picture != nullptr ? Solvi::pictureToImage (*picture, side) : juce::Image();
}
