// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/CrashReports/CrashReporter.h"

#include "common/ServerJson.h"
#include "diagnostics/CrashHandler.h"
#include "diagnostics/Logging.h"
#include "diagnostics/MinidumpScanner.h"
#include "modules/Network/BodyLimits.h"
#include "modules/Network/ServerAddresses.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
    // Arranges for a crash to leave a minidump and sends earlier dumps to the server. setup()
    // stores the product data and installs the crash handler; it has to come before startUpload(),
    // whose timer starts the thread once. run() picks the dumps that name this version and are
    // newer than the last upload, and upload() zips and posts them one by one. The result goes to
    // the callback on the message thread. `request` is shared with the thread that stops this one,
    // so requestLock guards it.
    constexpr int uploadTimeoutMs = 5000;

    /** prefix + suffix, else prefix + " (2)" + suffix, " (3)", … : the first that is free. */
    juce::File firstFreeFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
    {
        auto file = folder.getChildFile (prefix + suffix);
        for (int number = 2; file.exists(); ++number)
            file = folder.getChildFile (prefix + " (" + juce::String (number) + ")" + suffix);
        return file;
    }

    void addField (juce::MemoryOutputStream& body, const juce::String& boundary, const juce::String& name,
                   const juce::String& value)
    {
        body << "--" << boundary << "\r\n"
             << "Content-Disposition: form-data; name=\"" << name << "\"\r\n\r\n"
             << value << "\r\n";
    }
} // namespace

CrashReporter::CrashReporter()
    : juce::Thread ("CrashReporter")
{
    // Listens to its own thread, so that stopping it calls exitSignalSent() and cancels a running
    // request.
    addListener (this);
}

CrashReporter::~CrashReporter()
{
    // The timer goes first, or it could still start the thread. The listener is removed last,
    // because stopThread() relies on it to end a waiting request.
    stopTimer();
    stopThread (5000);
    removeListener (this);
}

//==============================================================================
void CrashReporter::setup (const juce::String& newProductWord, const juce::String& newAppName,
                           const juce::String& newVersion, const juce::File& dumpFolder, int newUserId,
                           const juce::String& newUploadUrl)
{
    productWord = newProductWord;
    appName = newAppName;
    version = newVersion;
    userId = newUserId;
    uploadUrl = newUploadUrl;
    // Added, not replaced: after several calls findDumps() searches every folder given.
    dumpFolders.add (dumpFolder);

    if (dumpFolder.getFullPathName().isEmpty())
        return;

    dumpFolder.createDirectory();
    const auto dump = dumpFileFor (dumpFolder, appName, version, juce::Time::getCurrentTime());
    if (! CrashHandler::install (dump, version))
        log ("Crash dumps are off: the dump path is too long: " + dump.getFullPathName(), logWarning);
}

void CrashReporter::startUpload (int delayMs, juce::int64 lastUploadTime, Callback newCallback)
{
    lastUpload = lastUploadTime;
    callback = std::move (newCallback);
    // A delay of 0 or less becomes 1 ms, so the upload still starts from the timer and not inside
    // this call.
    startTimer (juce::jmax (1, delayMs));
}

//==============================================================================
juce::File CrashReporter::dumpFileFor (const juce::File& folder, const juce::String& name,
                                       const juce::String& appVersion, juce::Time start)
{
    return firstFreeFile (folder, name + " " + appVersion + " " + start.formatted ("%Y-%m-%d"), ".dmp");
}

juce::Array<juce::File> CrashReporter::findDumps (const juce::Array<juce::File>& folders,
                                                  const juce::String& appVersion)
{
    juce::Array<juce::File> dumps;

    for (const auto& folder : folders)
    {
        if (! folder.isDirectory())
            continue;

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.dmp");
        // Sorted by path, which is not always the order of modification; run() therefore takes the
        // maximum of the times.
        files.sort();

        for (const auto& file : files)
        {
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
                continue;

            const auto modules = readMinidumpModules (static_cast<const uint8_t*> (data.getData()), data.getSize());
            for (const auto& module : modules)
                if (appVersion == juce::String (module.version))
                    dumps.add (file);
        }
    }
    return dumps;
}

//==============================================================================
void CrashReporter::timerCallback()
{
    // JUCE timers repeat until stopped; this makes it fire once.
    stopTimer();
    startThread();
}

void CrashReporter::run()
{
    auto latest = lastUpload;
    bool ok = true;
    juce::Array<juce::File> sent;

    for (const auto& dump : findDumps (dumpFolders, version))
    {
        if (threadShouldExit())
            break;

        // A dump is listed once per module of this version, but reported once.
        const auto modified = dump.getLastModificationTime().toMilliseconds();
        // Compared with the stored time, not with `latest`, so a dump is not passed over because a
        // newer one was sent before it in this run.
        if (modified <= lastUpload || sent.contains (dump))
            continue;

        if (! upload (dump))
        {
            ok = false;
            break;
        }
        sent.add (dump);
        latest = juce::jmax (latest, modified);
    }

    // When stopping, no callback is made at all, not even for dumps already sent.
    if (threadShouldExit())
        return;

    // The object may be gone before the message thread gets to the call; the weak reference then
    // reads as null and nothing is called.
    juce::WeakReference<CrashReporter> self (this);
    juce::MessageManager::callAsync ([self, ok, latest]
    {
        if (self != nullptr && self->callback)
            self->callback (ok, latest);
    });
}

