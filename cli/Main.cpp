// SPDX-License-Identifier: GPL-3.0-or-later
// depot: the command-line client. It drives the same core as the application, over the
// same settings, session and product state, and only presents what the core does.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/DepotSession.h"
#include "cli/EventLoop.h"
#include "cli/ExitCodes.h"
#include "diagnostics/Logging.h"
#include "diagnostics/StartupLog.h"
#include "modules/Network/CurlVersion.h"
#include "platform/Paths.h"
#include "products/StoredProxy.h"
#include "SolviVersion.h"

#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
/** This run's log lines go to a folder of their own: the application's log folder keeps
    only its last few runs, and scripts calling depot often would push them out. */
void openLog()
{
    auto& log = *Solvi::Logging::getInstance();
    log.setEchoToStandardError (false);
    log.setCreator (juce::String (SOLVI_APP_NAME) + " " + SOLVI_APP_VERSION + " (depot)");
    log.setLogFolder (Solvi::Paths::logFolder().getSiblingFile ("cli-log"));

    for (const auto& line : Solvi::startupLogLines ("depot", SOLVI_APP_VERSION, Solvi::curlVersionString()))
        Solvi::log (line, Solvi::logInfo);
}

int runCommand (const cli::Arguments& arguments)
{
    cli::DepotSession session;
    StoredProxy::apply (session.getSettings(), arguments.value ("--proxy"));
    const auto& command = arguments.command;

    if (command == "login")
        return cli::runLogin (session, arguments);
    if (command == "logout")
        return cli::runLogout (session, arguments);
    if (command == "whoami")
        return cli::runWhoami (session, arguments);
    if (command == "list")
        return cli::runList (session, arguments);
    if (command == "folders")
        return cli::runFolders (session, arguments);
    if (command == "queue")
        return cli::runQueue (session, arguments);
    if (command == "pause")
        return cli::runPause (session, arguments);
    if (command == "resume")
        return cli::runResume (session, arguments);
    return cli::runProductCommand (session, arguments);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    if (words.isEmpty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help")
    {
        std::fputs (cli::usageText().toRawUTF8(), words.isEmpty() ? stderr : stdout);
        return words.isEmpty() ? cli::exitUsage : cli::exitSuccess;
    }

    if (words[0] == "--version")
    {
        std::puts ("depot " SOLVI_APP_VERSION);
        return cli::exitSuccess;
    }

    const auto parsed = cli::parseCommandLine (words);
    if (parsed.error.isNotEmpty())
    {
        cli::printError ("depot: " + parsed.error);
        std::fputs (cli::usageText().toRawUTF8(), stderr);
        return cli::exitUsage;
    }

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    cli::becomeMessageThread();
    cli::catchInterrupts();
    openLog();

    // The shell's convention for a command ended by Ctrl-C.
    auto code = runCommand (parsed.arguments);
    if (cli::wasInterrupted())
        code = 128 + SIGINT;

    Solvi::log ("depot " + parsed.arguments.command + " ended with " + juce::String (code),
                Solvi::logInfo);
    Solvi::Logging::deleteInstance();
    return code;
}
