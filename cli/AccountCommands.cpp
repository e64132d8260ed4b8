// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "cli/EventLoop.h"
#include "cli/ExitCodes.h"
#include "cli/PasswordPrompt.h"

#include <cstdio>

namespace cli
{
namespace
{
// Runs the account commands and prepares the session for commands that work on products. The
// command functions share one DepotSession, wait for its sign-in or sign-out call to end, and
// return an exit code, with results on standard output and failures on standard error. Failed
// sign-ins meet in one helper, which reads the error text the last attempt left in the session, so
// it must run before another attempt clears that text. openProducts() takes the instance lock
// before it resumes the session and loads the catalog; an empty optional from it means the caller
// may go on.
int reportSignInFailure (DepotSession& session, DepotSession::SignIn result)
{
    // No request was started in this case, so the session's error text is empty and the message
    // has to come from here.
    if (result == DepotSession::SignIn::noSession)
        printError ("Not signed in. Sign in with: depot login EMAIL");
    else
        printError (session.getSignInError());
    return exitNotSignedIn;
}
} // namespace

void printError (const juce::String& text)
{
    // The text is passed as an argument, not as the format, so a percent sign in a server message
    // or a name prints unchanged.
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}

void printLine (const juce::String& text)
{
    std::fprintf (stdout, "%s\n", text.toRawUTF8());
    // Output to a pipe or file is held in a buffer; without the flush, lines could appear late and
    // out of order with those on standard error.
    std::fflush (stdout);
}

int runLogin (DepotSession& session, const Arguments& arguments)
{
    const auto password = readPassword ("Password: ");
    if (!password || password->isEmpty())
    {
        printError ("No password given.");
        return exitUsage;
    }

    // The first operand exists because the parser accepts "login" only with exactly one.
    const auto result = session.signIn (arguments.operands[0], *password);
    if (result != DepotSession::SignIn::signedIn)
        return reportSignInFailure (session, result);

    if (!arguments.has ("--quiet"))
        printLine ("Signed in as " + session.getLogin().getUsername());
    return exitSuccess;
}

int runLogout (DepotSession& session, const Arguments& arguments)
{
    // An empty cookie header means there is no session to end; this counts as success, so a
    // repeated logout does not fail.
    if (session.getLogin().getCookieHeader().isEmpty())
    {
        if (!arguments.has ("--quiet"))
            printLine ("Not signed in.");
        return exitSuccess;
    }

    if (!session.signOut())
    {
        printError (DepotSession::unreachableText());
        return exitNotSignedIn;
    }

    if (!arguments.has ("--quiet"))
        printLine ("Logout successful.");
    return exitSuccess;
}

int runWhoami (DepotSession& session, const Arguments& arguments)
{
    const auto result = session.resumeSession();
    if (result != DepotSession::SignIn::signedIn)
        return reportSignInFailure (session, result);

    const auto& login = session.getLogin();
    // The plain form adds the full name only when it differs: "ana" with full name "Ana Roe"
    // prints "ana (Ana Roe)", while two equal names print once.
    if (arguments.has ("--json"))
        printLine (juce::String (nlohmann::json ({{"username", login.getUsername().toStdString()},
                                                  {"firstName", login.getFirstName().toStdString()},
                                                  {"fullName", login.getFullName().toStdString()}})
                                     .dump (2)));
    else
        printLine (login.getUsername() + (login.getFullName() != login.getUsername()
                                              ? " (" + login.getFullName() + ")"
                                              : ""));

    return exitSuccess;
}

std::optional<int> openProducts (DepotSession& session)
{
    if (!session.lockAgainstOtherInstances())
    {
        const auto holder = DepotSession::lockHolder();
        printError (holder == "depot" ? juce::String ("Another depot is running; wait for it to end.")
                                      : holder + " is running. Close it before using depot.");
        return exitProductFailed;
    }

    // A wait ended by Ctrl-C also comes back as unreachable, so the offline branch checks
    // wasInterrupted() before it turns to the stored catalog.
    const auto result = session.resumeSession();

    // No answer at all: what needs no server works on the catalog of the last sign-in.
    if (result == DepotSession::SignIn::unreachable && !wasInterrupted() && session.loadStoredProducts())
    {
        // The notice goes to standard error so that a listing or JSON on standard output stays
        // unmixed.
        printError ("Offline: " + session.getSignInError() + "; showing the products of the last sign-in.");
        return std::nullopt;
    }

    // An unreachable server without a usable stored catalog ends here too, with the same exit code
    // as a refused sign-in.
    if (result != DepotSession::SignIn::signedIn)
        return reportSignInFailure (session, result);

    if (wasInterrupted())
        return exitProductFailed;

    // False means the answer did not come in time, or the product list is empty and the login
    // holds an error; an empty list without an error counts as loaded.
    if (!session.loadProducts())
    {
        printError (DepotSession::unreachableText());
        return exitNotSignedIn;
    }

    // A catalog the pinned keys refused: nothing of it is shown or acted on.
    if (const auto& refusal = session.getManager().getCatalogRefusal(); refusal.isNotEmpty())
    {
        printError (refusal);
        return exitProductFailed;
    }

    // Ctrl-C while the catalog loaded: nothing is started.
    if (wasInterrupted())
        return exitProductFailed;

    return std::nullopt;
}
} // namespace cli
