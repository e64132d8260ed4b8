// SPDX-License-Identifier: GPL-3.0-or-later
//
// CRC-32C with the processor's own CRC instructions (SSE4.2 on x86_64, the ARMv8 CRC
// extension on arm64). One instruction folds 8 bytes but takes three cycles before its
// result can be used again, so a single chain of them runs at a third of the possible
// speed. The buffer is therefore cut into three neighbouring blocks whose CRCs run in
// parallel chains; the three registers are then joined by advancing the earlier ones
// over the length of the later blocks, a fixed linear map done with four table lookups.
#include "common/Crc32c.h"

#include <cstring>

#if defined(__x86_64__)
 #include <nmmintrin.h>
 #define SOLVI_CRC_TARGET __attribute__ ((target ("sse4.2")))
#elif defined(__aarch64__)
 #include <arm_acle.h>
 #include <sys/auxv.h>
 #include <asm/hwcap.h>
 #define SOLVI_CRC_TARGET __attribute__ ((target ("+crc")))
#endif

namespace Solvi
{
namespace crc32c
{
#if defined(__x86_64__) || defined(__aarch64__)
namespace
{
    /** Advances a register over a fixed number of zero bytes. */
    class ZeroShift
    {
    public:
        explicit ZeroShift (std::size_t bytes) noexcept
        {
            std::uint32_t basis[32];
            for (int bit = 0; bit < 32; ++bit)
                basis[bit] = shiftOverZeros (1u << bit, bytes);

            for (int k = 0; k < 4; ++k)
                for (std::uint32_t b = 0; b < 256; ++b)
                {
                    std::uint32_t v = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (b & (1u << bit))
                            v ^= basis[k * 8 + bit];
                    table[k][b] = v;
                }
        }

        std::uint32_t operator() (std::uint32_t reg) const noexcept
        {
            return table[0][reg & 0xffu] ^ table[1][(reg >> 8) & 0xffu]
                 ^ table[2][(reg >> 16) & 0xffu] ^ table[3][reg >> 24];
        }

    private:
        std::uint32_t table[4][256];
    };

    inline std::uint64_t load64 (const std::uint8_t* p) noexcept
    {
        std::uint64_t v;
        std::memcpy (&v, p, 8);
        return v;
    }

   #if defined(__x86_64__)
    SOLVI_CRC_TARGET inline std::uint64_t crcWord (std::uint64_t reg, std::uint64_t v) noexcept { return _mm_crc32_u64 (reg, v); }
    SOLVI_CRC_TARGET inline std::uint32_t crcByte (std::uint32_t reg, std::uint8_t v) noexcept { return _mm_crc32_u8 (reg, v); }
   #else
    SOLVI_CRC_TARGET inline std::uint64_t crcWord (std::uint64_t reg, std::uint64_t v) noexcept { return __crc32cd ((std::uint32_t) reg, v); }
    SOLVI_CRC_TARGET inline std::uint32_t crcByte (std::uint32_t reg, std::uint8_t v) noexcept { return __crc32cb (reg, v); }
   #endif

    // Large blocks keep the join cost negligible; small ones let medium buffers use
    // the parallel chains too.
    constexpr std::size_t longBlock = 8192;
    constexpr std::size_t shortBlock = 256;

    /** Consumes as many rounds of three `block`-sized pieces as fit. */
    SOLVI_CRC_TARGET inline std::uint32_t threeChains (std::uint32_t reg, const std::uint8_t*& p,
                                                       std::size_t& n, std::size_t block,
                                                       const ZeroShift& shift) noexcept
    {
        while (n >= 3 * block)
        {
            std::uint64_t a = reg, b = 0, c = 0;
            const auto* const end = p + block;

            do
            {
                a = crcWord (a, load64 (p));
                b = crcWord (b, load64 (p + block));
                c = crcWord (c, load64 (p + 2 * block));
                p += 8;
            } while (p != end);

            reg = shift (shift ((std::uint32_t) a) ^ (std::uint32_t) b) ^ (std::uint32_t) c;
            p += 2 * block;
            n -= 3 * block;
        }

        return reg;
    }

    SOLVI_CRC_TARGET std::uint32_t updateHardware (std::uint32_t reg, const std::uint8_t* p,
                                                   std::size_t n) noexcept
    {
        static const ZeroShift longShift (longBlock), shortShift (shortBlock);

        while (n > 0 && (reinterpret_cast<std::uintptr_t> (p) & 7u) != 0)
        {
            reg = crcByte (reg, *p++);
            --n;
        }

        reg = threeChains (reg, p, n, longBlock, longShift);
        reg = threeChains (reg, p, n, shortBlock, shortShift);

        std::uint64_t r = reg;
        for (; n >= 8; n -= 8, p += 8)
            r = crcWord (r, load64 (p));
        reg = (std::uint32_t) r;

        while (n-- > 0)
            reg = crcByte (reg, *p++);

        return reg;
    }

    bool processorHasCrcInstructions() noexcept
    {
       #if defined(__x86_64__)
        return __builtin_cpu_supports ("sse4.2");
       #else
        return (getauxval (AT_HWCAP) & HWCAP_CRC32) != 0;
       #endif
    }
} // namespace

UpdateFunction hardwareUpdate() noexcept
{
    return processorHasCrcInstructions() ? updateHardware : nullptr;
}

#else

UpdateFunction hardwareUpdate() noexcept
{
    return nullptr;
}

#endif
} // namespace crc32c
} // namespace Solvi
