// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 from outside (the avatar in the sign-in reply): the input read as text must decode
// or be refused without harm, and read as bytes it must survive the trip through a standard
// encoder, whole and wrapped at 76 columns as MIME encoders send it. A trip that comes back
// different aborts, which the fuzzer reports as a crash.
#include "common/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool sameBytes (const std::optional<juce::MemoryBlock>& decoded, const void* data, size_t size)
{
    // Not MemoryBlock::matches(): it hands an empty block's null pointer to memcmp.
    return decoded && decoded->getSize() == size && (size == 0 || std::memcmp (decoded->getData(), data, size) == 0);
}

void expectRoundTrip (const void* data, size_t size)
{
    const auto encoded = juce::Base64::toBase64 (data, size).toStdString();

    if (! sameBytes (Solvi::decodeBase64 (encoded), data, size))
        std::abort();

    std::string wrapped;
    for (size_t i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.substr (i, 76) + "\r\n";

    if (! sameBytes (Solvi::decodeBase64 (wrapped), data, size))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Text that decodes holds bytes that must make the same trip.
    if (const auto decoded = Solvi::decodeBase64 ({ reinterpret_cast<const char*> (data), size }))
        expectRoundTrip (decoded->getData(), decoded->getSize());

    expectRoundTrip (data, size);
    return 0;
}
