// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "support/Sandbox.h"
#include "support/SignedInCatalog.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/toolkit/IconEffects.h"

#include <map>
#include <set>

namespace
{
using namespace Solvi;

TEST (IconEffects, DerivedImagesAsTheCardsDrawThem)
{
    // White all over except for one dark grey pixel of about 64, which gives the contrast check
    // below a value to compare with.
    juce::Image icon (juce::Image::ARGB, 50, 40, true);
    icon.clear (icon.getBounds(), juce::Colours::white);
    icon.setPixelAt (0, 0, juce::Colour::greyLevel (0.25f));

    const auto images = deriveIconImages (icon);

    // Compares the pixel data objects, not their contents: the icon is shared and not copied.
    EXPECT_EQ (images[0].getPixelData(), icon.getPixelData()) << "image 0 is the icon itself";
    EXPECT_LT (images[1].getPixelAt (0, 0).getRed(), 64) << "more contrast: dark gets darker";

    const auto tinted = images[2].getPixelAt (10, 10);
    EXPECT_NEAR (tinted.getRed(), 0x94, 2) << "white multiplied by the tint is the tint";
    EXPECT_NEAR (tinted.getBlue(), 0xc2, 2);
    // 255 × 0.66 is about 168. The tolerance of 2 allows for rounding, as ARGB images store
    // colours multiplied by their alpha.
    EXPECT_NEAR (tinted.getAlpha(), 168, 2) << "alpha × 0.66";
    EXPECT_GE (images[3].getPixelAt (10, 10).getRed(), tinted.getRed());

    for (int i : { 4, 5 })
    {
        // The 50 × 40 icon grows by 120 in both directions, to 170 × 160. With 60 on each side the
        // icon begins at (60, 60), so (55, 55) lies just outside it and can be coloured only by
        // the shadow, which must fade out before the corner.
        EXPECT_EQ (images[(size_t) i].getWidth(), 170);
        EXPECT_EQ (images[(size_t) i].getHeight(), 160);
        EXPECT_GT (images[(size_t) i].getPixelAt (55, 55).getAlpha(), 0) << "the shadow spreads beyond the icon";
        EXPECT_EQ (images[(size_t) i].getPixelAt (0, 0).getAlpha(), 0);
    }
}

TEST (IconLoaderFiles, CorruptOrNonImageFilesGiveNoIcon)
{
    test::Sandbox sandbox;
    // Registered before any file is loaded, so that the WebP case is tried with its decoder
    // present.
    ImageFormats::registerWebP();

    juce::Image picture (juce::Image::ARGB, 64, 64, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);

    // Writes exactly the given number of bytes, which lets the cases below cut a good picture in
    // half or include zero bytes.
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
    // Three MiB of "<" under a .png name: the extension promises a picture and the content is
    // none.
    const std::string html (3 * 1024 * 1024, '<');
    const auto page = write ("page.png", html.data(), html.size());
    const auto svg = write ("broken.svg", "<svg><g", 7);
    // The length is given because the literal contains zero bytes. The header announces 32 more
    // bytes, but only the 8 of "WEBPVP8L" follow.
    const auto webp = write ("broken.webp", "RIFF\x20\0\0\0WEBPVP8L", 16);

    for (const auto& file : { cut, cutJpeg, page, svg, webp, sandbox.root().getChildFile ("missing.png") })
    {
        const auto image = GUI_IconLoader::loadIconFile (file);
        // A decoder may salvage part of a cut picture, so a valid image is accepted here as long
        // as it is no wider than the original 64.
        EXPECT_TRUE (! image.isValid() || image.getWidth() <= 64) << file.getFileName() << " never crashes the loader";
    }

    // These two hold nothing to salvage, so here only an invalid image will do.
    EXPECT_FALSE (GUI_IconLoader::loadIconFile (page).isValid());
    EXPECT_FALSE (GUI_IconLoader::loadIconFile (webp).isValid());

    // What cannot be read leaves the cache, so that the next start fetches it anew; what
    // can stays.
    for (const auto& file : { cut, cutJpeg, page, svg, webp })
        EXPECT_FALSE (file.existsAsFile()) << file.getFileName();
    EXPECT_TRUE (whole.existsAsFile());
}

TEST (IconLoaderFiles, HostileSvgIsRefusedOrDrawnWithoutWhatMakesItHostile)
{
    test::Sandbox sandbox;
    // The root and the rectangle add two levels to the groups, so nested (62) is 64 deep.
    const auto nested = [] (int depth)
    {
        std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'>";
        for (int i = 0; i < depth; ++i)
            svg += "<g>";
        svg += "<rect width='10' height='10'/>";
        for (int i = 0; i < depth; ++i)
            svg += "</g>";
        return svg + "</svg>";
    };

    // A tiny real picture, embedded below as a data URI and stretched to 90000 × 90000, so that
    // the size asked for is the only unusual thing about it.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 2, 2, true), png);
    const auto embeddedPng = juce::Base64::toBase64 (png.getData(), png.getDataSize()).toStdString();

    // The view box is 10 × 10, which the red square fills completely.
    const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 10 10'>";
    const std::string redSquare = "<rect width='10' height='10' fill='#ff0000'/>";
    // Refusal does not depend on the damage being large: the entity case would expand to only 8 ×
    // 10 = 80 characters. Drawings that refer to themselves must still be drawn, with the rest of
    // their content intact.
    const struct
    {
        const char* name;
        std::string text;
        bool drawn; // false: refused, and the file removed
    } cases[] = {
        { "plain", head + redSquare + "</svg>", true },
        { "nested 64 deep", nested (62), true },
        { "nested 100,000 deep", nested (100000), false },
        { "entities", "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
                      + head + "<text>&b;</text></svg>", false },
        { "a comment that never ends", head + "<!-- " + redSquare, false },
        { "a use of itself", head + "<use id='a' xlink:href='#a'/>" + redSquare + "</svg>", true },
        { "a clip path clipped by itself", head + "<clipPath id='c'><g clip-path='url(#c)'><rect width='5' height='5'/></g></clipPath>"
                                           + "<rect width='10' height='10' fill='#ff0000' clip-path='url(#c)'/></svg>", true },
        { "an embedded picture blown up", head + redSquare + "<image width='90000' height='90000' xlink:href='data:image/png;base64,"
                                          + embeddedPng + "'/></svg>", true },
        { "not XML", "<svg", false },
    };

    for (const auto& c : cases)
    {
        // Every case reuses one name, so the file is written anew each time, also after a refusal
        // has removed it.
        const auto file = sandbox.root().getChildFile ("icon.svg");
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        const auto icon = GUI_IconLoader::loadIconFile (file);
        EXPECT_EQ (icon.isValid(), c.drawn) << c.name;
        EXPECT_EQ (file.existsAsFile(), c.drawn) << c.name;

        // Only drawings with the red square can be checked by colour. A lost drawing, or an image
        // too small to reach this pixel, gives transparent black with a red of 0.
        if (c.drawn && c.text.find ("#ff0000") != std::string::npos)
        {
            EXPECT_EQ (icon.getPixelAt (108, 108).getRed(), 255) << c.name << ": the drawing itself survives";
        }
    }
}

// The fixture is itself the listener, so the test can wait on what the loader reports.
class IconLoaderTest : public test::NetworkTest, public GUI_IconLoader::Listener
{
protected:
    // A set, so a product reported twice counts once and the size can be compared with the number
    // of products.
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
    // Takes what follows the last dot, without the dot and in lower case: "a.b.PNG" gives "png".
    for (const auto& [id, p] : catalog.products)
        formats.insert (p->logo.fromLastOccurrenceOf (".", false, false).toLowerCase());

