// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Solvi::test
{
/** Why a skip for want of `capability` may not pass here, or nothing when it may. Outside
    CI (the variable CI is not "true") every skip may pass. In CI a skip passes only when
    ./run names its capability among the skips CI allows (SOLVI_ALLOWED_SKIPS), or when the
    capability is "root" and the test is one of those ./run runs again as root
    (SOLVI_ROOT_TESTS, patterns as --gtest_filter takes them). */
std::string refusedSkip (const std::string& capability);
} // namespace Solvi::test

/** Skips the test for want of `capability` ("root", "user namespaces", …), which also heads
    the message; in CI that is a failure unless ./run allows it (see refusedSkip). */
#define SOLVI_SKIP_WITHOUT(capability, reason)                                                   \
    do                                                                                           \
    {                                                                                            \
        if (const auto refusal = ::Solvi::test::refusedSkip (capability); ! refusal.empty())     \
            FAIL() << refusal << ": " << reason;                                                 \
        GTEST_SKIP() << "[without " << (capability) << "] " << reason;                           \
    } while (false)
