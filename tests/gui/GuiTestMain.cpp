// SPDX-License-Identifier: GPL-3.0-or-later
// The framework is initialised once for the whole run, as in the application.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Behave as the application does: the framework then sets up the display connection
    // for threads and installs its X error handlers. Without a window manager some of
    // the window hints it sets name atoms nobody created, which the default handler
    // would turn into an exit.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
