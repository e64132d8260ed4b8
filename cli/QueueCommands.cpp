// SPDX-License-Identifier: GPL-3.0-or-later
// The stored queue from the command line: listing it (also while the application runs
// it), reordering, pausing and resuming, and running it to its end without a desktop.
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ProductListing.h"
#include "cli/ProgressDisplay.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace cli
{
namespace
{
/** The product a stored entry or the catalog names by id or name; null (reported) when none. */
product::Instance* findQueued (DepotSession& session, const juce::String& operand)
{
    // Lets a null result be told apart: several products of that name, or none. Every failure is
    // reported here, so callers just return exitUsage.
    bool ambiguous = false;
    auto* product = session.findByIdOrName (operand, ambiguous);
    if (product == nullptr)
        printError (ambiguous ? "More than one product is named " + operand.quoted() + "; use its id." : "Unknown product: " + operand);
    else if (session.getManager().getStoredQueue().find (product->id) == nullptr)
        printError (product->name + " is not in the queue");
    else
        return product;
    return nullptr;
}

/** `runBy`: the program that runs the queue when it is another one, or empty. */
void printQueue (const StoredQueue& queue, const juce::String& runBy, bool asJson)
{
    if (asJson)
    {
        // Made an array explicitly, because a default json value is null and an empty queue has to
        // print as [].
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& entry : queue.getEntries())
            entries.push_back ({ { "id", entry.id }, { "name", entry.name.toStdString() },
                                 { "ask", StoredQueue::askName (entry.ask).toStdString() }, { "paused", entry.paused } });
        printLine (juce::String (nlohmann::json ({ { "runByAnotherProgram", runBy.isNotEmpty() }, { "runBy", runBy.toStdString() },
                                                   { "entries", entries } }).dump (2)));
        return;
    }

    if (runBy.isNotEmpty())
        printLine (runBy + " is running this queue; change it there.");
    if (queue.getEntries().empty())
        printLine ("The queue is empty.");

    // Counted from 1, the same numbering that --to takes.
    int position = 0;
    for (const auto& entry : queue.getEntries())
        printLine (juce::String (++position) + ". " + StoredQueue::describe (entry));
}
} // namespace

int runQueue (DepotSession& session, const Arguments& arguments)
{
    // A move has to go through the manager, so it skips the read-only listing below and does not
    // try the lock here.
    const auto moving = arguments.values.count ("--move") > 0;

    // Whoever holds the lock runs the queue; the listing is read from the file it writes,
    // without signing in beside it.
    if (! moving && ! session.lockAgainstOtherInstances())
    {
        // A separate queue object, loaded for the account that last wrote the file, since this
        // session has not signed in. Nothing is changed on this path.
        StoredQueue queue;
        queue.load (queue.lastWrittenAccount());
        printQueue (queue, DepotSession::lockHolder(), arguments.has ("--json"));
        return exitSuccess;
    }

    if (const auto failure = openProducts (session))
        return *failure;

    auto& manager = session.getManager();
    if (moving)
    {
        auto* product = findQueued (session, arguments.value ("--move"));
        if (product == nullptr)
            return exitUsage;
        // The listing counts from 1 and the manager from 0, so "--to 3" passes 2.
        manager.moveInQueue (product->id, arguments.value ("--to").getIntValue() - 1);
    }

    // After a move this shows the resulting order. No other program is named, as the queue is this
    // session's own here.
    printQueue (manager.getStoredQueue(), {}, arguments.has ("--json"));
    return exitSuccess;
}

int runPause (DepotSession& session, const Arguments& arguments)
{
    if (const auto failure = openProducts (session))
        return *failure;

    // All operands are looked up before the first pause, so one unknown name leaves the whole
    // queue as it was.
    std::vector<product::Instance*> products;
    for (const auto& operand : arguments.operands)
    {
        auto* product = findQueued (session, operand);
        if (product == nullptr)
            return exitUsage;
        products.push_back (product);
    }

    for (auto* product : products)
    {
        session.getManager().pause (product->id);
        if (! arguments.has ("--quiet"))
            printLine (product->name + ": Paused");
    }
    return exitSuccess;
}

int runResume (DepotSession& session, const Arguments& arguments)
{
    if (const auto failure = openProducts (session))
        return *failure;

    auto& manager = session.getManager();
    std::vector<int> named;
    for (const auto& operand : arguments.operands)
    {
        auto* product = findQueued (session, operand);
        if (product == nullptr)
            return exitUsage;
        named.push_back (product->id);
    }

    // Comes before the queue is set going, so --now applies from the first entry.
    if (arguments.has ("--now"))
        session.ignoreDownloadWindow();

    // Created before resuming, because it registers as a listener and would otherwise miss the
    // first events.
    ProgressDisplay display (manager, ProgressDisplay::modeFor (arguments.has ("--quiet")));
    // Noted before the run, so the summary does not depend on what the queue holds afterwards.
    // Paused entries count only if named: with 4 running, 7 and 9 paused and 9 named, the list is
    // 4 and 9.
    std::vector<int> ids;
    for (const auto& entry : manager.getStoredQueue().getEntries())
        if (! entry.paused || std::find (named.begin(), named.end(), entry.id) != named.end())
            ids.push_back (entry.id);

    if (! manager.resume (named))
        manager.resumeStoredQueue();
    session.waitUntilIdle();
    // Ends the live lines before the summary, since printError() does not go through the display
    // and would upset its line count.
    display.finish();

    int failures = 0;
    for (const auto id : ids)
    {
        if (! manager.hasProduct (id))
            continue;
        const auto& product = manager.getProduct (id);
        // The install state after the wait decides, not the download events: a product that was
        // downloaded but is not installed counts as a failure.
        const auto done = product.installState == ProductManager::installed;
        const auto reason = manager.getFailureReason (id);
        const auto line = product.name + ": " + installStateText (product.installState) + (done || reason.isEmpty() ? juce::String() : " (" + reason + ")");
        // Successes go through the display and vanish with --quiet; failures are printed
        // regardless.
        done ? display.print (line) : printError (line);
        failures += done ? 0 : 1;
    }
    // Lack of space takes precedence over the general failure code, so a script can tell it apart.
    if (display.ranShortOfSpace())
        return exitNoSpace;
    return failures > 0 ? exitProductFailed : exitSuccess;
}
} // namespace cli
