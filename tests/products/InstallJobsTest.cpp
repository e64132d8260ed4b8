// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileVersion.h"
#include "products/ProductFixture.h"

#include <unistd.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

TEST (InstallerCommandLine, DirectoryArgumentAndDisplayName)
{
    using Args = juce::StringArray;
    EXPECT_EQ (ProductManager::installerArguments (35000, "/p"), (Args { "/verysilent", "/sp-" }));
    EXPECT_EQ (ProductManager::installerArguments (1000, "/home/a b/.vst"), (Args { "/verysilent", "/sp-", "/DIR=\"/home/a b/.vst\"" }));
    EXPECT_EQ (ProductManager::installerArguments (1000, ""), (Args { "/verysilent", "/sp-", "/DIR=\"\"" }));

    product::Instance product;
    product.name = "Zorvan4";
    product.version = "4.5.12";
    EXPECT_EQ (ProductManager::displayName (product), "Zorvan 4.5.12");
}

class InstallJobsTest : public test::ProductTest
{
};

TEST_F (InstallJobsTest, MainProductRunsItsInstallerIntoTheVst2Folder)
{
    const auto vst2 = sandbox->root().getChildFile ("my plugins");
    manager->setVst2Folder (vst2.getFullPathName(), false);
    loadFileLists ({ 1000 });
    EXPECT_EQ (manager->getProduct (1000).installState, ProductManager::notInstalled);

    downloadAndWait (1000, { 1000 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("install:finished"); }, 30000));
    waitIdle (1000);
    pumpMessagesUntil ([this] { return manager->getProduct (1000).installState == ProductManager::installed; }, 10000);

    const auto& product = manager->getProduct (1000);
    EXPECT_TRUE (events.has ("install:start:" + ProductManager::displayName (product)));
    EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");
    EXPECT_EQ (product.installState, ProductManager::installed);

    const auto plugin = vst2.getChildFile ("zorvan.so");
    ASSERT_TRUE (plugin.existsAsFile());
    EXPECT_EQ (getFileVersion (plugin.getFullPathName()), product.version);

    JsonFile familySettings (Paths::familySettingsFile ("Zorvan"));
    EXPECT_EQ (familySettings.get ("/vst2path", juce::String()), vst2.getFullPathName());
    EXPECT_EQ (familySettings.get ("/version", juce::String()), product.version);

    for (const auto& entry : product.files)
    {
        if (ProductManager::isInstaller (entry.path))
        {
            EXPECT_EQ (::access (manager->resolveServerPath (entry.path).getFullPathName().toRawUTF8(), X_OK), 0) << entry.path;
        }
    }

    // Uninstalling removes the plug-in too.
    events.clear();
    ASSERT_TRUE (manager->deleteProduct (1000));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1000"); }, 20000));
    EXPECT_FALSE (plugin.exists());
    EXPECT_EQ (manager->getProduct (1000).installState, ProductManager::notInstalled);
}

TEST_F (InstallJobsTest, AnInstallerThatFailsIsReportedAndTheProductVerifiedDeeply)
{
    loadFileLists ({ 1000 });
    const auto& files = manager->getProduct (1000).files;
    const auto found = std::find_if (files.begin(), files.end(), [] (const auto& f) { return f.path.endsWith ("/Manual.pdf"); });
    ASSERT_NE (found, files.end());
    const auto manual = *found;

    // A file list whose installer is a document: it cannot run.
    const auto url = server->contentUrl() + "/content/1000/zorvan/Zorvan/Manual.pdf";
    const nlohmann::json list = { { "files", { { { "NAME", "$app$/Installers/Broken Setup.exe" }, { "SIZE", manual.size }, { "CRC32C", manual.checksum } } } },
                                  { "total_length", manual.size },
                                  { "urls", { { std::to_string (manual.checksum), url } } } };
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1000/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    downloadAndWait (1000, { 1000 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.errors.isEmpty(); }, 30000));

    const auto name = ProductManager::displayName (manager->getProduct (1000));
    EXPECT_EQ (events.errors, juce::StringArray (name + " failed to install."));
    EXPECT_LT (events.messages.indexOf ("install:start:" + name), events.messages.indexOf ("install:finished"));
    EXPECT_TRUE (Paths::commonAppData().getChildFile ("Installers/Broken Setup.exe").existsAsFile());
    waitIdle (1000);
    EXPECT_NE (manager->getProduct (1000).installState, ProductManager::installed);
}

TEST_F (InstallJobsTest, UninstallingAProductWhoseFilesAreGoneSucceeds)
{
    loadFileLists ({ 1002 });
    auto& product = manager->getProduct (1002);
    product.installState = ProductManager::outdated;
    EXPECT_TRUE (manager->canUninstall (1002));

    ASSERT_TRUE (manager->deleteProduct (1002));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1002"); }, 20000));
    EXPECT_EQ (product.installState, ProductManager::notInstalled);
    EXPECT_TRUE (events.errors.isEmpty());

    EXPECT_FALSE (manager->deleteProduct (1002) && product.installState < ProductManager::notInstalled);
    product.installState = ProductManager::unknown;
    EXPECT_FALSE (manager->deleteProduct (1002)) << "nothing known to uninstall";
}
} // namespace
