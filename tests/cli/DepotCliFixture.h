// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real depot binary, run as a script runs it, against the reference server in a
// sandboxed HOME.
#include "network/NetworkFixture.h"
#include "platform/Paths.h"
#include "settings/JsonFile.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"

#include <nlohmann/json.hpp>

namespace Solvi::test
{
struct DepotRun
{
    int exitCode = -100;
    juce::String output;
};

class DepotCli : public test::NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        sandbox = std::make_unique<test::Sandbox>();
        prepareHome();
    }

    /** The families' folders and depot's temporary folder in the sandbox. */
    void prepareHome()
    {
        // The families' folders in the sandbox, checked once already, as after a first run.
        for (const auto* family : {"Zorvan", "Tramor"})
        {
            JsonFile familySettings (Paths::familySettingsFile (family));
            familySettings.set ("/library_folder", libraryFolder (family).getFullPathName());
            familySettings.set ("/deep_verified", true);
            ASSERT_TRUE (familySettings.save());
            ASSERT_TRUE (libraryFolder (family).createDirectory());
        }

        // The sandbox lies in the temporary folder, where no content may go: depot gets
        // a temporary folder of its own inside it.
        environment = sandbox->environment();
        environment["TMPDIR"] =
            sandbox->root().getChildFile ("tmp").getFullPathName().toStdString();
        sandbox->root().getChildFile ("tmp").createDirectory();
    }

    void TearDown() override { sandbox.reset(); }

    DepotRun depot (std::vector<std::string> arguments, int timeoutMs = 120000)
    {
        arguments.insert (arguments.begin(), test::binary ("depot"));
        return program (arguments, timeoutMs);
    }

    /** Any program (its full path first) in depot's environment. */
    DepotRun program (const std::vector<std::string>& arguments, int timeoutMs = 120000)
    {
        return finish (
            test::ChildProcess (arguments, environment, sandbox->root().getChildFile ("output")),
            timeoutMs);
    }

    /** depot with `input` as its standard input, as a script pipes a password. */
    DepotRun depotWithInput (const std::string& input, const std::vector<std::string>& arguments)
    {
        const auto inputFile = sandbox->root().getNonexistentChildFile ("input", ".txt", false);
        inputFile.replaceWithText (input);

        std::vector<std::string> command{"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$INPUT_FILE\"",
                                         test::binary ("depot")};
        command.insert (command.end(), arguments.begin(), arguments.end());

        auto env = environment;
        env["INPUT_FILE"] = inputFile.getFullPathName().toStdString();
        return finish (test::ChildProcess (command, env, sandbox->root().getChildFile ("output")),
                       60000);
    }

    void signIn()
    {
        const auto run = depotWithInput (server->password() + "\n", {"login", server->email()});
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    juce::File libraryFolder (const juce::String& family) const
    {
        return sandbox->home().getChildFile ("Solvi").getChildFile (family + " library");
    }

    nlohmann::json listJson (const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments{"list", "--json"};
        arguments.insert (arguments.end(), extra.begin(), extra.end());
        const auto run = depot (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return nlohmann::json::parse (run.output.toStdString(), nullptr, false);
    }

    static const nlohmann::json* productIn (const nlohmann::json& list, int id)
    {
        for (const auto& entry : list)
            if (entry.value ("id", 0) == id)
                return &entry;
        return nullptr;
    }

    /** The folder the server serves a Zorvan product's content from. */
    static juce::File servedContent (int id)
    {
        return server->contentRoot()
            .getChildFile ("products")
            .getChildFile (juce::String (id))
            .getChildFile ("zorvan");
    }

    /** The product's content files as the server lists them, resolved in the library. A
        product without any fails the test: a loop over none would check nothing. */
    std::vector<juce::File> contentFiles (int id)
    {
        std::vector<juce::File> files;
        const auto root = servedContent (id);
        for (const auto& entry :
             juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            files.push_back (
                libraryFolder ("Zorvan").getChildFile (entry.getFile().getRelativePathFrom (root)));
        if (files.empty())
            ADD_FAILURE() << "the server holds no content of " << id << " in " << root.getFullPathName();
        return files;
    }

    std::unique_ptr<test::Sandbox> sandbox;
    std::map<std::string, std::string> environment;

private:
    static DepotRun finish (test::ChildProcess child, int timeoutMs)
    {
        DepotRun run;
        if (const auto code = child.waitForExit (timeoutMs))
            run.exitCode = *code;
        run.output = child.output();
        return run;
    }
};
} // namespace Solvi::test
