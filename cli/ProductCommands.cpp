// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/ProductListing.h"
#include "cli/ProgressDisplay.h"
#include "modules/Network/SignedDocuments.h"
#include "products/ProductFilters.h"
#include "products/ProductQuestions.h"

#include <algorithm>
#include <iterator>

namespace cli
{
namespace
{
bool isPresent (const product::Instance& p)
{
    return p.installState == ProductManager::installed ||
           p.installState == ProductManager::outdated;
}

/** The in-development warning the application shows before this command touches the
    product, or empty when it asks nothing. */
juce::String developmentWarning (const juce::String& command, const product::Instance& p)
{
    std::optional<ProductQuestion> question;

    if (command == "install" || command == "update")
        question = ProductQuestions::beforeUpdate (p);
    else if (command == "repair")
        question = ProductQuestions::beforeVerify (p);
    else if (command == "uninstall" && isPresent (p))
        question = ProductQuestions::beforeUninstall (p);

    return question.has_value() && question->alwaysAsked ? question->text : juce::String();
}

/** The products --all stands for: those the command can act on. */
bool isSelectedByAll (const juce::String& command, const product::Instance& p)
{
    if (command == "install")
        return p.installState == ProductManager::notInstalled ||
               p.installState == ProductManager::outdated;
    if (command == "update")
        return p.installState == ProductManager::outdated;
    return isPresent (p);
}

/** The command's targets in order, or the exit code of a usage error. */
std::optional<int> resolveTargets (DepotSession& session, const Arguments& arguments,
                                   std::vector<product::Instance*>& targets)
{
    auto& manager = session.getManager();

    if (arguments.has ("--all"))
    {
        for (const auto id : manager.getProductIds())
            if (isSelectedByAll (arguments.command, manager.getProduct (id)))
                targets.push_back (&manager.getProduct (id));
        return std::nullopt;
    }

    for (const auto& operand : arguments.operands)
    {
        bool ambiguous = false;
        auto* product = session.findByIdOrName (operand, ambiguous);

        if (product == nullptr)
        {
            printError (ambiguous
                            ? "More than one product is named " + operand.quoted() + "; use its id."
                            : "Unknown product: " + operand);
            return exitUsage;
        }

        if (std::find (targets.begin(), targets.end(), product) == targets.end())
            targets.push_back (product);
    }

    return std::nullopt;
}

/** Products that need --yes: named ones stop the command, those of --all are left out. */
std::optional<int> checkConfirmations (const Arguments& arguments,
                                       std::vector<product::Instance*>& targets)
{
    if (arguments.has ("--yes"))
        return std::nullopt;

    bool refused = false;
    std::vector<product::Instance*> kept;

    for (auto* product : targets)
    {
        const auto warning = developmentWarning (arguments.command, *product);
        if (warning.isEmpty())
        {
            kept.push_back (product);
            continue;
        }

        printError (warning);
        refused = true;
    }

    if (refused && !arguments.has ("--all"))
    {
        printError ("Add --yes to go ahead.");
        return exitUsage;
    }

    if (refused)
        printError ("Left out without --yes.");

    targets = kept;
    return std::nullopt;
}

/** Starts the command's work on one product; false when it was refused at once. */
bool start (ProductManager& manager, const Arguments& arguments, product::Instance& p,
            ProgressDisplay& display)
{
    const auto& command = arguments.command;

    if (command == "install" || command == "update")
    {
        if (p.installState == ProductManager::installed)
        {
            display.print (p.name + ": already installed");
            return true;
        }

        if (p.installState != ProductManager::notInstalled &&
            p.installState != ProductManager::outdated)
        {
            printError (p.name + ": " + installStateText (p.installState) + ", nothing to install");
            return false;
        }

        manager.download (p.id, arguments.has ("--with-expansions"));

        // A refusal (no library folder, not enough free space) queues nothing and
        // has been reported as an error.
        return manager.getQueuePosition (p.id) >= 0;
    }

    if (command == "verify" || command == "repair")
    {
        if (p.jobState != ProductManager::idle)
        {
            printError (p.name + ": busy, " + jobStateText (p.jobState));
            return false;
        }

        const bool deep = command == "repair" || arguments.has ("--deep");
        manager.verifyProduct (p.id, deep, command == "repair");
        return true;
    }

    // uninstall
    if (!isPresent (p))
    {
        display.print (p.name + ": not installed");
        return true;
    }

    if (!manager.canUninstall (p.id))
    {
        // The application disables "Uninstall" here: the product belongs to one
        // that is installed.
        for (const auto parent : p.parents)
            if (manager.hasProduct ((int)parent) && isPresent (manager.getProduct ((int)parent)))
                printError (p.name + ": can not be uninstalled while " +
                            manager.getProduct ((int)parent).name + " is installed");
        return false;
    }

    return manager.deleteProduct (p.id);
}

/** Uninstalls what may go now, waits, and goes on while that lets more go: a product
    named together with the one it belongs to can go once that one has gone. */
void uninstallInPasses (DepotSession& session, const Arguments& arguments,
                        const std::vector<product::Instance*>& targets, ProgressDisplay& display,
                        std::set<int>& refused)
{
    auto& manager = session.getManager();
    std::vector<product::Instance*> waiting (targets);

    for (bool progress = true; progress && !waiting.empty();)
    {
        progress = false;
        std::vector<product::Instance*> blocked;

        for (auto* product : waiting)
        {
            if (isPresent (*product) && !manager.canUninstall (product->id))
                blocked.push_back (product);
            else if (start (manager, arguments, *product, display))
                progress = true;
            else
                refused.insert (product->id);
        }

        session.waitUntilIdle();
        waiting = blocked;
    }

    // What is still blocked belongs to a product that stays: say which.
    for (auto* product : waiting)
        if (!start (manager, arguments, *product, display))
            refused.insert (product->id);
}

/** Whether the product ended as the command wanted. */
bool succeeded (const juce::String& command, const product::Instance& p,
                const std::set<int>& failedDownloads)
{
    if (failedDownloads.count (p.id) > 0)
        return false;

    if (command == "uninstall")
        return !isPresent (p);

    return p.installState == ProductManager::installed;
}
} // namespace

int runList (DepotSession& session, const Arguments& arguments)
{
    if (const auto failure = openProducts (session))
        return *failure;

    auto& manager = session.getManager();
    const auto filter =
        arguments.values.count ("--filter") > 0 ? filterModeFor (arguments.value ("--filter")) : 0;
    const auto& ids = manager.getProductIds();

    std::vector<const product::Instance*> shown;
    for (const auto id : ProductFilters::passingIds ({ ids.begin(), ids.end() }, ProductFilters::lookupIn (manager),
                                                     arguments.value ("--search"), filter, juce::Time::getCurrentTime()))
    {
        const auto& product = manager.getProduct (id);
        if (!arguments.values.count ("--family") || product.family.equalsIgnoreCase (arguments.value ("--family")))
            shown.push_back (&product);
    }

    // Without --sort the products keep the order the server listed them in.
    if (arguments.values.count ("--sort") > 0)
    {
        const auto mode = ProductFilters::sortModeForWord (arguments.value ("--sort"));
        const auto position = [&manager] (int id) { return manager.getQueuePosition (id); };
        std::stable_sort (shown.begin(), shown.end(),
                          [&] (const product::Instance* a, const product::Instance* b)
                          { return ProductFilters::comesBefore (*a, *b, mode, position); });
    }

    if (arguments.has ("--json"))
        printLine (juce::String (productJson (shown, Solvi::fileListSigners (session.getLogin().getUsername())).dump (2)));
    else
        std::fputs (productTable (shown).toRawUTF8(), stdout);

    return exitSuccess;
}

int runProductCommand (DepotSession& session, const Arguments& arguments)
{
    if (const auto failure = openProducts (session))
        return *failure;

    std::vector<product::Instance*> targets;
    if (const auto failure = resolveTargets (session, arguments, targets))
        return *failure;
    if (const auto failure = checkConfirmations (arguments, targets))
        return *failure;

    auto& manager = session.getManager();

    // A speed given for this run stands in for the stored limit.
    if (arguments.values.count ("--limit-rate") > 0)
        manager.setDownloadLimit (Solvi::BandwidthLimit::parseRate (arguments.value ("--limit-rate")));
    if (arguments.has ("--now"))
        session.ignoreDownloadWindow();

    ProgressDisplay display (manager, ProgressDisplay::modeFor (arguments.has ("--quiet")));
    std::set<int> refused;

    // Work the catalog load started (first-run checks, automatic updates) goes first, as
    // it would in the application: a busy product takes no new work.
    session.waitUntilIdle();
    const auto failedBefore = display.getFailedDownloads();

    if (arguments.command == "uninstall")
    {
        uninstallInPasses (session, arguments, targets, display, refused);
    }
    else
    {
        for (auto* product : targets)
            if (!start (manager, arguments, *product, display))
                refused.insert (product->id);

        session.waitUntilIdle();
    }

    // A repair whose automatic part is switched off ("/autoupdate") found the damage
    // only: fetch what is wrong, as the product's "update" would.
    if (arguments.command == "repair")
    {
        for (auto* product : targets)
            if (product->installState == ProductManager::outdated &&
                refused.count (product->id) == 0)
                manager.download (product->id, false);
        session.waitUntilIdle();
    }

    display.finish();

    std::set<int> failedDownloads;
    std::set_difference (display.getFailedDownloads().begin(), display.getFailedDownloads().end(),
                         failedBefore.begin(), failedBefore.end(),
                         std::inserter (failedDownloads, failedDownloads.begin()));

    int failures = 0;
    for (auto* product : targets)
    {
        if (refused.count (product->id) > 0 ||
            !succeeded (arguments.command, *product, failedDownloads))
        {
            const auto reason = manager.getFailureReason (product->id);
            printError (product->name + ": " + installStateText (product->installState) +
                        (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
            ++failures;
        }
        else
        {
            display.print (product->name + ": " + installStateText (product->installState));
        }
    }

    if (display.ranShortOfSpace())
        return exitNoSpace;

    // A requirement that failed on the way counts too, though it was not named.
    return failures > 0 || !failedDownloads.empty() ? exitProductFailed : exitSuccess;
}
} // namespace cli
