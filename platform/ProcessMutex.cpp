// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessMutex.h"

#include "platform/Paths.h"
#include "platform/SingleInstanceLock.h"

namespace Solvi
{
juce::File ProcessMutex::fileFor (const juce::String& name)
{
    return Paths::runtimeFolder().getChildFile (name);
}

bool ProcessMutex::holdForProcessLife (const juce::String& name)
{
    auto lock = std::make_unique<SingleInstanceLock> (fileFor (name));

    if (! lock->tryEnter())
        return false;

    // Left open on purpose: the name lasts exactly as long as the process.
    lock.release();
    return true;
}

bool ProcessMutex::isHeld (const juce::String& name)
{
    const auto file = fileFor (name);

    if (! file.existsAsFile())
        return false;

    SingleInstanceLock probe (file);
    return ! probe.tryEnter();
}
} // namespace Solvi
