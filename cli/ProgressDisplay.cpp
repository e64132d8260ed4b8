// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressDisplay.h"

#include <cstdio>
#include <unistd.h>

namespace cli
{
namespace
{
constexpr int barWidth = 20;
constexpr int nameWidth = 28;

juce::String bar (double fraction)
{
    const auto filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * barWidth);
    return "[" + juce::String::repeatedString ("#", filled) +
           juce::String::repeatedString ("-", barWidth - filled) + "]";
}

juce::String padded (const juce::String& text, int width)
{
    const auto cut = text.length() > width ? text.substring (0, width - 1) + "~" : text;
    return cut + juce::String::repeatedString (" ", width - cut.length());
}

void writeOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    std::fflush (stdout);
}
} // namespace

ProgressDisplay::ProgressDisplay (ProductManager& m, Mode displayMode)
    : manager (m), mode (displayMode)
{
    manager.addListener (this);
    manager.addActionListener (this);

    if (mode == Mode::terminal)
        startTimer (250);
}

ProgressDisplay::~ProgressDisplay()
{
    finish();
    manager.removeActionListener (this);
    manager.removeListener (this);
}

ProgressDisplay::Mode ProgressDisplay::modeFor (bool quiet)
{
    if (quiet)
        return Mode::quiet;
    return isatty (STDOUT_FILENO) != 0 ? Mode::terminal : Mode::lines;
}

void ProgressDisplay::finish()
{
    stopTimer();
    linesDrawn = 0;
}

void ProgressDisplay::print (const juce::String& line)
{
    if (mode == Mode::quiet)
        return;

    clearLiveLines();
    writeOut (line + "\n");
    drawLiveLines();
}

//==============================================================================
juce::String ProgressDisplay::nameOf (const juce::String& idText)
{
    const auto id = idText.getIntValue();
    return manager.hasProduct (id) ? manager.getProduct (id).name : idText;
}

void ProgressDisplay::actionListenerCallback (const juce::String& message)
{
    const auto after = [&message] (const char* prefix)
    { return message.fromFirstOccurrenceOf (prefix, false, false); };

    if (message.startsWith ("flash:queued:"))
        print (nameOf (after ("flash:queued:")) + ": queued");
    else if (message.startsWith ("flash:download:"))
    {
        const auto id = after ("flash:download:").getIntValue();
        downloadStarts[id] = juce::Time::getMillisecondCounterHiRes();
        print (nameOf (after ("flash:download:")) + ": downloading");
    }
    else if (message.startsWith ("flash:finished:"))
        print (nameOf (after ("flash:finished:")) + ": download finished");
    else if (message.startsWith ("flash:failed:"))
    {
        // Both a failed list and a failed download say so twice; the first time counts.
        const auto id = after ("flash:failed:").getIntValue();
        if (failedDownloads.insert (id).second)
            reportEnd (id, "download failed");
    }
    else if (message.startsWith ("flash:cancel:"))
    {
        const auto id = after ("flash:cancel:").getIntValue();
        if (failedDownloads.insert (id).second)
            reportEnd (id, "download stopped");
    }
    else if (message.startsWith ("flash:delete:"))
        print (nameOf (after ("flash:delete:")) + ": uninstalled");
    else if (message.startsWith ("install:start:"))
        print ("Installing " + after ("install:start:"));
    else if (message == "firstrun:start")
        print ("Checking existing expansions, please wait a moment.");
    else if (message.startsWith ("permission_error:"))
    {
        // The folder before the text may hold a ":" of its own; the text starts with
        // the download job's own words.
        const auto start = message.indexOf ("Failed to download");
        errorReported (start >= 0 ? message.substring (start)
                                  : message.fromLastOccurrenceOf (":", false, false));
    }
}

void ProgressDisplay::reportEnd (int id, const juce::String& what)
{
    // The manager's reason goes with it, as the log has it: never the bare words alone.
    const auto reason = manager.getFailureReason (id);
    errorReported (nameOf (juce::String (id)) + ": " + what + (reason.isNotEmpty() ? ": " + reason : juce::String()));
}

void ProgressDisplay::errorReported (const juce::String& message)
{
    errors.add (message);
    clearLiveLines();
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    std::fflush (stderr);
    drawLiveLines();
}

void ProgressDisplay::productStateChanged (int id)
{
    if (!manager.hasProduct (id))
        return;

    const auto& product = manager.getProduct (id);
    if (product.jobState == ProductManager::verifying)
    {
        if (verifying.insert (id).second)
            print (product.name + ": verifying");
    }
    else
    {
        verifying.erase (id);
    }
}

//==============================================================================
void ProgressDisplay::timerCallback()
{
    const bool downloading = manager.getQueueSize() > 0 && !manager.isStopRequestPending();
    speedText = downloading ? speed.update (manager.getCurrentSpeed()) : speed.reset();

    clearLiveLines();
    drawLiveLines();
}

void ProgressDisplay::clearLiveLines()
{
    if (mode != Mode::terminal || linesDrawn == 0)
        return;

    // Up to the first live line, then clear everything below it.
    writeOut ("\x1b[" + juce::String (linesDrawn) + "F\x1b[J");
    linesDrawn = 0;
}

void ProgressDisplay::drawLiveLines()
{
    if (mode != Mode::terminal || !isTimerRunning())
        return;

    juce::String text;
    for (const auto id : manager.getProductIds())
    {
        const auto& product = manager.getProduct (id);
        if (product.jobState == ProductManager::idle && manager.getQueuePosition (id) < 0)
            continue;

        text << liveLineFor (product) << "\n";
        ++linesDrawn;
    }

    writeOut (text);
}

juce::String ProgressDisplay::liveLineFor (const product::Instance& product)
{
    const auto name = padded (product.name, nameWidth);

    switch (product.jobState)
    {
    case ProductManager::verifying:
        return name + " " + bar (product.verifyProgress) + " " +
               Solvi::TransferTexts::percent (product.verifyProgress) + "  verifying";
    case ProductManager::deleting:
        return name + " " + bar (product.verifyProgress) + " " +
               Solvi::TransferTexts::percent (product.verifyProgress) + "  uninstalling";
    case ProductManager::downloading:
        break;
    default:
        return name + " " + bar (0) + "  queued";
    }

    // Bytes of the whole product; time left from this download's own files and rate.
    juce::int64 done = 0, total = 0, batchDone = 0, batchTotal = 0;
    for (const auto& file : product.files)
    {
        done += file.downloaded;
        total += file.size;
        if (file.batchMark == manager.getBatchNumber())
        {
            batchDone += file.downloaded;
            batchTotal += file.size;
        }
    }

    const auto fraction = total > 0 ? (double)done / (double)total : 0.0;
    const auto started = downloadStarts.count (product.id) > 0
                             ? downloadStarts[product.id]
                             : juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto timeLeft = remaining[product.id].update (elapsed, batchTotal, batchDone);

    return name + " " + bar (fraction) + " " + Solvi::TransferTexts::percent (fraction) + "  " +
           Solvi::TransferTexts::bytes (done) + " / " + Solvi::TransferTexts::bytes (total) + "  " +
           speedText + "  " + timeLeft;
}
} // namespace cli
