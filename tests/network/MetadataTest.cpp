// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogParsing.h"
#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "platform/Paths.h"
#include "support/Sandbox.h"
#include "support/SignedInCatalog.h"

#include <map>

namespace
{
using namespace Solvi;
using test::NetworkTest;
using test::pumpMessagesUntil;

// Checks how pictures and product file lists are named, judged current and fetched into the local
// cache. The first two tests call static functions on fixed inputs and need no server. The later
// ones load a signed-in catalog in SetUp, then let a Metadata object download into the cache while
// the test pumps messages. A request returns before its download ends, so the tests wait on a
// counter that a callback or the host changes. A picture is fetched again once its cached file is
// gone, a file list when its stamp differs from the product's.
TEST (MetadataNames, ImageCacheNameAndVersion)
{
    struct Case
    {
        const char *url, *name;
        juce::int64 version;
    };

    // The number after the last underscore is the version and leaves the name; without one the
    // version is 0. The first part goes too in "a_icon" and "7_zorvan_box" but stays in "x_logo",
    // so a prefix must not be cut blindly. The extension keeps its case.
    const Case cases[] = {
        { "https://h/img/a_icon_1700000000.png", "icon.png", 1700000000 },
        { "https://h/img/x_logo_100.svg", "x_logo.svg", 100 },
        { "/images/7_zorvan_box_42.WEBP", "zorvan_box.WEBP", 42 },
        { "https://h/img/plain.png", "plain.png", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Metadata::imageCacheName (c.url), c.name) << c.url;
        EXPECT_EQ (Metadata::imageVersion (c.url), c.version) << c.url;
    }

    // The framework reads a name starting with "~" as someone's home folder.
    ASSERT_EQ (Metadata::imageCacheName ("https://h/img/a_~_1.png"), "~.png");
    // Only imageCacheFile refuses here, by returning an empty File. imageCacheName still gives the
    // name, so code that builds a path from it does not get this check.
    EXPECT_EQ (Metadata::imageCacheFile ("https://h/img/a_~_1.png"), juce::File());
}

TEST (MetadataNames, CachedFileListIsCurrentOnlyWithTheSameStamp)
{
    test::Sandbox sandbox;
    const auto file = sandbox.root().getChildFile ("1.json");

    EXPECT_FALSE (Metadata::isCachedFileListCurrent (file, "v1")) << "missing";

    // The third and fourth texts break off in the middle, one after the opening quote of the stamp
    // and one inside the key; both must count as not current. In the last, the stamp follows the
    // file array and has no space before it, so neither position nor spacing may matter.
    const std::pair<const char*, bool> cases[] = {
        { R"({"last_modification": "v1", "files": []})", true },
        { R"({"last_modification": "v2"})", false },
        { R"({"last_modification": "")", false },
        { R"({"last_modification)", false },
        { R"({"files": [], "last_modification":"v1"})", true },
    };

    for (const auto& [content, current] : cases)
    {
        file.replaceWithText (content);
        EXPECT_EQ (Metadata::isCachedFileListCurrent (file, "v1"), current) << content;
    }
}

class MetadataTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        folder.createDirectory();
        ASSERT_TRUE (host.load (login, *server));
        // The file list test takes the first two products of the map without checking that they
        // exist.
        ASSERT_GE (host.products.size(), 2u);
    }

    // Members are initialised in the order declared: folder is built from sandbox, and login from
    // folder.
    test::Sandbox sandbox;
    juce::File folder = sandbox.root().getChildFile ("depot");
    // This runs while the fixture is constructed, before SetUp, so the server must already exist
    // by then.
    ServerLogin login { folder, "depot", server->contentUrl() };
    test::SignedInCatalog host;
};

