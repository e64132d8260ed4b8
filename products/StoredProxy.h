// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/ProxyChoice.h"

namespace Solvi
{
class JsonFile;
}

/** The proxy choice of Advanced settings, shared by the application and `depot`: its mode,
    address and user under "/proxy/mode", "/proxy/address" and "/proxy/user" of the
    settings, and its password alone in "proxy_password" of the app-data folder, readable
    by its owner only, since settings.json is not. */
namespace StoredProxy
{
juce::File passwordFile();

Solvi::ProxyChoice load (const Solvi::JsonFile& settings);

/** Stores the choice and saves the settings; false when the password could not be
    written owner-only (nothing is kept then). */
bool store (Solvi::JsonFile& settings, const Solvi::ProxyChoice& choice);

/** Makes the stored choice, or a manual `address` given for this run only when it is not
    empty, the one of every transfer, and logs which proxy that is. */
void apply (const Solvi::JsonFile& settings, const juce::String& address = {});
} // namespace StoredProxy