    // Guards the test itself: if a format vanished from the catalog, the checks below would pass
    // without having tried it.
    ASSERT_EQ (formats, (std::set<juce::String> { "jpg", "png", "svg", "webp" })) << "the catalog shows every format";

    Metadata metadata (catalog, login);
    GUI_IconLoader loader (catalog, metadata);
    // Added before the first request, so that no report is missed.
    loader.addListener (this);

    // As a card does: asks when it shows the product, and for the picture as it draws it.
    for (const auto& [id, p] : catalog.products)
    {
        loader.loadIconAsync (id);
        // Asked for right after the request, without waiting for the icon to arrive.
        loader.decode (id);
    }

    // Icons and file lists are awaited together, as either may finish last.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return loaded.size() == catalog.products.size() && catalog.pendingFileLists == 0; }, 60000))
        << loaded.size() << " of " << catalog.products.size();

    for (const auto& [id, p] : catalog.products)
    {
        EXPECT_TRUE (p->iconLoaded) << id;
        EXPECT_TRUE (p->images[0].isValid()) << p->logo;
        EXPECT_EQ (catalog.fileListsArrived.count (id), 1u) << "the file list reached the product manager";
    }

    // The loader is local and the fixture outlives it; the listener is taken off while both still
    // exist.
    loader.removeListener (this);
}
} // namespace
