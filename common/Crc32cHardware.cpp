// SPDX-License-Identifier: GPL-3.0-or-later
//
// CRC-32C with the processor's own CRC instructions (SSE4.2 on x86_64, the ARMv8 CRC
// extension on arm64). One instruction folds 8 bytes but takes three cycles before its
// result can be used again, so a single chain of them runs at a third of the possible
// speed. The buffer is therefore cut into three neighbouring blocks whose CRCs run in
// parallel chains; the three registers are then joined by advancing the earlier ones
// over the length of the later blocks, a fixed linear map done with four table lookups.
//
// Where the processor multiplies polynomials 512 bits at a time (AVX-512 with
// VPCLMULQDQ), long buffers go faster still by folding: a 128-bit piece of the message
// followed by D more bits is congruent, modulo the CRC polynomial, to the piece
// multiplied by x^D mod P. Four such products are made per instruction pair and added
// (XOR) into the data D bits further on, until one 128-bit remainder is left, whose CRC
// the CRC instruction then gives directly.
#include "common/Crc32c.h"

#include <cstring>

#if defined(__x86_64__)
 // GCC 12 reports its own AVX-512 intrinsics' "undefined" operands as uninitialised.
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #include <immintrin.h>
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

   #if defined(__x86_64__)
    //==============================================================================
    #define SOLVI_FOLD_TARGET __attribute__ ((target ("sse4.2,pclmul,avx512f,vpclmulqdq")))

    /** x^n mod P in the reflected bit order of the CRC register: bit 31 is x^0. */
    constexpr std::uint32_t xPowerModP (unsigned n) noexcept
    {
        std::uint32_t reg = 0x80000000u;
        for (unsigned i = 0; i < n; ++i)
            reg = (reg >> 1) ^ (0x82f63b78u & (0u - (reg & 1u)));
        return reg;
    }

    /** The multipliers that move a 128-bit piece D bits forward. A piece's low 64 bits
        hold its higher-degree half. The carry-less product of reflected operands comes
        out multiplied by x once more, hence D + 63 and D - 1. */
    struct FoldConstants
    {
        std::uint64_t low, high;
    };

    constexpr FoldConstants foldBy (unsigned bits) noexcept
    {
        return { (std::uint64_t) xPowerModP (bits + 63) << 32, (std::uint64_t) xPowerModP (bits - 1) << 32 };
    }

    SOLVI_FOLD_TARGET inline __m128i fold128 (__m128i piece, FoldConstants k) noexcept
    {
        const auto multipliers = _mm_set_epi64x ((long long) k.high, (long long) k.low);
        return _mm_xor_si128 (_mm_clmulepi64_si128 (piece, multipliers, 0x00),
                              _mm_clmulepi64_si128 (piece, multipliers, 0x11));
    }

    /** Folds four 128-bit pieces at once and adds `data`. */
    SOLVI_FOLD_TARGET inline __m512i fold512 (__m512i pieces, __m512i multipliers, __m512i data) noexcept
    {
        return _mm512_ternarylogic_epi64 (_mm512_clmulepi64_epi128 (pieces, multipliers, 0x00),
                                          _mm512_clmulepi64_epi128 (pieces, multipliers, 0x11),
                                          data, 0x96);
    }

    SOLVI_FOLD_TARGET inline __m512i broadcast (FoldConstants k) noexcept
    {
        return _mm512_broadcast_i32x4 (_mm_set_epi64x ((long long) k.high, (long long) k.low));
    }

    constexpr std::size_t foldBlock = 256; // four 512-bit accumulators

    SOLVI_FOLD_TARGET inline void foldBlockInto (__m512i& a0, __m512i& a1, __m512i& a2, __m512i& a3, __m512i multipliers,
                                                 const std::uint8_t* p) noexcept
    {
        a0 = fold512 (a0, multipliers, _mm512_loadu_si512 (p));
        a1 = fold512 (a1, multipliers, _mm512_loadu_si512 (p + 64));
        a2 = fold512 (a2, multipliers, _mm512_loadu_si512 (p + 128));
        a3 = fold512 (a3, multipliers, _mm512_loadu_si512 (p + 192));
    }

    /** The four accumulators of one run of folding, over a stretch whose length is a
        multiple of foldBlock after its start. */
    struct FoldRun
    {
        __m512i a0, a1, a2, a3;

        /** Takes the first block; the register's state enters as an XOR over its first four bytes. */
        SOLVI_FOLD_TARGET FoldRun (std::uint32_t reg, const std::uint8_t* p) noexcept
            : a0 (_mm512_xor_si512 (_mm512_loadu_si512 (p), _mm512_zextsi128_si512 (_mm_cvtsi32_si128 ((int) reg)))),
              a1 (_mm512_loadu_si512 (p + 64)),
              a2 (_mm512_loadu_si512 (p + 128)),
              a3 (_mm512_loadu_si512 (p + 192))
        {
        }

        SOLVI_FOLD_TARGET void add (__m512i multipliers, const std::uint8_t* p) noexcept
        {
            foldBlockInto (a0, a1, a2, a3, multipliers, p);
        }

        /** Folds what is left after the blocks into the register state, which it returns. */
        SOLVI_FOLD_TARGET std::uint32_t finish (const std::uint8_t* p, std::size_t n) const noexcept
        {
            static constexpr FoldConstants by128 = foldBy (128), by256 = foldBy (256), by384 = foldBy (384),
                                           by512 = foldBy (512), by1024 = foldBy (1024), by1536 = foldBy (1536);

            // Four accumulators into one, then 64-byte steps for what is left.
            auto a = fold512 (a0, broadcast (by1536), a3);
            a = fold512 (a1, broadcast (by1024), a);
            a = fold512 (a2, broadcast (by512), a);

            for (const auto k512 = broadcast (by512); n >= 64; p += 64, n -= 64)
                a = fold512 (a, k512, _mm512_loadu_si512 (p));

            // Four 128-bit lanes into one, then 16-byte steps.
            auto x = _mm_xor_si128 (fold128 (_mm512_extracti32x4_epi32 (a, 0), by384), _mm512_extracti32x4_epi32 (a, 3));
            x = _mm_xor_si128 (x, fold128 (_mm512_extracti32x4_epi32 (a, 1), by256));
            x = _mm_xor_si128 (x, fold128 (_mm512_extracti32x4_epi32 (a, 2), by128));

            for (; n >= 16; p += 16, n -= 16)
                x = _mm_xor_si128 (fold128 (x, by128), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)));

            // The remainder is congruent to the whole stretch: its CRC is the state.
            std::uint64_t r = _mm_crc32_u64 (0, (std::uint64_t) _mm_cvtsi128_si64 (x));
            r = _mm_crc32_u64 (r, (std::uint64_t) _mm_extract_epi64 (x, 1));

            return updateHardware ((std::uint32_t) r, p, n);
        }
    };

    // One stream of folds waits on memory: the lines arrive one after another however far
    // ahead they are asked for. Two stretches a fixed distance apart, folded side by side,
    // keep two streams of lines on their way, and the second stretch's CRC joins the first's
    // by the fixed shift over its length.
    constexpr std::size_t streamStretch = 1024 * 1024; // nearer ones gain less

    SOLVI_FOLD_TARGET std::uint32_t twoStreams (std::uint32_t reg, const std::uint8_t*& p, std::size_t& n,
                                                __m512i multipliers) noexcept
    {
        static const ZeroShift stretchShift (streamStretch);

        for (; n >= 2 * streamStretch; p += 2 * streamStretch, n -= 2 * streamStretch)
        {
            FoldRun first (reg, p), second (0, p + streamStretch);
            for (std::size_t at = foldBlock; at < streamStretch; at += foldBlock)
            {
                first.add (multipliers, p + at);
                second.add (multipliers, p + streamStretch + at);
            }
            reg = stretchShift (first.finish (p + streamStretch, 0)) ^ second.finish (p + 2 * streamStretch, 0);
        }
        return reg;
    }

    SOLVI_FOLD_TARGET std::uint32_t updateFolding (std::uint32_t reg, const std::uint8_t* p, std::size_t n) noexcept
    {
        static constexpr FoldConstants by2048 = foldBy (2048);
        const auto k2048 = broadcast (by2048);

        reg = twoStreams (reg, p, n, k2048);

        if (n < 2 * foldBlock)
            return updateHardware (reg, p, n);

        FoldRun run (reg, p);
        p += foldBlock;
        n -= foldBlock;

        // At memory speed the folds would wait for lines the processor's own prefetcher
        // asks for too late: each line is asked for well ahead, into the nearest cache
        // only, so that what is checksummed once does not push other data out of the
        // outer ones. Never past the buffer's end, where the lines are not ours to fetch.
        constexpr std::size_t prefetchDistance = 8192;
        while (n >= foldBlock + prefetchDistance)
        {
            for (std::size_t line = 0; line < foldBlock; line += 64)
                _mm_prefetch (reinterpret_cast<const char*> (p + prefetchDistance + line), _MM_HINT_NTA);
            run.add (k2048, p);
            p += foldBlock;
            n -= foldBlock;
        }
        for (; n >= foldBlock; p += foldBlock, n -= foldBlock)
            run.add (k2048, p);

        return run.finish (p, n);
    }

    bool processorFoldsWide() noexcept
    {
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("vpclmulqdq")
            && __builtin_cpu_supports ("pclmul") && __builtin_cpu_supports ("sse4.2");
    }
   #endif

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

UpdateFunction foldingUpdate() noexcept
{
   #if defined(__x86_64__)
    return processorFoldsWide() ? updateFolding : nullptr;
   #else
    return nullptr;
   #endif
}

#else

UpdateFunction foldingUpdate() noexcept
{
    return nullptr;
}


UpdateFunction hardwareUpdate() noexcept
{
    return nullptr;
}

#endif
} // namespace crc32c
} // namespace Solvi
