// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/CommandLine.h"
#include "cli/DepotSession.h"

#include <optional>

namespace cli
{
/** Each returns the program's exit code (cli/ExitCodes.h). */
int runLogin (DepotSession& session, const Arguments& arguments);
int runLogout (DepotSession& session, const Arguments& arguments);
int runWhoami (DepotSession& session, const Arguments& arguments);
int runList (DepotSession& session, const Arguments& arguments);
int runProductCommand (DepotSession& session, const Arguments& arguments);
int runFolders (DepotSession& session, const Arguments& arguments);
int runQueue (DepotSession& session, const Arguments& arguments);
int runPause (DepotSession& session, const Arguments& arguments);
int runResume (DepotSession& session, const Arguments& arguments);

/** Resumes the stored session and loads the products, as the application does after
    sign-in; the exit code when that failed (its reason is already on standard error). */
std::optional<int> openProducts (DepotSession& session);

/** One line on standard error. */
void printError (const juce::String& text);

/** One line on standard output. */
void printLine (const juce::String& text);
} // namespace cli
