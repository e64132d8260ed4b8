// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/StoredProxy.h"

#include "common/OwnerOnlyFile.h"
#include "diagnostics/Logging.h"
#include "platform/Paths.h"
#include "settings/JsonFile.h"

namespace StoredProxy
{
// Splits the proxy choice between the settings and a password file of its own, and joins the two
// again for the transfers. store writes both parts, load reads them back, and apply hands the
// loaded choice, or an address given for the run, to the network code.
juce::File passwordFile()
{
    return Solvi::Paths::appDataFolder().getChildFile ("proxy_password");
}

Solvi::ProxyChoice load (const Solvi::JsonFile& settings)
{
    Solvi::ProxyChoice choice;
    choice.mode = Solvi::ProxyChoice::modeFor (settings.get ("/proxy/mode", "system"));
    choice.address = settings.get ("/proxy/address", juce::String()).trim();
    choice.user = settings.get ("/proxy/user", juce::String()).trim();
    if (choice.user.isNotEmpty())
        choice.password = passwordFile().loadFileAsString();

    // A manual choice without an address would send every transfer nowhere.
    if (choice.mode == Solvi::ProxyChoice::Mode::manual && ! Solvi::ProxyChoice::isUsableAddress (choice.address))
        choice.mode = Solvi::ProxyChoice::Mode::system;
    return choice;
}

bool store (Solvi::JsonFile& settings, const Solvi::ProxyChoice& choice)
{
    const auto file = passwordFile();
    if (choice.user.isNotEmpty() && choice.password.isNotEmpty())
    {
        // The password goes first: if it can't be written, the settings still hold the earlier
        // choice unchanged.
        if (! Solvi::writeOwnerOnlyFile (file, choice.password))
        {
            Solvi::log ("Write failed: " + file.getFullPathName(), Solvi::logError);
            return false;
        }
    }
    else
    {
        // Without a user or a password there is nothing to keep, and an old password must not be
        // joined to a user entered later.
        file.deleteFile();
    }

    settings.set ("/proxy/mode", Solvi::ProxyChoice::wordFor (choice.mode));
    settings.set ("/proxy/address", choice.address);
    settings.set ("/proxy/user", choice.user);
    settings.save();
    return true;
}

void apply (const Solvi::JsonFile& settings, const juce::String& address)
{
    auto choice = load (settings);
    // Replaces the whole choice, so the stored user and password are not sent to the given
    // address.
    if (address.isNotEmpty())
        choice = { Solvi::ProxyChoice::Mode::manual, address, {}, {} };

    Solvi::setProxyChoice (choice);
    Solvi::log (Solvi::describeProxy(), Solvi::logInfo);
}
} // namespace StoredProxy
