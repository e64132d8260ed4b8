// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Skips.h"

#include <fnmatch.h>

#include <cstdlib>
#include <sstream>

namespace Solvi::test
{
namespace
{
    // An unset variable reads as an empty string, so callers need no null check; building a
    // std::string from a null pointer would be undefined.
    std::string variable (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? value : "";
    }

    /** Whether `text` is one of the items of `list`, separated by `separator`, each matched
        as a shell pattern. */
    bool listed (const std::string& list, char separator, const std::string& text)
    {
        // Empty items, as in "a::b" or an unset list, are skipped: as a pattern, an empty item
        // would match an empty `text`, which currentTest() gives outside a test.
        std::istringstream items (list);
        for (std::string item; std::getline (items, item, separator);)
            if (! item.empty() && ::fnmatch (item.c_str(), text.c_str(), 0) == 0)
                return true;
        return false;
    }

    std::string currentTest()
    {
        // Null while no test is running, for instance in a global set-up.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info != nullptr ? std::string (info->test_suite_name()) + "." + info->name() : "";
    }
} // namespace

std::string refusedSkip (const std::string& capability)
{
    if (variable ("CI") != "true")
        return {};

    // "root" is decided by the running test's name, so naming it in SOLVI_ALLOWED_SKIPS changes
    // nothing.
    if (capability == "root")
        return listed (variable ("SOLVI_ROOT_TESTS"), ':', currentTest())
                   ? std::string()
                   : "in CI a test that needs root must be in ./run's ROOT_TESTS, which run again as root";

    return listed (variable ("SOLVI_ALLOWED_SKIPS"), ',', capability)
               ? std::string()
               : "in CI nothing may be skipped for want of \"" + capability + "\": ./run's ALLOWED_SKIPS does not name it";
}
} // namespace Solvi::test
