// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** An address as the log shows it: without its query and fragment, whose parameters may
    sign it or carry a token, and without a user name and password before its host. */
juce::String addressForLog (const juce::String& address);

/** Text on its way to the log, and so to the log file, the log window and the support file
    that users post publicly, with every secret it may hold taken out: each address in it as
    addressForLog() gives it, the values of Cookie, Set-Cookie and Authorization headers, and
    those of "name=value" fields whose name speaks of a password, token, session, signature
    or secret. What is taken out reads "(hidden)". */
juce::String withoutSecrets (const juce::String& text);
} // namespace Solvi
