// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/Logging.h"

#include "common/LogRedaction.h"
#include "common/OwnerOnlyFile.h"
#include "diagnostics/LogFileRotation.h"
#include "diagnostics/SupportInfo.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace Solvi
{
// Keeps the run's log in memory and copies each line to a file and standard error as it arrives.
// Lines from this function and from JUCE's own logger both end in Logging::write, which works
// under one lock and then leaves the view's refresh to the message thread. The support text is put
// together from the same entries plus the earlier files in the log folder. The lock guards the
// entries, file and settings, but not the view.
void log (const juce::String& text, int level)
{
    Logging::getInstance()->write (text, level);
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (Logging)

Logging::Logging()
{
    // From here on juce::Logger::writeToLog reaches logMessage. JUCE does not own the logger, so
    // the destructor has to unregister it.
    juce::Logger::setCurrentLogger (this);
}

Logging::~Logging()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);

    // A refresh still queued must not arrive once the view is being destroyed.
    cancelPendingUpdate();

    // The window saves its state while the log is still whole.
    view.reset();

    {
        // Taken so that the file cannot vanish between a writer's null check and its write.
        const juce::ScopedLock sl (lock);
        logFile.reset();
    }

    clearSingletonInstance();
}

//==============================================================================
juce::String Logging::tagFor (int level)
{
    switch (level)
    {
        case logDebug:   return "DLOG";
        case logPlain:   return "LOG ";
        case logInfo:    return "INFO";
        case logWarning: return "WARN";
        case logError:   return "ERR ";
        default:         return "   ";
    }
}

juce::String Logging::formatLine (const Entry& entry)
{
    // Entries hold whole seconds while juce::Time counts milliseconds.
    return juce::Time (entry.time * 1000).formatted ("%H:%M:%S") + ": " + tagFor (entry.level)
         + " - " + entry.text;
}

//==============================================================================
void Logging::write (const juce::String& text, int level)
{
    const juce::ScopedLock sl (lock);

    // Taken out here, where every line passes on its way to the file, the window and the
    // support file, so that no caller can forget it.
    entries.push_back ({ juce::Time::currentTimeMillis() / 1000, withoutSecrets (text), level });
    triggerAsyncUpdate();

    const auto line = formatLine (entries.back());

    if (logFile != nullptr)
    {
        logFile->writeText (line + "\r\n", false, false, nullptr);
        logFile->flush();
    }

    // Standard error is this platform's debugger output.
    if (echoToStandardError)
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
}

void Logging::logMessage (const juce::String& message)
{
    write (message, logInfo);
}

void Logging::setLogFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);

    if (folder == juce::File())
    {
        logFile.reset();
        logFolder = logFileName = juce::File();
        return;
    }

    // The log names the account, its products and folders: the user's alone, like its folder.
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    // Runs before the new file exists, so the folder ends up with three earlier files and this
    // one. It counts files of every name, sub-folders included, so the folder must be for logs
    // alone.
    deleteOldestFiles (folder, previousFilesKept);

    logFileName = folder.getChildFile (logFileNameFor (juce::Time::getCurrentTime()));
    // The file is created here because FileOutputStream would create it with wider permissions; it
    // opens an existing file and appends. The fchmod covers a file that was already there with
    // another mode.
    if (const auto fd = ::open (logFileName.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
    {
        ::fchmod (fd, 0600);
        ::close (fd);
    }
    logFile = std::make_unique<juce::FileOutputStream> (logFileName, 16384);
    logFolder = folder;
}

juce::File Logging::getLogFolder() const
{
    const juce::ScopedLock sl (lock);
    return logFolder;
}

juce::File Logging::getLogFile() const
{
    const juce::ScopedLock sl (lock);
    return logFile != nullptr ? logFileName : juce::File();
}

void Logging::setCreator (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    creator = text;
}

juce::String Logging::getCreator() const
{
    const juce::ScopedLock sl (lock);
    return creator;
}

void Logging::setMinLevel (int level)
{
    const juce::ScopedLock sl (lock);
    minLevel = level;
}

int Logging::getMinLevel() const
{
    const juce::ScopedLock sl (lock);
    return minLevel;
}

std::vector<Logging::Entry> Logging::getEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries;
}

void Logging::setDisplayDescriber (std::function<juce::StringArray()> describer)
{
    const juce::ScopedLock sl (lock);
    describeDisplays = std::move (describer);
}

//==============================================================================
juce::String Logging::getSupportInfo() const
{
    std::function<juce::StringArray()> describer;
    {
        const juce::ScopedLock sl (lock);
        describer = describeDisplays;
    }

    // Display lines come from the user interface, asked outside the log's lock.
    const auto displays = describer ? describer() : juce::StringArray();

    const juce::ScopedLock sl (lock);
    auto text = supportInfoHeader (creator, displays);

    if (logFile != nullptr)
    {
        auto earlierFiles = filesByCreationTime (logFolder, false);
        earlierFiles.removeLast(); // the newest is this run's; its lines come from memory

        for (const auto& file : earlierFiles)
            // Perhaps written by a version that let secrets through.
            text << withoutSecrets (file.loadFileAsString()) << supportInfoSeparator;
    }

    for (const auto& entry : entries)
        text << formatLine (entry) << "\r\n";

    return text;
}

juce::File Logging::saveSupportFile (const juce::String& windowName, bool crlfLineBreaks) const
{
    auto text = getSupportInfo();

    // Going through "\n" first keeps an existing "\r\n" from becoming "\r\r\n", and lone "\n" from
    // any source is converted too.
    if (crlfLineBreaks)
        text = text.replace ("\r\n", "\n").replace ("\n", "\r\n");

    // It holds the log: readable by the user alone, wherever the desktop folder lies.
    const auto file = Paths::desktop().getChildFile (windowName.replace ("logging window", "Support Info") + ".txt");
    file.getParentDirectory().createDirectory();
    writeOwnerOnlyFile (file, text);
    return file;
}

//==============================================================================
void Logging::setView (std::unique_ptr<View> newView)
{
    // Destroys any previous view; null leaves the log without one.
    view = std::move (newView);
}

void Logging::handleAsyncUpdate()
{
    if (view != nullptr)
        view->refresh();
}
} // namespace Solvi
