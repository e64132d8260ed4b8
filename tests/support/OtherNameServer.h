// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Solvi::test
{
/** A TLS server on 127.0.0.1 that shows a certificate from the test CA (`ca`, with its key
    "ca.key" beside it), issued for another name ("other.example"): trusted, but not for the
    address asked. Its files go into `folder`. */
class OtherNameServer
{
public:
    OtherNameServer (const juce::File& folder, const juce::File& ca);

    bool ready = false;
    int port = 0;

private:
    static void run (const std::vector<std::string>& arguments, const juce::File& folder);

    std::unique_ptr<ChildProcess> process;
};
} // namespace Solvi::test
