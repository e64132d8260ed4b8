// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PlainName.h"

namespace Solvi
{
// Only a leading "~" refuses a name: "~a" fails, "a~b" passes.
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.startsWithChar ('~')
        && ! name.containsAnyOf ("/\\");
}
} // namespace Solvi
