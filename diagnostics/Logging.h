// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Solvi
{
/** Log levels; a line shows the level's tag. */
enum LogLevel
{
    logDebug = 0,
    logPlain = 1,
    logInfo = 2,
    logWarning = 3,
    logError = 4
};

/** Writes one line to the process-wide log. Any thread may call it. */
void log (const juce::String& text, int level = logInfo);

//==============================================================================
/** The process-wide log: every line of the run in memory, one file per run in the
    log folder (the three previous runs' files are kept), a copy on standard error, and
    a view (the log window) refreshed on the message thread.

    The log knows its window only as a View, so it runs without a display.
*/
class Logging final : private juce::AsyncUpdater,
                      public juce::DeletedAtShutdown,
                      public juce::Logger
{
public:
    struct Entry
    {
        juce::int64 time = 0; // whole seconds since 1970-01-01 UTC
        juce::String text;
        int level = logInfo;
    };

    /** Something that shows the entries, refreshed after new lines arrive. */
    class View
    {
    public:
        virtual ~View() = default;
        virtual void refresh() = 0;
    };

    /** How many earlier runs' files setLogFolder() keeps. */
    static constexpr int previousFilesKept = 3;

    Logging();
    ~Logging() override;

    JUCE_DECLARE_SINGLETON (Logging, false)

    //==============================================================================
    /** The tag a line shows for `level`: "DLOG", "LOG ", "INFO", "WARN", "ERR " or
        three blanks. */
    static juce::String tagFor (int level);

    /** "%T: TAG - text" in local time. */
    static juce::String formatLine (const Entry& entry);

    //==============================================================================
    void write (const juce::String& text, int level);

    /** Opens this run's log file in `folder`, deleting the oldest files so that three
        earlier ones remain. An empty folder closes the file. */
    void setLogFolder (const juce::File& folder);

    juce::File getLogFolder() const;
    juce::File getLogFile() const;

    /** Whether every line is copied to standard error (on by default). A command-line
        program turns it off: its standard error is for its own messages. */
    void setEchoToStandardError (bool shouldEcho) noexcept { echoToStandardError = shouldEcho; }

    void setCreator (const juce::String& text);
    juce::String getCreator() const;

    /** The window's level filter. */
    void setMinLevel (int level);
    int getMinLevel() const;

    /** A copy of every entry so far. */
    std::vector<Entry> getEntries() const;

    /** The system-information header, the earlier runs' log files (when a file is open)
        and every line of this run: the text a user sends to support. */
    juce::String getSupportInfo() const;

    /** Writes getSupportInfo() to the desktop as "<windowName with 'logging window'
        replaced by 'Support Info'>.txt", replacing any earlier file. */
    juce::File saveSupportFile (const juce::String& windowName, bool crlfLineBreaks) const;

    /** Lines describing the displays, supplied by the user interface (none headless). */
    void setDisplayDescriber (std::function<juce::StringArray()> describer);

    //==============================================================================
    /** Takes ownership of the view (the log window). */
    void setView (std::unique_ptr<View> newView);
    View* getView() const noexcept { return view.get(); }

    /** The lock every line is written under; a view copies the entries under it. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    void logMessage (const juce::String& message) override;
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    std::atomic<bool> echoToStandardError { true };
    juce::String creator;
    std::vector<Entry> entries;
    int minLevel = 0;
    juce::File logFolder, logFileName;
    std::unique_ptr<juce::FileOutputStream> logFile;
    std::function<juce::StringArray()> describeDisplays;
    std::unique_ptr<View> view;

    JUCE_DECLARE_NON_COPYABLE (Logging)
};
} // namespace Solvi
