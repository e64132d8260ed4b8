// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diagnostics/Logging.h"

/** The program's log for the length of one input. Nothing is echoed to standard error, where
    millions of lines would bury the fuzzer's own reports, and nothing is kept afterwards:
    the log holds every line of a run in memory, which over a fuzzing run would grow until
    it looked like a leak or ran into the memory limit. */
class QuietLogging
{
public:
    QuietLogging()  { Solvi::Logging::getInstance()->setEchoToStandardError (false); }
    ~QuietLogging() { Solvi::Logging::deleteInstance(); }

    JUCE_DECLARE_NON_COPYABLE (QuietLogging)
};