bool CrashReporter::upload (const juce::File& dump)
{
    if (userId == 0)
        return false;

    log ("Uploading crash log: " + dump.getFullPathName(), logInfo);

    // The dump holds stack memory: its archive is made in a new folder of the user's alone,
    // so no name in the shared temporary folder that someone else took first (a file, a
    // link) can stop the report or be written through.
    auto pattern = (Paths::tempFolder().getFullPathName() + "/solvi-crash-XXXXXX").toStdString();
    // mkdtemp() replaces the X's in the string itself, so `pattern` holds the real folder name
    // afterwards.
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        log ("Could not create temp folder in " + Paths::tempFolder().getFullPathName(), logError);
        return false;
    }

    const auto privateFolder = juce::File (juce::String (pattern));
    const auto archive = privateFolder.getChildFile (dump.getFileNameWithoutExtension() + ".zip");
    // O_EXCL refuses an existing name, and 0600 lets only the user read the archive. It is created
    // empty here and opened again by writeArchive().
    const int fd = ::open (archive.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Each step runs only if the one before succeeded, so a half-written archive is not posted.
    const bool sent = fd >= 0 && ::close (fd) == 0 && writeArchive (dump, archive) && postArchive (dump, archive);
    if (fd < 0)
        log ("Could not create temp file: " + archive.getFullPathName(), logError);

    // Runs after success and failure alike, so no copy of the dump stays in the temporary folder.
    privateFolder.deleteRecursively();
    return sent;
}

bool CrashReporter::writeArchive (const juce::File& dump, const juce::File& archive)
{
    juce::FileOutputStream out (archive);
    if (! out.openedOk())
    {
        log ("Could not create temp file: " + archive.getFullPathName(), logError);
        return false;
    }

    juce::ZipFile::Builder builder;
    // Stored under its bare file name, without the folders above it.
    builder.addFile (dump, 9, dump.getFileName());
    const bool written = builder.writeToStream (out, nullptr);
    out.flush();
    // The stream buffers its output, so a full disk may show only after flush(); the status is
    // checked then.
    if (! written || out.getStatus().failed())
    {
        log ("Could not write to temp file: " + archive.getFullPathName(), logError);
        return false;
    }
    return true;
}

bool CrashReporter::postArchive (const juce::File& dump, const juce::File& archive)
{
    juce::MemoryBlock zip;
    if (! archive.loadFileAsData (zip))
        return false;

    const auto boundary = "----SolviCrash" + juce::String::toHexString (juce::Random().nextInt64());
    juce::MemoryOutputStream body;
    addField (body, boundary, "product", productWord);
    addField (body, boundary, "platform", platformWord);
    addField (body, boundary, "version", version);
    addField (body, boundary, "userID", juce::String (userId));
    body << "--" << boundary << "\r\n"
         << "Content-Disposition: form-data; name=\"files\"; filename=\"" << archive.getFileName() << "\"\r\n"
         << "Content-Type: application/zip\r\n\r\n";
    body.write (zip.getData(), zip.getSize());
    // The line break before the boundary belongs to the delimiter, not to the zip data; the two
    // dashes after it end the form.
    body << "\r\n--" << boundary << "--\r\n";

    CurlInputStream stream (juce::URL (uploadUrl).withPOSTData (body.getMemoryBlock()), true);
    stream.addRequestHeaders ("Content-Type: multipart/form-data; boundary=" + boundary);
    stream.setTimeout (uploadTimeoutMs);
    stream.setMaxBodyBytes (BodyLimits::serverReply);
    {
        // Checking for the exit and publishing the stream under one lock leaves no gap: either the
        // stop is seen here, or exitSignalSent() finds the request and cancels it.
        const juce::ScopedLock guard (requestLock);
        if (threadShouldExit())
            return false;
        request = &stream;
    }

    const bool connected = stream.connect (nullptr);
    const auto replyBody = connected ? readBody (stream, BodyLimits::serverReply) : std::nullopt;
    const auto text = replyBody ? replyBody->toString() : juce::String();
    {
        const juce::ScopedLock guard (requestLock);
        // `stream` is a local object, so the pointer must be cleared before it goes out of scope.
        request = nullptr;
    }

    if (! connected)
    {
        log ("Crash upload failed: no reply for " + dump.getFileName(), logWarning);
        return false;
    }

    const auto reply = parseServerJson (text);
    // value() throws on anything but an object, hence the check first. A missing status gives a
    // null value, which does not equal "success".
    return reply.is_object() && reply.value ("status", nlohmann::json()) == "success";
}

void CrashReporter::exitSignalSent()
{
    // Called on the thread that stops us: a request waiting for a slow server ends at
    // once instead of holding up the application's shutdown.
    const juce::ScopedLock guard (requestLock);
    if (request != nullptr)
        request->cancel();
}
} // namespace Solvi
