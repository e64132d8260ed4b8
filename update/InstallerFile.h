// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
class CurlInputStream;
}

/** Fetching and starting the application's own installer.

    The installer is code we are about to run, so it is only accepted over verified TLS,
    only from a complete 200 reply no longer than BodyLimits::installer, and only ever
    written into a fresh private folder of the cache folder, where no other user can have
    placed or changed a file (and which, unlike the temporary folder, is seldom mounted
    noexec).
*/
namespace InstallerFile
{
/** The installer's file name inside its private folder. */
inline constexpr const char* fileName = "Solvi Depot Setup.run";

/** The one argument the installer is started with. */
inline constexpr const char* silentArgument = "/VERYSILENT";

/** False (logged at ERR) for every address that is not https. */
bool isAcceptableAddress (const juce::URL& url);

/** Reads the whole reply of `stream` (not yet connected) into "Solvi Depot Setup.run",
    mode 0700, inside a new private folder of the cache folder. Returns the file, or
    File() when the reply was not a complete 200, was too long or could not be written;
    nothing is left behind then. */
juce::File save (Solvi::CurlInputStream& stream);

/** Starts the saved installer with its silent argument, without a shell, and does not
    wait; then removes its private folder, since the running installer keeps the file
    open. False, and the folder removed, when it could not be started (for example from
    a folder mounted noexec). */
bool start (const juce::File& installer);
} // namespace InstallerFile
