// SPDX-License-Identifier: GPL-3.0-or-later
// The real depot binary, run as a script runs it, against the reference server in a
// sandboxed HOME; the product manager built in this process reads the state it leaves.
#include "cli/DepotCliFixture.h"
#include "common/Crc32c.h"
#include "modules/Network/ServerLogin.h"
#include "platform/SingleInstanceLock.h"
#include "products/DownloadWindow.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/ChildProcess.h"
#include "support/HangingMount.h"
#include "support/Sandbox.h"
#include "SolviVersion.h"
#include "support/Skips.h"
#include "support/FileDamage.h"
#include "support/ForwardProxy.h"

#include <csignal>

namespace
{
using namespace Solvi;
using test::DepotCli;
using test::pumpMessagesUntil;

// One account goes through the whole life of two products, and each step works on what the step
// before left on disk: the install gives verify its files, the damage gives repair its work. The
// logout comes last because every other command here needs the stored session.
TEST_F (DepotCli, SignInListInstallVerifyUninstallSignOut)
{
    signIn();

    const auto whoami = depot ({"whoami"});
    EXPECT_EQ (whoami.exitCode, 0);
    EXPECT_TRUE (whoami.output.contains (server->email())) << whoami.output;

    const auto before = listJson();
    ASSERT_TRUE (before.is_array()) << before.dump();
    // An assertion that ends the test, since before[0] below would otherwise be read from an empty
    // array.
    ASSERT_GE (before.size(), 2u);
    for (const auto* key : {"id", "family", "category", "name", "version", "installState",
                            "jobState", "inDevelopment", "free", "totalSize"})
        EXPECT_TRUE (before[0].contains (key)) << key;
    // productIn gives null for an id that is not in the list, so the test stops here rather than
    // dereference it in the next lines.
    ASSERT_NE (productIn (before, 1001), nullptr);
    EXPECT_EQ ((*productIn (before, 1001))["installState"], "notInstalled");
    EXPECT_GT ((*productIn (before, 1001))["totalSize"].get<juce::int64>(), 0);

    // One by id, one by name.
    const auto install = depot ({"install", "1001", "Zorvan Cinematic Textures"});
    // Everything below needs both products on disk, so a failed install ends the test at once and
    // shows what depot printed.
    ASSERT_EQ (install.exitCode, 0) << install.output;
    for (const auto id : {1001, 1002})
        for (const auto& file : contentFiles (id))
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // Exactly two entries: the filter hides the rest of the catalog. Looking up 1002 by its id
    // also shows that the name given to install was resolved to that product.
    const auto installed = listJson ({"--filter", "installed"});
    ASSERT_EQ (installed.size(), 2u) << installed.dump();
    EXPECT_EQ ((*productIn (installed, 1002))["installState"], "installed");

    // The undamaged state passes the deep check first, so that the failure further down can only
    // come from the damage done in between.
    EXPECT_EQ (depot ({"verify", "--deep", "1001", "1002"}).exitCode, 0);

    // Same size and date, other bytes: only the deep check sees it, and repair mends it.
    const auto content = contentFiles (1001);
    // front() on an empty vector is undefined, and an empty list would also let the loops over the
    // files pass without checking one.
    ASSERT_FALSE (content.empty());
    const auto victim = content.front();
    juce::MemoryBlock bytes;
    victim.loadFileAsData (bytes);
    // The checksum is taken before the damage. The size stays the same throughout, so only a
    // comparison of the bytes can show that repair brought the old content back.
    const auto goodCrc = Crc32c::of (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (test::damageKeepingSizeAndDate (victim));

    EXPECT_EQ (depot ({"verify", "1001"}).exitCode, 0) << "the quick check trusts size and date";
    const auto deep = depot ({"verify", "--deep", "1001"});
    // Exit code 1 says that the command ran and found something wrong; 2 is kept for a bad command
    // line and 3 for a missing session.
    EXPECT_EQ (deep.exitCode, 1) << deep.output;
    EXPECT_TRUE (deep.output.contains ("outdated")) << deep.output;

    const auto repair = depot ({"repair", "1001"});
    EXPECT_EQ (repair.exitCode, 0) << repair.output;
    juce::MemoryBlock repaired;
    victim.loadFileAsData (repaired);
    EXPECT_EQ (Crc32c::of (repaired.getData(), repaired.getSize()), goodCrc);

    // exists() is used in the check below rather than existsAsFile(), so a folder left under the
    // name of a file would count as a remnant too.
    const auto uninstall = depot ({"uninstall", "1001", "1002"});
    EXPECT_EQ (uninstall.exitCode, 0) << uninstall.output;
    for (const auto id : {1001, 1002})
        for (const auto& file : contentFiles (id))
            EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_TRUE (listJson ({"--filter", "installed"}).empty());

    EXPECT_EQ (depot ({"logout"}).exitCode, 0);
    // The product states are still on disk after the logout, yet list stops with 3: without a
    // session they are not shown.
    const auto afterLogout = depot ({"list"});
    EXPECT_EQ (afterLogout.exitCode, 3);
    EXPECT_TRUE (afterLogout.output.contains ("Not signed in")) << afterLogout.output;
}

// Holds depot to its exit codes: 0 for success, 1 for a command that was understood but could not
// be done, 2 for a wrong command line, 3 for an account that could not be used. The refused login
// has to come before signIn(), so that whoami finds no session.
TEST_F (DepotCli, ExitCodesForRefusalsAndUsage)
{
    // The password goes in through standard input and ends with a newline, as if typed; the table
    // below shows that one given as an argument is refused with 2.
    const auto wrongPassword = depotWithInput ("not the password\n", {"login", server->email()});
    EXPECT_EQ (wrongPassword.exitCode, 3);
    EXPECT_TRUE (wrongPassword.output.contains ("Wrong e-mail address or password."))
        << wrongPassword.output;
    // What was typed must not be echoed in the output, not even as part of the error text.
    EXPECT_FALSE (wrongPassword.output.contains ("not the password"));

    EXPECT_EQ (depot ({"whoami"}).exitCode, 3) << "nobody signed in";

    signIn();

    {
        // The application holds its lock: depot leaves the folders to it.
        SingleInstanceLock application ("Solvi_Depot");
        // The lock is held by this process while depot runs as another, so it has to work between
        // processes. The object dies at the end of the block; later runs would be refused with 1
        // if it were still held.
        ASSERT_TRUE (application.tryEnter());
        const auto beside = depot ({"list"});
        EXPECT_EQ (beside.exitCode, 1);
        EXPECT_TRUE (
            beside.output.contains ("Solvi Depot is running. Close it before using depot."))
            << beside.output;
    }

    // A name that matches no product counts as a mistake in the command line, 2, not as a failed
    // install, 1.
    const auto unknown = depot ({"install", "No Such Product"});
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.output.contains ("Unknown product: No Such Product")) << unknown.output;

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Several rows differ from a valid command in one point: "fast" is no rate for install, while
    // "20M" is given to verify, which takes no rate; --move is refused without --to, and with --to
    // 0. No arguments at all is an error, but asking for --help is a success.
    const Case usage[] = {{{}, 2},
                          {{"frobnicate"}, 2},
                          {{"install"}, 2},
                          {{"install", "1001", "--all"}, 2},
                          {{"list", "--filter", "sideways"}, 2},
                          {{"verify", "--with-expansions", "1001"}, 2},
                          {{"install", "--limit-rate", "fast", "1001"}, 2},
                          {{"verify", "--limit-rate", "20M", "1001"}, 2},
                          {{"folders", "set-user"}, 2},
                          {{"queue", "--move", "1001"}, 2},
                          {{"queue", "--move", "1001", "--to", "0"}, 2},
                          {{"pause"}, 2},
                          {{"login", "a@b", "password-in-argument"}, 2},
                          {{"list", "--proxy", "ftp://proxy:21"}, 2},
                          {{"list", "--proxy"}, 2},
                          {{"--help"}, 0}};
    // Each row starts depot anew. The words are joined again so that a failure names its command;
    // an empty name in the message means the row without arguments.
    for (const auto& c : usage)
    {
        std::string line;
        for (const auto& word : c.arguments)
            line += word + " ";
        EXPECT_EQ (depot (c.arguments).exitCode, c.exitCode) << line;
    }

    const auto version = depot ({"--version"});
    EXPECT_EQ (version.exitCode, 0);
    // The whole output is compared, not searched: a script can read the version from a single line
    // with nothing before or after it. The compiler joins the literals with the text of the macro.
    EXPECT_EQ (version.output, "depot " SOLVI_APP_VERSION "\n");

    // Port 1 on loopback: nothing listens there. The account needs the server (the
    // products do not: see the offline test).
    environment["SOLVI_DEPOT_SERVER"] = "https://127.0.0.1:1";
    const auto unreachable = depot ({"whoami"});
    // The session from signIn() is still stored, but whoami needs the server to confirm it, so no
    // answer gives the same code as no session.
    EXPECT_EQ (unreachable.exitCode, 3);
    EXPECT_TRUE (unreachable.output.contains ("Unable to connect to 127.0.0.1"))
        << unreachable.output;
    // The password is the right one here, so the 3 comes from the unreachable server and not from
    // a refusal.
    EXPECT_EQ (depotWithInput (server->password() + "\n", {"login", server->email()}).exitCode, 3);
}

// Without a server, depot still lists, checks, moves and uninstalls from what the last sign-in
// left, and only a download fails. At the end the server is back but refuses the session, which
// must not be treated the same way.
TEST_F (DepotCli, WithNoAnswerTheProductsOfTheLastSignInAreCheckedMovedAndUninstalled)
{
    signIn();
    ASSERT_EQ (depot ({"install", "--quiet", "1001"}).exitCode, 0);
    // These paths are taken before the library moves; the new places are worked out from them
    // further down.
    const auto installed = contentFiles (1001);
    ASSERT_FALSE (installed.empty());

    // Port 1 on loopback: nothing listens there, as when the server is down.
    const auto online = environment["SOLVI_DEPOT_SERVER"];
    environment["SOLVI_DEPOT_SERVER"] = "https://127.0.0.1:1";
    const auto list = depot ({"list", "--filter", "installed"});
    // Being offline is a notice in the output and leaves the exit code at 0.
    EXPECT_EQ (list.exitCode, 0) << list.output;
    EXPECT_TRUE (list.output.contains ("Offline: Unable to connect to 127.0.0.1")) << list.output;
    EXPECT_TRUE (list.output.contains ("1001")) << list.output;
    EXPECT_EQ (depot ({"verify", "1001"}).exitCode, 0) << "the cached file list checks it";
    // The code is 1 and not 3: the command is accepted on the stored sign-in, and it is the
    // download itself that fails.
    EXPECT_EQ (depot ({"install", "1002"}).exitCode, 1) << "a download needs the server";

    // The deep check reads every byte on disk: it finds the damage offline too.
    ASSERT_TRUE (test::damageKeepingSizeAndDate (installed.front()));
    const auto deep = depot ({"verify", "--deep", "1001"});
    EXPECT_EQ (deep.exitCode, 1) << deep.output;
    EXPECT_TRUE (deep.output.contains ("outdated")) << deep.output;

    // The library moves with its content; the product is uninstalled from its new place.
    const auto moved = sandbox->home().getChildFile ("Moved Zorvan");
    // The name of the new folder contains the family's name, so it is used as it stands, with no
    // "Zorvan library" added inside. The damaged file has to move along with the others.
    const auto move = depot ({"folders", "set-library", "Zorvan", moved.getFullPathName().toStdString(), "--move"});
    EXPECT_EQ (move.exitCode, 0) << move.output;
    std::vector<juce::File> movedFiles;
    for (const auto& file : installed)
    {
        // The path below the old library is kept: a file at Expansions/a.bin in the old folder is
        // expected at Moved Zorvan/Expansions/a.bin.
        movedFiles.push_back (moved.getChildFile (file.getRelativePathFrom (libraryFolder ("Zorvan"))));
        EXPECT_TRUE (movedFiles.back().existsAsFile()) << movedFiles.back().getFullPathName();
    }

    const auto uninstall = depot ({"uninstall", "1001"});
    EXPECT_EQ (uninstall.exitCode, 0) << uninstall.output;
    for (const auto& file : movedFiles)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    // A session the server answers and refuses is no offline start.
    environment["SOLVI_DEPOT_SERVER"] = online;
    // The jar stays well formed and only the values change, so depot still finds a session and
    // sends it, and it is the server that turns it down.
    const auto cookies = Paths::appDataFolder().getChildFile ("cookies_depot.json");
    auto jar = nlohmann::json::parse (cookies.loadFileAsString().toStdString());
    ASSERT_FALSE (jar.empty());
    // By reference, or the changes would be made to copies and the old session written back.
    for (auto& cookie : jar)
        cookie["value"] = "no-such-session";
    ASSERT_TRUE (cookies.replaceWithText (jar.dump()));
    const auto refused = depot ({"list"});
    // Falling back to the cached products here would give 0 and the offline notice, and would hide
    // from the user that a new sign-in is needed.
    EXPECT_EQ (refused.exitCode, 3) << refused.output;
    EXPECT_FALSE (refused.output.contains ("Offline")) << refused.output;
}

// Each source of a proxy setting is tried while a weaker one is still set or after the others are
// taken away, so a run can succeed only through the source under test. The proof is the proxy's
// own count of tunnels to the server, not just depot's exit code.
TEST_F (DepotCli, TheDesktopsProxyTheStoredChoiceAndTheProxyOptionCarryEveryRequest)
{
    signIn();
    test::ForwardProxy proxy (sandbox->root().getChildFile ("proxy"), "bob", "proxy-secret-4711");
    ASSERT_TRUE (proxy.ok());
    const auto serverUrl = server->contentUrl();
    const auto proxyWithUser = "http://bob:proxy-secret-4711@" + proxy.address().substr (std::string ("http://").size());
    // The proxy's count grows over the whole test, so the difference is what belongs to this run:
    // 3 before and 5 after gives 2. A run that fails is reported here, for every caller.
    const auto tunnelsAfter = [&] (const std::vector<std::string>& arguments)
    {
        const auto before = proxy.tunnelsTo (serverUrl);
        const auto run = depot (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return proxy.tunnelsTo (serverUrl) - before;
    };

    // The desktop's manual proxy, read through GSettings when no variable is set; a
    // variable takes its place. GNOME leaves loopback out by default: here it is not.
    const auto keyfile = juce::File (juce::String (environment.at ("XDG_CONFIG_HOME"))).getChildFile ("glib-2.0/settings/keyfile");
    // The file lies below the sandbox's configuration folder, so the desktop settings of whoever
    // runs the test are neither read nor changed.
    ASSERT_TRUE (keyfile.getParentDirectory().createDirectory());
    ASSERT_TRUE (keyfile.replaceWithText ("[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n[system/proxy/https]\nhost='127.0.0.1'\nport="
                                          + juce::String (proxy.address()).fromLastOccurrenceOf (":", false, false) + "\n",
                                          false, false, "\n"));
    // Makes GSettings read the file written above instead of the desktop's usual store.
    environment["GSETTINGS_BACKEND"] = "keyfile";
    // The desktop's proxy holds no password here: the proxy refuses the tunnel.
    const auto refused = depot ({"whoami"});
    EXPECT_EQ (refused.exitCode, 3) << refused.output;
    // A refused CONNECT appears in the log but not in the count. Zero tunnels together with the
    // log line therefore show that depot went to the proxy and did not go around it after the
    // refusal.
    EXPECT_EQ (proxy.tunnelsTo (serverUrl), 0) << proxy.log();
    EXPECT_TRUE (proxy.log().contains ("CONNECT 127.0.0.1")) << "it went to the desktop's proxy\n" << proxy.log();
    // The desktop setting without a password is still in force, so this run can only succeed if
    // the variable wins over it.
    environment["https_proxy"] = proxyWithUser;
    EXPECT_GE (tunnelsAfter ({"whoami"}), 1) << proxy.log();
    // Both are removed so that the stored choice below is tested alone.
    environment.erase ("https_proxy");
    environment.erase ("GSETTINGS_BACKEND");

    // The choice of Advanced settings, its password beside the settings: the content too.
    JsonFile settings (Paths::appDataFolder().getChildFile ("settings.json"));
    settings.set ("/proxy/mode", "manual");
    settings.set ("/proxy/address", juce::String (proxy.address()));
    settings.set ("/proxy/user", "bob");
    ASSERT_TRUE (settings.save());
    // The settings hold the address and the user, while the password has a file of its own.
    ASSERT_TRUE (Paths::appDataFolder().getChildFile ("proxy_password").replaceWithText ("proxy-secret-4711"));
    // A lower bound, since depot may open more connections than one for the catalog and one for
    // the content.
    EXPECT_GE (tunnelsAfter ({"install", "--quiet", "1001"}), 2) << "the catalog and the content\n" << proxy.log();
    for (const auto& file : contentFiles (1001))
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // --proxy for one run over the stored choice, which now names a dead port.
    settings.set ("/proxy/address", "http://127.0.0.1:1");
    ASSERT_TRUE (settings.save());
    EXPECT_GE (tunnelsAfter ({"whoami", "--proxy", proxyWithUser}), 1) << proxy.log();

    // The password never reaches depot's log.
    for (const auto& entry : juce::RangedDirectoryIterator (Paths::logFolder().getSiblingFile ("cli-log"), true, "*", juce::File::findFiles))
        EXPECT_FALSE (entry.getFile().loadFileAsString().contains ("proxy-secret-4711")) << entry.getFile().getFullPathName();
}

// Uninstalling a product in development needs --yes. Named without it, the product is refused with
// 2; under --all it is passed over and the run still ends with 0. Installing needs no consent.
TEST_F (DepotCli, ProductsInDevelopmentNeedYes)
{
    signIn();
    const auto list = listJson();
    // Stays 0 when the catalog has no such product; with several, the last one is used. A missing
    // key counts as false or as an empty category.
    int inDevelopment = 0;
    for (const auto& entry : list)
        if (entry.value ("inDevelopment", false) && entry.value ("category", "") != "main")
            inDevelopment = entry.value ("id", 0);
    ASSERT_NE (inDevelopment, 0) << "the small catalog has an expansion in development";
    const auto id = std::to_string (inDevelopment);

    ASSERT_EQ (depot ({"install", id}).exitCode, 0)
        << "installing one that is not installed asks nothing";

    const auto refused = depot ({"uninstall", id});
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains (
        "This product is under development. Are you sure you want to uninstall"))
        << refused.output;
    // The list is fetched again after each attempt, so the state is what depot recorded and not
    // what it printed.
    EXPECT_EQ ((*productIn (listJson(), inDevelopment))["installState"], "installed");

    const auto allWithout = depot ({"uninstall", "--all"});
    EXPECT_EQ (allWithout.exitCode, 0) << "--all leaves it out and says so";
    EXPECT_EQ ((*productIn (listJson(), inDevelopment))["installState"], "installed");

    EXPECT_EQ (depot ({"uninstall", "--yes", id}).exitCode, 0);
    EXPECT_EQ ((*productIn (listJson(), inDevelopment))["installState"], "notInstalled");
}

// The command-line client and the application share their files. This test lets depot write them
// and then reads them with the application's own classes, in this process.
TEST_F (DepotCli, TheApplicationsCoreReadsWhatTheClientInstalled)
{
    signIn();
    ASSERT_EQ (depot ({"install", "1001"}).exitCode, 0);

    // Built as the application builds it, from the same HOME: the stored session, the
    // settings and lastKnownState.json.
    JsonFile settings (Paths::appDataFolder().getChildFile ("settings.json"));
    // Nobody signs in here: a cookie header that is not empty can only come from the file depot
    // left.
    ServerLogin login (Paths::appDataFolder(), "depot", server->contentUrl());
    ASSERT_FALSE (login.getCookieHeader().isEmpty()) << "the session depot stored";

    // Declared after login and settings, so it is destroyed before them.
    ProductManager manager (login, settings);
    manager.setShowNotifications (false);
    manager.refreshProducts();
    // refreshProducts() does not wait for the list. Messages have to be handled for it to arrive,
    // for at most 20 seconds.
    ASSERT_TRUE (pumpMessagesUntil ([&manager] { return manager.hasProduct (1001); }, 20000));
    EXPECT_EQ (manager.getProduct (1001).installState, ProductManager::installed);
    // The second product was never installed; with only the first one checked, a manager that
    // reports everything as installed would pass.
    EXPECT_EQ (manager.getProduct (1002).installState, ProductManager::notInstalled);
    EXPECT_EQ (manager.getLibraryFolder ("Zorvan"), libraryFolder ("Zorvan").getFullPathName());
}

TEST_F (DepotCli, InstallKeepsToTheDownloadWindowUnlessToldNow)
{
    // A fatal failure inside a helper ends only the helper; this wrapper makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE (signIn());

    // A window that begins two hours from now, whatever the hour: the present is outside it.
    const auto now = juce::Time::getCurrentTime();
    // Minutes since midnight: 23:10 is 23 * 60 + 10 = 1390.
    const auto minute = now.getHours() * 60 + now.getMinutes();
    JsonFile settings (Paths::appDataFolder().getChildFile ("settings.json"));
    // The remainder carries the window past midnight. From 1390, the start is 1510 % 1440 = 70,
    // which is 01:10, and the end 1570 % 1440 = 130, which is 02:10.
    DownloadWindow { true, (minute + 120) % (24 * 60), (minute + 180) % (24 * 60) }.write (settings);
    ASSERT_TRUE (settings.save());
    // The server counts requests by path, and a path nobody has asked for yet is missing from its
    // figures, hence the 0.
    const auto fileListRequests = [] { return server->stats()["requests"].value ("/products/urls/" SOLVI_APP_VERSION "/linux/1001/", 0); };
    const auto before = fileListRequests();

    {
        // Started as a child of its own because this run would not end for two hours; the test has
        // to read its output and stop it while it waits.
        test::ChildProcess waiting ({test::binary ("depot"), "install", "1001"}, environment, sandbox->root().getChildFile ("waiting"));
        // The interrupt is sent only after this message, so it meets depot in its wait and not
        // during its start.
        ASSERT_TRUE (pumpMessagesUntil ([&waiting] { return waiting.output().contains ("Waiting for the download window ("); }, 60000))
            << waiting.output();
        waiting.sendSignal (SIGINT);
        // Only the end of the process is required, not a particular code; no value means that it
        // was still running after 30 seconds.
        ASSERT_TRUE (waiting.waitForExit (30000).has_value()) << waiting.output();
    }
    for (const auto& file : contentFiles (1001))
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_EQ (fileListRequests(), before) << "nothing was asked for outside the window";

    // The stored window is unchanged and still closed, so it is --now alone that lets the download
    // through.
    const auto run = depot ({"install", "--now", "1001"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    for (const auto& file : contentFiles (1001))
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

// Folder changes go through the same checks and additions as in the application. What is refused
// ends with 1, and what is accepted is read back from the settings files that depot wrote.
TEST_F (DepotCli, FoldersChangeAsOnTheSettingsPage)
{
    signIn();
    ASSERT_EQ (depot ({"install", "1001"}).exitCode, 0);

    const auto desktop =
        depot ({"folders", "set-library", "Zorvan",
                sandbox->home().getChildFile ("Desktop").getFullPathName().toStdString()});
    EXPECT_EQ (desktop.exitCode, 1);
    EXPECT_TRUE (desktop.output.contains ("Not a suitable location for content."))
        << desktop.output;

    // The plugin folder is refused because it lies inside the library, although it is set with
    // another command than the library itself.
    const auto intoLibrary =
        depot ({"folders", "set-vst2",
                libraryFolder ("Zorvan").getChildFile ("plugins").getFullPathName().toStdString()});
    EXPECT_EQ (intoLibrary.exitCode, 1);
    EXPECT_TRUE (
        intoLibrary.output.contains ("VST2 plugins can not be installed into the library folder"))
        << intoLibrary.output;

    // A folder without the family's name gets a "Zorvan library" inside; the content moves.
    const auto drive = sandbox->home().getChildFile ("Content");
    // The family is written in lower case on purpose: it still has to find "Zorvan", and the
    // setting is read below under that spelling.
    const auto moved = depot (
        {"folders", "set-library", "zorvan", drive.getFullPathName().toStdString(), "--move"});
    ASSERT_EQ (moved.exitCode, 0) << moved.output;
    const auto newLibrary = drive.getChildFile ("Zorvan library");
    // Opened anew from disk, since depot changed it in another process.
    EXPECT_EQ (
        JsonFile (Paths::familySettingsFile ("Zorvan")).get ("/library_folder", juce::String()),
        newLibrary.getFullPathName());
    // libraryFolder() keeps naming the first place even after the move. That is why it can be
    // tested for absence here and then serve as the base for the relative paths below.
    EXPECT_FALSE (libraryFolder ("Zorvan").exists());
    const auto files = contentFiles (1001);
    ASSERT_FALSE (files.empty());
    for (const auto& file : files)
        EXPECT_TRUE (newLibrary.getChildFile (file.getRelativePathFrom (libraryFolder ("Zorvan")))
                         .existsAsFile());

    // The full path of the library is given this time, so no further "Zorvan library" is added,
    // and the result is the place the content already has.
    const auto again = depot (
        {"folders", "set-library", "Zorvan", newLibrary.getFullPathName().toStdString(), "--move"});
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.output.contains ("Content folder is already in this location."))
        << again.output;

    const auto user =
        depot ({"folders", "set-user",
                sandbox->home().getChildFile ("Audio").getFullPathName().toStdString()});
    EXPECT_EQ (user.exitCode, 0) << user.output;
    // The chosen folder gets a subfolder: Audio becomes Audio/Solvi User Content. Each family then
    // has a folder below that in lower case, as the check for zorvan shows.
    const auto userFolder = sandbox->home().getChildFile ("Audio/Solvi User Content");
    EXPECT_EQ (JsonFile (Paths::appDataFolder().getChildFile ("settings.json"))
                   .get ("/userpath", juce::String()),
               userFolder.getFullPathName());
    EXPECT_EQ (JsonFile (Paths::familySettingsFile ("Zorvan")).get ("/user_folder", juce::String()),
               userFolder.getChildFile ("zorvan").getFullPathName());

    const auto shown = depot ({"folders", "--json"});
    ASSERT_EQ (shown.exitCode, 0);
    const auto json = nlohmann::json::parse (shown.output.toStdString(), nullptr, false);
    EXPECT_EQ (json.value ("userFolder", ""), userFolder.getFullPathName().toStdString())
        << shown.output;
    EXPECT_EQ (json["libraryFolders"].value ("Zorvan", ""),
               newLibrary.getFullPathName().toStdString())
        << shown.output;
}

// A drive that stops answering (a stale network mount) costs depot one bounded wait, not
// the command: it is named as not responding, and so is a library folder on it.
TEST_F (DepotCli, FoldersNameADriveThatStopsAnsweringAndEnd)
{
    // Declared first, so the mount outlives everything in the test that refers to it.
    test::HangingMount mount;
    if (mount.unavailableReason().isNotEmpty())
        SOLVI_SKIP_WITHOUT ("FUSE", "the hanging mount is not tested: " << mount.unavailableReason());

    signIn();
    // The path is written straight into the settings file and the folder is never created, so this
    // process does not touch the mount and cannot hang on it.
    const auto onMount = mount.folder().getChildFile ("Tramor library");
    JsonFile familySettings (Paths::familySettingsFile ("Tramor"));
    familySettings.set ("/library_folder", onMount.getFullPathName());
    ASSERT_TRUE (familySettings.save());

    // The limit of 60 seconds is for the whole run, so a depot that waits for the drive without
    // end fails the test and does not block it.
    const auto shown = depot ({"folders"}, 60000);
    EXPECT_EQ (shown.exitCode, 0) << shown.output;
    EXPECT_TRUE (shown.output.contains ("Tramor Content Folder: Drive not responding: " +
                                        onMount.getFullPathName()))
        << shown.output;
    EXPECT_TRUE (shown.output.contains ("(" + mount.folder().getFullPathName() + ") - not responding"))
        << shown.output;
    // The other family's line must appear as usual: one dead drive may not take the remaining
    // answers with it.
    EXPECT_TRUE (shown.output.contains ("Zorvan Content Folder: " +
                                        libraryFolder ("Zorvan").getFullPathName()))
        << shown.output;

    // With exceptions switched off, text that is not JSON gives a discarded value, which the
    // is_object check then catches.
    const auto json = nlohmann::json::parse (depot ({"folders", "--json"}, 60000).output.toStdString(),
                                             nullptr, false);
    ASSERT_TRUE (json.is_object());
    // Becomes true only when the drive is listed and marked as not responding. An entry without
    // that mark counts as responding, so it fails the test.
    bool listed = false;
    for (const auto& drive : json.value ("drives", nlohmann::json::array()))
        if (drive.value ("root", "") == mount.folder().getFullPathName().toStdString())
            listed = ! drive.value ("responding", true);
    EXPECT_TRUE (listed) << json.dump (2);
    EXPECT_FALSE (mount.hungTooLong());
}

/** The setting of a content server of another make: HTTP/1.1 only (depot-server speaking
    TLS itself), a slow file, an update answer of "{}" whose end comes late, and an
    auto-download whose target the client refuses. */
class DepotCliOverHttp1 : public DepotCli
{
protected:
    static constexpr int slowProduct = 1011; // one file, in development

    // Called once before the first test of this class, so the tests share one server and a fault
    // added by one stays in force until it is cleared.
    static void SetUpTestSuite()
    {
        test::ReferenceServer::Options options;
        options.http1 = true;
        server = std::make_unique<test::ReferenceServer> (options);
        if (server->ok())
            server->setEnvironment();
    }

    void SetUp() override
    {
        // The base comes first: signing in needs the sandbox and environment it prepares. The name
        // is then read from the catalog, as depot puts it in its messages.
        DepotCli::SetUp();
        signIn();
        name = juce::String ((*productIn (listJson(), slowProduct))["name"].get<std::string>());
    }

    /** The update answer ends 11 s after its "{}": longer than libcurl waits on a stalled
        transfer, so a client that reads to the end of it is held up that long. */
    void setScene (int bytesPerSecond)
    {
        // A scene replaces the one before. The test that kills an install sets two, and the slow
        // rate of the first would otherwise still be in place.
        ASSERT_TRUE (server->clearFaults());
        ASSERT_TRUE (server->addFault ({{"path", "/update/3.0.23/"}, {"reply", "{}"}, {"holdMs", 11000}}));
        ASSERT_TRUE (server->addFault (
            {{"path", "/products/owned/"},
             {"addAutoDownloads", {{{"URL", "/downloads/zorvan-tags.json"}, {"NAME", "$elsewhere$/tags.json"}}}}}));
        // The rate applies to this product's content alone, so sign-in and catalog keep their full
        // speed.
        ASSERT_TRUE (server->addFault ({{"prefix", "/content/" + std::to_string (slowProduct) + "/"},
                                        {"bytesPerSecond", bytesPerSecond}}));
    }

    /** When the server received the first request whose path starts with `prefix`, at or
        after `since` (both by the server's clock, milliseconds since 1970); 0 when none. */
    static juce::int64 firstRequest (const std::string& prefix, juce::int64 since)
    {
        // rfind with position 0 looks at the start of the path only, which makes it a test for a
        // prefix.
        for (const auto& entry : server->requests())
            if (entry.value ("at", juce::int64 (0)) >= since && entry.value ("path", "").rfind (prefix, 0) == 0)
                return entry["at"].get<juce::int64>();
        return 0;
    }

    // Compared byte for byte with the file the server hands out, so a missing or half-written file
    // counts as incomplete.
    bool contentIsComplete()
    {
        const auto served = server->contentRoot().getChildFile ("products/1011/zorvan/Expansions/Granular_Lab/Samples.bank");
        const auto installed = libraryFolder ("Zorvan").getChildFile ("Expansions/Granular_Lab/Samples.bank");
        return installed.existsAsFile() && installed.hasIdenticalContentTo (served);
    }

    juce::String logOfLastRun() const
    {
        const auto folder = Paths::logFolder().getSiblingFile ("cli-log");
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
        // The last log is the last by name, which works as long as the names sort in the order of
        // the runs.
        files.sort();
        return files.isEmpty() ? juce::String() : files.getLast().loadFileAsString();
    }

    juce::String name;
};

// Each round uninstalls what it installed, so all twenty begin without the file and have to
// download it again.
TEST_F (DepotCliOverHttp1, TwentyInstallsInARowEachAskForTheFirstFileWithinASecond)
{
    setScene (40000); // the file takes about a second

    for (int run = 1; run <= 20; ++run)
    {
        SCOPED_TRACE (run);
        // Taken before the process starts, so the limit covers the start of depot, its session and
        // the catalog. Wall-clock time is needed because the server's times are compared with it.
        const auto started = juce::Time::currentTimeMillis();
        const auto install = depot ({"install", std::to_string (slowProduct)});
        ASSERT_EQ (install.exitCode, 0) << install.output;
        EXPECT_TRUE (contentIsComplete());

        const auto firstFile = firstRequest ("/content/", started);
        // Without this, a request that never came would give 0 minus the start time, a large
        // negative number that passes the next check.
        ASSERT_GT (firstFile, 0);
        // The update answer is held open for 11 seconds, so a client that waits for its end before
        // it asks for content would exceed this limit many times over.
        EXPECT_LT (firstFile - started, 1000) << "from the start of depot to its first file request";

        if (run == 1)
        {
            // The scene is what it claims: the refused target and the update check were there.
            EXPECT_TRUE (logOfLastRun().contains ("Folder does not exist or is not writeable.")) << logOfLastRun();
            EXPECT_GT (firstRequest ("/update/", started), 0);
        }

        // The product is in development, so uninstalling it by id would be refused without --yes.
        const auto uninstall = depot ({"uninstall", "--yes", std::to_string (slowProduct)});
        ASSERT_EQ (uninstall.exitCode, 0) << uninstall.output;
    }
}

TEST_F (DepotCliOverHttp1, AnInstallKilledMidTransferIsFollowedByOneThatSucceeds)
{
    setScene (4000); // ten seconds for the file: the kill comes in the middle of it

    const auto started = juce::Time::currentTimeMillis();
    test::ChildProcess killed ({test::binary ("depot"), "install", std::to_string (slowProduct)}, environment,
                               sandbox->root().getChildFile ("output"));

    // The transfer is under way once the server has been asked for the file.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (firstRequest ("/content/", started) == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    ASSERT_GT (firstRequest ("/content/", started), 0) << killed.output();

    // This signal cannot be caught, so depot has no chance to tidy up, and the next run meets
    // whatever lies on the disk at that moment.
    killed.sendSignal (SIGKILL);
    // An end by signal is reported as the negative signal number, here -9, which tells it apart
    // from an exit of depot's own.
    EXPECT_EQ (killed.waitForExit (10000), -SIGKILL);
    // If the file were complete, the kill would have come too late and the second install would
    // prove nothing.
    EXPECT_FALSE (contentIsComplete());

    // A hundred times faster: the file that needed ten seconds now takes about a tenth of one.
    setScene (400000);
    const auto again = depot ({"install", std::to_string (slowProduct)});
    EXPECT_EQ (again.exitCode, 0) << again.output;
    EXPECT_TRUE (contentIsComplete());
}

TEST_F (DepotCliOverHttp1, AFailedInstallPrintsTheReasonItLogs)
{
    setScene (400000);
    // The status is listed three times for a client that asks again, and the body carries a
    // message of the server's own for depot to pass on.
    ASSERT_TRUE (server->addFault ({{"path", "/products/urls/3.0.23/linux/" + std::to_string (slowProduct) + "/"},
                                    {"statuses", {503, 503, 503}},
                                    {"body", R"({"status":"error","message":"Too many downloads at once."})"}}));

    const auto install = depot ({"install", std::to_string (slowProduct)});
    EXPECT_EQ (install.exitCode, 1);

    // Made of two parts from the answer, the status and the message inside the JSON body. The user
    // and the log must get the same words, each with its own lead-in.
    const auto reason = juce::String ("the file list did not arrive: HTTP 503 (Too many downloads at once.)");
    EXPECT_TRUE (install.output.contains (name + ": download failed: " + reason)) << install.output;
    EXPECT_TRUE (logOfLastRun().contains ("ERR  - " + name + ": " + reason)) << logOfLastRun();
}
} // namespace
