// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/CurlInputStream.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Solvi
{
/** Writes a minidump when the process crashes, and on a later start uploads the dumps of
    this version that are newer than the last successful upload.

    The upload pass runs on the reporter's own thread, a while after startUpload(); its
    result (ok, and the newest modification time sent) comes back on the message thread.
*/
class CrashReporter final : private juce::Thread,
                            private juce::Thread::Listener,
                            private juce::Timer
{
public:
    /** ok, and the modification time (ms since 1970) of the newest dump sent. */
    using Callback = std::function<void (bool ok, juce::int64 newest)>;

    CrashReporter();

    /** Stops the timer and waits up to 5 s for the upload pass to end. */
    ~CrashReporter() override;

    //==============================================================================
    /** Stores the upload fields and adds dumpFolder to the folders searched. With a
        dumpFolder, creates it and arms the crash handler to write this run's dump there. */
    void setup (const juce::String& productWord, const juce::String& appName, const juce::String& version,
                const juce::File& dumpFolder, int userId, const juce::String& uploadUrl);

    /** Starts the upload pass after delayMs; dumps modified at or before lastUploadTime
        (ms since 1970) are not sent. */
    void startUpload (int delayMs, juce::int64 lastUploadTime, Callback callback);

    /** Whether a pass runs now; its result is posted to the message thread as it ends. */
    bool isUploading() const { return isThreadRunning(); }

    //==============================================================================
    /** appName + " " + version + " " + the date + ".dmp" in `folder`, with " (2)", " (3)", …
        before ".dmp" when that file exists. */
    static juce::File dumpFileFor (const juce::File& folder, const juce::String& appName,
                                   const juce::String& version, juce::Time start);

    /** The dumps directly in the folders that hold a module of `version`, listed once per
        such module. Files that are not readable minidumps are left out. */
    static juce::Array<juce::File> findDumps (const juce::Array<juce::File>& folders, const juce::String& version);

private:
    void timerCallback() override;
    void run() override;
    void exitSignalSent() override;

    bool upload (const juce::File& dump);
    bool writeArchive (const juce::File& dump, const juce::File& archive);
    bool postArchive (const juce::File& dump, const juce::File& archive);

    Callback callback;
    juce::int64 lastUpload = 0;
    juce::String productWord, appName, version, uploadUrl;
    int userId = 0;
    juce::Array<juce::File> dumpFolders;

    // The request in flight, cancelled when the thread is asked to stop.
    juce::CriticalSection requestLock;
    CurlInputStream* request = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CrashReporter)
    JUCE_DECLARE_NON_COPYABLE (CrashReporter)
};
} // namespace Solvi
