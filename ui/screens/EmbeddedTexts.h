// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The Markdown texts built into the application, the .md files in resources/. They
    are read from the user interface's embedded resources, which the headless core does
    not link: the fonts and icons there are of no use without a display.
*/
namespace Solvi::EmbeddedTexts
{
/** The end-user licence agreement. Its eulaHash() (settings/EulaHash.h) is what an
    accepted agreement is remembered by, so any change to resources/eula.md asks every
    user to accept it again. */
juce::String eula();

/** The licence notices of the program and of the components it is built on. */
juce::String licensingInformation();
} // namespace Solvi::EmbeddedTexts
