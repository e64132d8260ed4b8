// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogParsing.h"
#include "common/ImageFormats.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "support/Sandbox.h"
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

/** The parts of a product manager the icon loader and the metadata service use. */
struct Products final : Metadata::Host
{
    product::Instance* findProduct (int id) override
    {
        const auto it = all.find (id);
        return it != all.end() ? it->second.get() : nullptr;
    }

    void fileListRequestsChanged (int delta) override { pending += delta; }
    void cachedFileListArrived (int id) override { listsArrived.insert (id); }

    std::map<int, std::unique_ptr<product::Instance>> all;
    int pending = 0;
    std::set<int> listsArrived;
};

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

    bool signedIn = false;
    login.loginWithCredentials (server->email(), server->password(), {}, [&signedIn] (auto&) { signedIn = true; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&signedIn] { return signedIn; }, 20000));

    std::optional<DownloadManager::DownloadResult> owned;
    login.serverGet (server->contentUrl() + "/products/owned/", [&owned] (auto& r) { owned = r; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&owned] { return owned.has_value(); }, 20000));

    Products products;
    std::set<juce::String> formats;
    const auto catalog = nlohmann::json::parse (owned->data.toString().toStdString());
    for (const auto& family : catalog["data"])
        for (const auto& category : family)
            for (const auto& entry : category)
                if (auto p = product::instanceFromEntry (entry))
                {
                    formats.insert (p->logo.fromLastOccurrenceOf (".", false, false).toLowerCase());
                    products.all[p->id] = std::move (p);
                }

    ASSERT_EQ (formats, (std::set<juce::String> { "jpg", "png", "svg", "webp" })) << "the catalog shows every format";

    Metadata metadata (products, login);
    GUI_IconLoader loader (products, metadata);
    loader.addListener (this);

    for (const auto& [id, p] : products.all)
        loader.loadIconAsync (id);

    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return loaded.size() == products.all.size() && products.pending == 0; }, 60000))
        << loaded.size() << " of " << products.all.size();

    for (const auto& [id, p] : products.all)
    {
        EXPECT_TRUE (p->iconLoaded) << id;
        EXPECT_TRUE (p->images[0].isValid()) << p->logo;
        EXPECT_EQ (products.listsArrived.count (id), 1u) << "the file list reached the product manager";
    }

    loader.removeListener (this);
}
} // namespace
