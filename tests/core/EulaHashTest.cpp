// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/EulaHash.h"

#include <gtest/gtest.h>

namespace
{
TEST (EulaHash, WrapsAsSigned32BitOverCodePoints)
{
    EXPECT_EQ (Solvi::eulaHash (""), 0);
    EXPECT_EQ (Solvi::eulaHash ("hello"), 99162322);
    EXPECT_EQ (Solvi::eulaHash ("The quick brown fox jumps over the lazy dog"), -609428141);

    // A character outside the basic plane counts once, as its code point.
    EXPECT_EQ (Solvi::eulaHash (juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xb9")), 135152);
}
} // namespace
