// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "support/Sandbox.h"
#include "support/SignedInCatalog.h"
#include "ui/GUI_IconLoader.h"
#include "ui/IconEffects.h"

#include <map>
#include <set>

namespace
{
using namespace Solvi;

TEST (IconEffects, DerivedImagesAsTheCardsDrawThem)
{
    juce::Image icon (juce::Image::ARGB, 50, 40, true);
    icon.clear (icon.getBounds(), juce::Colours::white);
    icon.setPixelAt (0, 0, juce::Colour::greyLevel (0.25f));

    const auto images = deriveIconImages (icon);

    EXPECT_EQ (images[0].getPixelData(), icon.getPixelData()) << "image 0 is the icon itself";
    EXPECT_LT (images[1].getPixelAt (0, 0).getRed(), 64) << "more contrast: dark gets darker";

    const auto tinted = images[2].getPixelAt (10, 10);
    EXPECT_NEAR (tinted.getRed(), 0x94, 2) << "white multiplied by the tint is the tint";
    EXPECT_NEAR (tinted.getBlue(), 0xc2, 2);
    EXPECT_NEAR (tinted.getAlpha(), 168, 2) << "alpha × 0.66";
    EXPECT_GE (images[3].getPixelAt (10, 10).getRed(), tinted.getRed());

    for (int i : { 4, 5 })
    {
        EXPECT_EQ (images[(size_t) i].getWidth(), 170);
        EXPECT_EQ (images[(size_t) i].getHeight(), 160);
        EXPECT_GT (images[(size_t) i].getPixelAt (55, 55).getAlpha(), 0) << "the shadow spreads beyond the icon";
        EXPECT_EQ (images[(size_t) i].getPixelAt (0, 0).getAlpha(), 0);
    }
}

TEST (IconLoaderFiles, CorruptOrNonImageFilesGiveNoIcon)
{
    test::Sandbox sandbox;
    ImageFormats::registerWebP();

    juce::Image picture (juce::Image::ARGB, 64, 64, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    const auto write = [&sandbox] (const char* name, const void* data, size_t size)
    {
        const auto file = sandbox.root().getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (picture, jpeg);

    const auto whole = write ("good.png", png.getData(), png.getDataSize());
    EXPECT_TRUE (GUI_IconLoader::loadIconFile (whole).isValid());
    EXPECT_TRUE (GUI_IconLoader::loadIconFile (write ("good.jpg", jpeg.getData(), jpeg.getDataSize())).isValid());
    const auto cutJpeg = write ("cut.jpg", jpeg.getData(), jpeg.getDataSize() / 2);

    const auto cut = write ("cut.png", png.getData(), png.getDataSize() / 2);
    const std::string html (3 * 1024 * 1024, '<');
    const auto page = write ("page.png", html.data(), html.size());
    const auto svg = write ("broken.svg", "<svg><g", 7);
    const auto webp = write ("broken.webp", "RIFF\x20\0\0\0WEBPVP8L", 16);

    for (const auto& file : { cut, cutJpeg, page, svg, webp, sandbox.root().getChildFile ("missing.png") })
    {
        const auto image = GUI_IconLoader::loadIconFile (file);
        EXPECT_TRUE (! image.isValid() || image.getWidth() <= 64) << file.getFileName() << " never crashes the loader";
    }

    EXPECT_FALSE (GUI_IconLoader::loadIconFile (page).isValid());
    EXPECT_FALSE (GUI_IconLoader::loadIconFile (webp).isValid());
}

class IconLoaderTest : public test::NetworkTest, public GUI_IconLoader::Listener
{
protected:
    void iconLoaded (int productId) override { loaded.insert (productId); }

    test::Sandbox sandbox;
    std::set<int> loaded;
};

TEST_F (IconLoaderTest, EveryProductGetsItsIconInEveryFormatAndItsFileList)
{
    ImageFormats::registerWebP();

    const auto folder = sandbox.root().getChildFile ("depot");
    folder.createDirectory();
    ServerLogin login (folder, "depot", server->contentUrl());

    test::SignedInCatalog catalog;
    ASSERT_TRUE (catalog.load (login, *server));

    std::set<juce::String> formats;
    for (const auto& [id, p] : catalog.products)
        formats.insert (p->logo.fromLastOccurrenceOf (".", false, false).toLowerCase());

    ASSERT_EQ (formats, (std::set<juce::String> { "jpg", "png", "svg", "webp" })) << "the catalog shows every format";

    Metadata metadata (catalog, login);
    GUI_IconLoader loader (catalog, metadata);
    loader.addListener (this);

    for (const auto& [id, p] : catalog.products)
        loader.loadIconAsync (id);

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return loaded.size() == catalog.products.size() && catalog.pendingFileLists == 0; }, 60000))
        << loaded.size() << " of " << catalog.products.size();

    for (const auto& [id, p] : catalog.products)
    {
        EXPECT_TRUE (p->iconLoaded) << id;
        EXPECT_TRUE (p->images[0].isValid()) << p->logo;
        EXPECT_EQ (catalog.fileListsArrived.count (id), 1u) << "the file list reached the product manager";
    }

    loader.removeListener (this);
}
} // namespace
