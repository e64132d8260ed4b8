// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include "modules/Network/BandwidthLimit.h"
#include "modules/Network/ProxyChoice.h"
#include "products/ProductFilters.h"

namespace cli
{
namespace
{
/** What one command accepts. */
struct CommandRules
{
    const char* name;
    std::set<juce::String> flags;
    std::set<juce::String> valueOptions;
    int minOperands, maxOperands; // -1: any number
};

// The command table copies these sets while static objects are initialised, in order of
// definition, so they must stay above it.
const std::set<juce::String> productFlags{"--all", "--yes", "--quiet"};
const std::set<juce::String> downloadFlags{"--all", "--yes", "--quiet", "--now"};

// Options every command takes: each command may reach the server.
const std::set<juce::String> commonValueOptions{"--proxy"};

// Each row gives the name, the flags, the options that take a value, and the least and greatest
// operand counts. An option absent from its row is refused before the command runs, so a new one
// needs an entry here as well as code that reads it. "--move" is a flag for folders but takes a
// value for queue, so it lands in a different Arguments member for each.
const CommandRules commands[] = {
    {"login", {"--quiet"}, {}, 1, 1},
    {"logout", {"--quiet"}, {}, 0, 0},
    {"whoami", {"--json"}, {}, 0, 0},
    {"list", {"--json"}, {"--family", "--filter", "--search", "--sort"}, 0, 0},
    {"install", {"--all", "--yes", "--quiet", "--with-expansions", "--now"}, {"--limit-rate"}, 0, -1},
    {"update", downloadFlags, {"--limit-rate"}, 0, -1},
    {"verify", {"--all", "--yes", "--quiet", "--deep"}, {}, 0, -1},
    {"repair", downloadFlags, {"--limit-rate"}, 0, -1},
    {"uninstall", productFlags, {}, 0, -1},
    {"folders", {"--move", "--quiet", "--json"}, {}, 0, 3},
    {"queue", {"--json"}, {"--move", "--to"}, 0, 0},
    {"pause", {"--quiet"}, {}, 1, -1},
    {"resume", {"--quiet", "--now"}, {}, 0, -1},
};

// The match is exact, case included. The pointer refers to the static table and stays valid; null
// means there is no such command.
const CommandRules* findCommand (const juce::String& name)
{
    for (const auto& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// These commands need either named products or "--all". Pause and resume stay out: the table
// already demands an operand for pause, and resume without one is valid.
bool isProductCommand (const juce::String& name)
{
    return name == "install" || name == "update" || name == "verify" || name == "repair" ||
           name == "uninstall";
}

// Narrows the table's range of 0 to 3 operands by action, and returns the error text, or an empty
// string when the combination is valid.
juce::String checkFolders (const Arguments& a)
{
    // Without an action the command only shows the folders, so there is nothing for "--move" to
    // apply to.
    if (a.operands.isEmpty())
        return a.has ("--move") ? "--move belongs to \"folders set-library\"" : juce::String();

    const auto& action = a.operands[0];
    // Zero doubles as the mark of an unknown action, since a known one counts at least itself.
    int expected = 0; // operands, the action included
    if (action == "set-library")
        expected = 3;
    else if (action == "set-user" || action == "set-vst2")
        expected = 2;

    if (expected == 0)
        return "unknown folders action \"" + action + "\"";
    // The count must match exactly: "set-library Zorvan" has 2 operands where 3 are expected, and
    // "set-user My Folder" without quotes has 3 where 2 are expected.
    if (a.operands.size() != expected)
        return "folders " + action +
               (expected == 3 ? " needs a family and a folder" : " needs a folder");
    if (a.has ("--move") && action != "set-library")
        return "--move belongs to \"folders set-library\"";
    return {};
}
} // namespace

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine result;
    // A reference into the result: what the loop stores through it is returned at the end, and
    // each early return copies what was parsed so far beside its error.
    auto& a = result.arguments;

    if (arguments.isEmpty())
        return {a, "no command given"};

    a.command = arguments[0];
    const auto* rules = findCommand (a.command);
    if (rules == nullptr)
        return {a, "unknown command \"" + a.command + "\""};

    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& word = arguments[i];

        // "--" ends the options, so that a product or folder name may start with "-".
        if (word == "--")
        {
            // Continues with the same index, so the words after "--" are taken as operands exactly
            // once, even those that look like options.
            for (++i; i < arguments.size(); ++i)
                a.operands.add (arguments[i]);
            break;
        }

        // Only two dashes make an option; a word such as "-x" is an operand.
        if (!word.startsWith ("--"))
        {
            a.operands.add (word);
            continue;
        }

        // Splits at the first "=", so a value may contain more of them: "--search=a=b" gives the
        // name "--search" and the value "a=b". Without "=" the name is the whole word.
        const auto name = word.upToFirstOccurrenceOf ("=", false, false);
        const bool inlineValue = word.containsChar ('=');

        // A flag written with a value, such as "--json=1", is not accepted here and falls through
        // to the "has no option" error.
        if (rules->flags.count (name) > 0 && !inlineValue)
        {
            a.flags.insert (name);
            continue;
        }

        if (rules->valueOptions.count (name) == 0 && commonValueOptions.count (name) == 0)
            return {a, "\"" + a.command + "\" has no option " + name};

        // The separate form takes the next word whatever it looks like: "--search --json" searches
        // for "--json" and sets no flag. The increment keeps that word from being read again as an
        // operand. A repeated option keeps its last value.
        if (inlineValue)
            a.values[name] = word.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            a.values[name] = arguments[++i];
        else
            return {a, name + " needs a value"};
    }

