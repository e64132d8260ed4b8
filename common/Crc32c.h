// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Solvi
{
/** CRC-32C, the Castagnoli CRC of every catalog file: reflected polynomial 0x82F63B78,
    initial value 0xFFFFFFFF, final inversion.

    Feed the content in pieces of any size with update(); value() gives the checksum of
    everything fed so far and can be read at any time. The fastest implementation the
    processor supports is chosen once, at first use.
*/
class Crc32c
{
public:
    /** Checksum of one buffer. */
    static std::uint32_t of (const void* data, std::size_t size) noexcept;

    /** Adds the next piece of the content. */
    void update (const void* data, std::size_t size) noexcept;

    /** The checksum of everything fed since construction or the last reset(). */
    std::uint32_t value() const noexcept { return ~state; }

    /** Starts over with empty content. */
    void reset() noexcept { state = 0xffffffffu; }

    /** Adds up to `limit` bytes of an open file from its start (all of it when `limit` is
        negative); the bytes read, fewer when the file ends (a read gives less than asked) or a
        read fails first. What of a
        large file is in the page cache is summed there, mapped; the rest is read in blocks
        of `blockSize`. A file truncated meanwhile ends the count where its pages ran out. */
    std::int64_t updateFromFile (int descriptor, std::int64_t limit, std::size_t blockSize);

private:
    std::uint32_t state = 0xffffffffu;
};

namespace crc32c
{
    /** Advances a CRC register (not inverted) over `size` bytes. */
    using UpdateFunction = std::uint32_t (*) (std::uint32_t reg, const std::uint8_t* data,
                                              std::size_t size);

    struct Implementation
    {
        const char* name;
        UpdateFunction update;
    };

    /** The portable table-driven implementation, available everywhere. */
    std::uint32_t updateSoftware (std::uint32_t reg, const std::uint8_t* data, std::size_t size) noexcept;

    /** Every implementation this processor can run, the portable one first. */
    std::vector<Implementation> availableImplementations();

    /** The implementation update() uses: the last of availableImplementations(). */
    const Implementation& activeImplementation();

    /** The register after `reg` has been advanced over `zeroBytes` zero bytes, the step
        that joins checksums of neighbouring pieces computed apart. */
    std::uint32_t shiftOverZeros (std::uint32_t reg, std::size_t zeroBytes) noexcept;

    /** Advances a register over mapped memory that may lose its pages meanwhile (a file
        truncated under its mapping): nothing then, instead of the SIGBUS that would end
        the process. */
    std::optional<std::uint32_t> updateFromMapping (std::uint32_t reg, const std::uint8_t* data, std::size_t size) noexcept;

    /** The CRC-instruction implementation, or null when the processor has none. */
    UpdateFunction hardwareUpdate() noexcept;

    /** The wide carry-less-multiply implementation (AVX-512 VPCLMULQDQ), or null. */
    UpdateFunction foldingUpdate() noexcept;
} // namespace crc32c
} // namespace Solvi
