// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FileDamage.h"

namespace Solvi::test
{
bool damageKeepingSizeAndDate (const juce::File& file)
{
    // Read before the write, which would renew it.
    const auto modified = file.getLastModificationTime();
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return false;

    // XOR with a non-zero mask changes the byte whatever it was; five bytes give index 2.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x5a;
    return file.replaceWithData (bytes.getData(), bytes.getSize()) && file.setLastModificationTime (modified);
}
} // namespace Solvi::test