    // Operands can be counted only after the loop, as they may stand before, between or after
    // options. A negative maximum skips the upper bound.
    if (a.operands.size() < rules->minOperands ||
        (rules->maxOperands >= 0 && a.operands.size() > rules->maxOperands))
        return {a, "wrong number of arguments for \"" + a.command + "\""};

    // Presence is tested with count() because value() returns an empty string both for an absent
    // option and for one given as "--filter=", and the latter must still be checked.
    if (a.values.count ("--filter") > 0 && filterModeFor (a.value ("--filter")) < 0)
        return {a, "unknown filter \"" + a.value ("--filter") + "\""};

    if (a.values.count ("--sort") > 0 && ProductFilters::sortModeForWord (a.value ("--sort")) < 0)
        return {a, "unknown order \"" + a.value ("--sort") + "\""};

    // A rate of zero is refused along with text that gives no positive speed, so it cannot be used
    // to ask for unlimited speed.
    if (a.values.count ("--limit-rate") > 0 && Solvi::BandwidthLimit::parseRate (a.value ("--limit-rate")) <= 0)
        return {a, "--limit-rate takes a speed such as 500k or 20M, not \"" + a.value ("--limit-rate") + "\""};

    if (a.values.count ("--proxy") > 0 && !Solvi::ProxyChoice::isUsableAddress (a.value ("--proxy")))
        return {a, "--proxy takes an address such as http://proxy.example:3128, not \"" + a.value ("--proxy") + "\""};

    // The two sides are equal in just the invalid cases: "--all" with products named gives true
    // and true, and neither of them gives false and false.
    if (isProductCommand (a.command) && a.has ("--all") == !a.operands.isEmpty())
        return {a, "\"" + a.command + "\" takes product ids or names, or --all"};

    // Comparing the two presences for inequality catches either option given alone. The folders
    // flag "--move" is not in values, so it does not trigger this.
    if ((a.values.count ("--move") > 0) != (a.values.count ("--to") > 0))
        return {a, "--move ID and --to POSITION go together"};

    // The digit test is needed because getIntValue() reads leading digits and would take "2x" as
    // 2. "0" passes that test but fails the lower bound, as does an empty value, which converts to
    // 0.
    if (a.values.count ("--to") > 0 && (!a.value ("--to").containsOnly ("0123456789") || a.value ("--to").getIntValue() < 1))
        return {a, "--to takes a position from 1, not \"" + a.value ("--to") + "\""};

    // Runs after the general count check, so at most three operands reach it.
    if (a.command == "folders")
        if (const auto error = checkFolders (a); error.isNotEmpty())
            return {a, error};

    return result;
}

int filterModeFor (const juce::String& word)
{
    return ProductFilters::filterModeForWord (word);
}

juce::String usageText()
{
    // Adjacent literals join into one string, so each output line needs its own "\n". Nothing ties
    // this text to the command table or the exit codes; a change to either must be repeated here
    // by hand.
    return "usage: depot COMMAND [OPTIONS]\n"
           "\n"
           "  login EMAIL             sign in; the password is read from the terminal without "
           "echo,\n"
           "                          or from standard input when that is not a terminal\n"
           "  logout                  sign out\n"
           "  whoami [--json]         the signed-in account\n"
           "  list [--family F] [--filter owned|installed|not-installed|outdated|free|new]\n"
           "       [--search TEXT] [--sort name|purchase-date|release-date] [--json]\n"
           "                          the account's products\n"
           "  install [--with-expansions] (ID|NAME... | --all)\n"
           "  update (ID|NAME... | --all)\n"
           "  verify [--deep] (ID|NAME... | --all)\n"
           "  repair (ID|NAME... | --all)\n"
           "  uninstall (ID|NAME... | --all)\n"
           "                          --yes goes ahead with products in development\n"
           "  folders [--json]        the user, VST2 and library folders, the drives\n"
           "  folders set-library FAMILY PATH [--move]\n"
           "  folders set-user PATH\n"
           "  folders set-vst2 PATH\n"
           "  queue [--json]          the downloads waiting from this or an earlier run\n"
           "  queue --move ID --to N  puts a waiting download at position N (1 the front)\n"
           "  pause ID|NAME...        keeps queued downloads and their part files, not started\n"
           "  resume [ID|NAME...]     resumes the paused ones named, then runs the queue until\n"
           "                          it is empty\n"
           "\n"
           "  --limit-rate SPEED      install, update and repair download at most SPEED bytes\n"
           "                          per second in all (500k, 20M: k and M are 1024 and\n"
           "                          1024 * 1024), instead of the stored limit\n"
           "  --now                   install, update, repair and resume start outside the\n"
           "                          download window of the settings too\n"
           "  --proxy URL             every command connects through this proxy (http://HOST:PORT,\n"
           "                          socks5h://HOST:PORT; user:password@ may precede the host)\n"
           "                          instead of the one chosen in the application\n"
           "  --quiet                 no progress, only errors\n"
           "  --version               the version of depot\n"
           "\n"
           "Exit codes: 0 success, 1 a product or folder operation failed, 2 usage,\n"
           "3 not signed in or server unreachable, 4 no room on a library's drive (the\n"
           "downloads for it wait, their parts kept: make room, then run the command again).\n";
}
} // namespace cli
