// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/StartupLog.h"
#include "modules/Network/CurlVersion.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <regex>

namespace
{
// Checks the lines written to the log at startup, which come in a fixed order: program with curl
// version, date, computer name and uptime.
TEST (StartupLog, FourLinesNameDateComputerUptime)
{
    const auto lines = Solvi::startupLogLines ("Solvi Depot", "3.0.23", Solvi::curlVersionString());
    ASSERT_EQ (lines.size(), 4);

    const auto curl = juce::String (curl_version_info (CURLVERSION_NOW)->version).replace ("-DEV", "");
    EXPECT_EQ (lines[0], "Solvi Depot 3.0.23 (curl " + curl + ")");
    EXPECT_TRUE (std::regex_match (lines[1].toStdString(), std::regex (R"(\d{1,2} [A-Z][a-z]{2} \d{4})"))) << lines[1];
    EXPECT_EQ (lines[2], "Computer Name: " + juce::SystemStats::getComputerName());
    // The label alone is 8 characters long, so a greater length proves that a value follows it.
    EXPECT_TRUE (lines[3].startsWith ("Uptime: ") && lines[3].length() > 8) << lines[3];
}
} // namespace
