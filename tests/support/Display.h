// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

/** Real windows need an X display; `./run test` provides one with Xvfb. */
#define SOLVI_REQUIRE_DISPLAY()                                                                  \
    do                                                                                           \
    {                                                                                            \
        const char* display = std::getenv ("DISPLAY");                                           \
        ASSERT_TRUE (display != nullptr && *display != 0)                                        \
            << "this test opens real windows: run it under Xvfb (xvfb-run -a ctest, or ./run test)"; \
    } while (false)