TEST_F (MetadataTest, IconsDownloadOnceIntoTheCache)
{
    juce::StringArray logos;
    // Products may share a logo. Keeping each address once makes the number of requests equal the
    // number of callbacks to wait for.
    for (const auto& [id, p] : host.products)
        if (p->logo.isNotEmpty())
            logos.addIfNotAlreadyThere (p->logo);
    ASSERT_FALSE (logos.isEmpty());

    {
        Metadata metadata (host, login);
        int done = 0;
        for (const auto& logo : logos)
            metadata.requestIcon (logo, [&done] { ++done; });

        ASSERT_TRUE (pumpMessagesUntil ([&] { return done == (int) logos.size(); }, 30000));

        for (const auto& logo : logos)
            EXPECT_GT (Metadata::imageCacheFile (logo).getSize(), 0) << logo;

        // Cached now: asking again fetches nothing. One icon whose copy is gone is asked for
        // with them and answered late: once it is back, any other fetch would be too.
        const auto requests = [] (const juce::String& logo) { return server->stats()["requests"].value (logo.toStdString(), 0); };
        // The server's counts already include the first round, so later counts are compared with
        // this snapshot and not with fixed numbers.
        std::map<juce::String, int> before;
        for (const auto& logo : logos)
            before[logo] = requests (logo);

        Metadata::imageCacheFile (logos[0]).deleteFile();
        ASSERT_TRUE (server->addFault ({ { "path", logos[0].toStdString() }, { "delayMs", 500 } }));
        for (const auto& logo : logos)
            metadata.requestIcon (logo, [&done] { ++done; });

        ASSERT_TRUE (pumpMessagesUntil ([&] { return done > (int) logos.size(); }, 20000));
        // An icon that is already cached gets no callback. With five logos, done goes from 5 to 6
        // here, not to 10.
        EXPECT_EQ (done, (int) logos.size() + 1);
        EXPECT_EQ (requests (logos[0]), before[logos[0]] + 1);
        for (const auto& logo : logos)
        {
            if (logo != logos[0])
            {
                EXPECT_EQ (requests (logo), before[logo]) << logo;
            }
        }
    }

    // The whole folder goes, not just one file, and the request below comes from a new Metadata
    // object that has seen none of the earlier downloads.
    Paths::cacheFolder().deleteRecursively();
    Metadata metadata (host, login);
    int again = 0;
    metadata.requestIcon (logos[0], [&again] { ++again; });
    EXPECT_TRUE (pumpMessagesUntil ([&again] { return again == 1; }, 20000)) << "an emptied cache downloads again";
}

TEST_F (MetadataTest, FileListsDownloadWhenTheStampDiffersAndSkipRemovedProducts)
{
    auto& first = *host.products.begin()->second;
    auto& second = *std::next (host.products.begin())->second;

    // A cached list with another stamp is fetched although the file exists.
    const auto stale = Metadata::fileListCacheFile (first.id);
    stale.getParentDirectory().createDirectory();
    stale.replaceWithText (R"({"last_modification": "an older stamp", "files": []})");

    Metadata metadata (host, login);
    // False means that the list is not current and a download is under way. The first product has
    // a file with an old stamp, the second has none.
    EXPECT_FALSE (metadata.requestProductJson (first, {}));
    EXPECT_FALSE (metadata.requestProductJson (second, {}));
    EXPECT_EQ (host.pendingFileLists, 2);

    // Removed while its list downloads: the completion leaves it alone.
    const auto removedId = second.id;
    host.products.erase (removedId);

    // The count must fall for the removed product as well, or this wait would run into its time
    // limit.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return host.pendingFileLists == 0; }, 30000));
    EXPECT_EQ (std::vector<int> (host.fileListsArrived.begin(), host.fileListsArrived.end()), std::vector<int> { first.id });
    EXPECT_FALSE (Metadata::fileListCacheFile (removedId).exists());

    // The variable still names the same path, whose old content the download has now replaced.
    EXPECT_TRUE (Metadata::isCachedFileListCurrent (stale, first.lastModification));
    EXPECT_TRUE (metadata.requestProductJson (first, {})) << "current now: nothing to fetch";

    // The check for currency looks at the stamp, so the content is tested separately: it must
    // parse and give an empty Instance some files.
    product::Instance applied;
    EXPECT_TRUE (product::applyFileList (applied, nlohmann::json::parse (stale.loadFileAsString().toStdString())));
    EXPECT_FALSE (applied.files.empty());
}
} // namespace
