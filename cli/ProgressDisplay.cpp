// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressDisplay.h"

#include <cstdio>
#include <unistd.h>

namespace cli
{
namespace
{
// Listens to the product manager and writes its events to standard output and its errors to
// standard error. In terminal mode a timer also redraws a block of live lines below that output,
// and linesDrawn holds the height of the block. Other text has to clear the block, write itself
// and draw the block again, or the next clear would move up by the wrong number of lines. The
// running timer is also the switch for drawing, so after finish() events can still be printed but
// no live lines appear.
constexpr int barWidth = 20;
constexpr int nameWidth = 28;

juce::String bar (double fraction)
{
    // Clamping keeps both repeat counts from going negative. A fraction of 0.33 gives 6.6, rounded
    // to 7 "#" and 13 "-".
    const auto filled = juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * barWidth);
    return "[" + juce::String::repeatedString ("#", filled) +
           juce::String::repeatedString ("-", barWidth - filled) + "]";
}

juce::String padded (const juce::String& text, int width)
{
    // The result has exactly `width` characters, which keeps the bars aligned: at width 28, a name
    // of 30 characters becomes its first 27 and "~".
    const auto cut = text.length() > width ? text.substring (0, width - 1) + "~" : text;
    return cut + juce::String::repeatedString (" ", width - cut.length());
}

void writeOut (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stdout);
    // Without the flush, buffered text could show up late or out of order with what goes to
    // standard error.
    std::fflush (stdout);
}
} // namespace

ProgressDisplay::ProgressDisplay (ProductManager& m, Mode displayMode)
    : manager (m), mode (displayMode)
{
    manager.addListener (this);

    // The other modes have no timer and work from the manager's events alone.
    if (mode == Mode::terminal)
        startTimer (250);
}

ProgressDisplay::~ProgressDisplay()
{
    finish();
    // The manager must not be left with a pointer to a destroyed listener.
    manager.removeListener (this);
}

ProgressDisplay::Mode ProgressDisplay::modeFor (bool quiet)
{
    if (quiet)
        return Mode::quiet;
    // Output into a pipe or file gets plain lines, free of cursor escape codes.
    return isatty (STDOUT_FILENO) != 0 ? Mode::terminal : Mode::lines;
}

void ProgressDisplay::finish()
{
    stopTimer();
    // With the count at zero, clearLiveLines() has nothing to erase, so later text goes below the
    // last drawn lines. Calling finish() again, as the destructor does, is harmless.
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
juce::String ProgressDisplay::nameOf (int id)
{
    return manager.hasProduct (id) ? manager.getProduct (id).name : juce::String (id);
}

void ProgressDisplay::downloadQueued (int id)
{
    print (nameOf (id) + ": queued");
}

void ProgressDisplay::downloadStarted (int id)
{
    // liveLineFor() measures elapsed time from here; a restarted download overwrites its earlier
    // start.
    downloadStarts[id] = juce::Time::getMillisecondCounterHiRes();
    print (nameOf (id) + ": downloading");
}

void ProgressDisplay::downloadFinished (int id)
{
    print (nameOf (id) + ": download finished");
}

void ProgressDisplay::downloadFailed (int id, const juce::String& reason)
{
    // Both a failed list and a failed download say so; the first time counts.
    if (failedDownloads.insert (id).second)
        reportEnd (id, "download failed", reason);
}

void ProgressDisplay::downloadCancelled (int id, const juce::String& reason)
{
    // Shares its set with downloadFailed(), so a product that both fails and is cancelled is
    // reported once, with whichever came first.
    if (failedDownloads.insert (id).second)
        reportEnd (id, "download stopped", reason);
}

void ProgressDisplay::productUninstalled (int id)
{
    print (nameOf (id) + ": uninstalled");
}

void ProgressDisplay::installerStarted (const juce::String& productName)
{
    print ("Installing " + productName);
}

void ProgressDisplay::firstRunStarted()
{
    print ("Checking existing expansions, please wait a moment.");
}

void ProgressDisplay::writeRefused (const juce::String& folder, const juce::String& productName)
{
    errorReported (ProductEvents::writeRefusedText (folder, productName));
}

void ProgressDisplay::reportEnd (int id, const juce::String& what, const juce::String& reason)
{
    // The manager's reason goes with it, as the log has it: never the bare words alone.
    errorReported (nameOf (id) + ": " + what + (reason.isNotEmpty() ? ": " + reason : juce::String()));
}

void ProgressDisplay::errorReported (const juce::String& message)
{
    // Kept and written in every mode, --quiet included. Standard error usually shares the screen
    // with the live lines, hence the clearing and redrawing around it.
    errors.add (message);
    clearLiveLines();
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    std::fflush (stderr);
    drawLiveLines();
}

void ProgressDisplay::spaceRanShort (const juce::String& message)
{
    spaceShort = true;
    errorReported (message);
}

void ProgressDisplay::productStateChanged (int id)
{
    if (!manager.hasProduct (id))
        return;

    const auto& product = manager.getProduct (id);
    if (product.jobState == ProductManager::verifying)
    {
        // A product can change state repeatedly while it is verified; only the first insertion
        // prints. Leaving that state erases the id, so a later verification is announced again.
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
    // One text for all live lines: the speed is the manager's as a whole, not that of a product.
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
        // An idle product that has a place in the queue is still drawn, and liveLineFor() shows it
        // as queued.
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

    // Uninstalling reports its progress in verifyProgress as well. Only a running download goes on
    // to the byte counts below.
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
        // Say 600 of 600 bytes came from an earlier batch and 100 of 400 from this one: the bar
        // shows 700 of 1000, or 70%, while the time left is worked out from 100 of 400.
        if (file.batchMark == manager.getBatchNumber())
        {
            batchDone += file.downloaded;
            batchTotal += file.size;
        }
    }

    const auto fraction = total > 0 ? (double)done / (double)total : 0.0;
    // Looked up with count() first, since a plain [] would insert a start of zero and make the
    // elapsed time far too long. Without a recorded start it is about zero.
    const auto started = downloadStarts.count (product.id) > 0
                             ? downloadStarts[product.id]
                             : juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Each product keeps its own estimator between ticks, created on first use.
    const auto timeLeft = remaining[product.id].update (elapsed, batchTotal, batchDone);

    return name + " " + bar (fraction) + " " + Solvi::TransferTexts::percent (fraction) + "  " +
           Solvi::TransferTexts::bytes (done) + " / " + Solvi::TransferTexts::bytes (total) + "  " +
           speedText + "  " + timeLeft;
}
} // namespace cli
