// SPDX-License-Identifier: GPL-3.0-or-later
// The files the program keeps between runs, which a user, another version or a broken disk
// may have changed: written to a scratch folder and read back by the program's own readers.
// The first byte picks the file (its value modulo the number of kinds: the seeds use the
// digits "0" to "2"), the rest is the file.
#include "ScratchSession.h"

#include "settings/JsonFile.h"

#include <cstdint>
#include <cstdlib>

namespace
{
enum StoredFile
{
    settingsFile,    // the application's and the families' settings (JsonFile)
    credentialsFile, // credentials_depot.json, the signed-in names
    cookiesFile,     // cookies_depot.json, read only beside a credentials file
    storedFiles
};

/** Every key the program reads, with the type it reads it as; then what it does on a change:
    one value set and the file saved in place. A saved file must read back as the document
    that was saved, or the next start would see other settings than this run left. */
void readSettings (const juce::File& file)
{
    Solvi::JsonFile settings (file);

    for (const auto* key : { "/autoupdate", "/notifications", "/movedUserContent", "/rename/zorvan",
                             "/rename_tg/zorvan", "/deep_verified" })
        settings.get (key, false);

    settings.get ("/eula_version", 0);
    settings.get ("/download_limit", (juce::int64) 0);
    settings.get ("/lastCrashUpload", (juce::int64) 0);

    for (const auto* key : { "/ui/selectedFamily", "/windowPos", "/userpath", "/vst2path", "/library_folder",
                             "/user_folder" })
        settings.get (key, juce::String());

    settings.set ("/ui/selectedFamily", "zorvan");

    if (! settings.save())
        return;

    if (Solvi::JsonFile (file).getDocument() != settings.getDocument())
        std::abort();
}

void readSession (const juce::File& folder, const juce::MemoryBlock& credentials, const juce::MemoryBlock& cookies)
{
    auto& login = ScratchSession::get().login;
    folder.getChildFile ("credentials_depot.json").replaceWithData (credentials.getData(), credentials.getSize());

    if (cookies.getSize() > 0)
        folder.getChildFile ("cookies_depot.json").replaceWithData (cookies.getData(), cookies.getSize());

    login.loadCredentials();
    login.getCookieHeader();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto& folder = ScratchSession::get().folder.emptied();
    const juce::MemoryBlock file (data + 1, size - 1);

    switch (data[0] % storedFiles)
    {
        case settingsFile:
        {
            const auto settings = folder.getChildFile ("settings.json");
            settings.replaceWithData (file.getData(), file.getSize());
            readSettings (settings);
            break;
        }
        case credentialsFile:
            readSession (folder, file, {});
            break;
        case cookiesFile:
        {
            const juce::String signedIn (R"({"username": "demo@solvi.example"})");
            readSession (folder, juce::MemoryBlock (signedIn.toRawUTF8(), signedIn.getNumBytesAsUTF8()), file);
            break;
        }
        default:
            break;
    }

    return 0;
}
