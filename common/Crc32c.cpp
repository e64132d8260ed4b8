// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"

#include <array>
#include <cstring>

namespace Solvi
{
namespace crc32c
{
namespace
{
    // Computes CRC-32C with the preferred routine among those available, chosen once and then used
    // for every update. The routines take and return the raw register, so data can be fed in
    // pieces, in order, with the state carried from call to call. A separate function advances a
    // register over zero bytes without reading data. The polynomial is in bit-reversed form, which
    // goes with the right shifts throughout.
    constexpr std::uint32_t polynomial = 0x82f63b78u;

    // Slicing-by-8: table[k][b] is the register contribution of byte b seen k bytes
    // before the end of an 8-byte word.
    struct SliceTables
    {
        std::uint32_t table[8][256];

        SliceTables() noexcept
        {
            for (std::uint32_t b = 0; b < 256; ++b)
            {
                auto reg = b;
                // Subtracting the low bit from zero gives all ones or all zeros, which applies the
                // polynomial without a branch.
                for (int bit = 0; bit < 8; ++bit)
                    reg = (reg >> 1) ^ (polynomial & (0u - (reg & 1u)));
                table[0][b] = reg;
            }

            // Each table is the previous one advanced by a zero byte, so k has to run upwards.
            for (std::uint32_t b = 0; b < 256; ++b)
                for (int k = 1; k < 8; ++k)
                    table[k][b] = (table[k - 1][b] >> 8) ^ table[0][table[k - 1][b] & 0xffu];
        }
    };

    const SliceTables& sliceTables() noexcept
    {
        static const SliceTables tables;
        return tables;
    }
} // namespace

std::uint32_t updateSoftware (std::uint32_t reg, const std::uint8_t* data, std::size_t size) noexcept
{
    const auto& t = sliceTables().table;

    // Goes bytewise up to an 8-byte boundary: an address ending in 5 takes three steps, if there
    // is that much data.
    while (size > 0 && (reinterpret_cast<std::uintptr_t> (data) & 7u) != 0)
    {
        reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xffu];
        --size;
    }

    while (size >= 8)
    {
        std::uint64_t word;
        std::memcpy (&word, data, 8);
        word ^= reg; // the code targets little-endian machines only (x86_64, arm64)

        // The first byte in memory is the lowest of the word and has seven after it, hence table
        // 7; the last uses table 0.
        reg = t[7][word & 0xffu] ^ t[6][(word >> 8) & 0xffu] ^ t[5][(word >> 16) & 0xffu]
            ^ t[4][(word >> 24) & 0xffu] ^ t[3][(word >> 32) & 0xffu] ^ t[2][(word >> 40) & 0xffu]
            ^ t[1][(word >> 48) & 0xffu] ^ t[0][word >> 56];

        data += 8;
        size -= 8;
    }

    while (size-- > 0)
        reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xffu];

    return reg;
}

std::uint32_t shiftOverZeros (std::uint32_t reg, std::size_t zeroBytes) noexcept
{
    // Square-and-multiply over GF(2): the operator "advance over 2^k zero bits" is a
    // 32x32 bit matrix, squared once per bit of the length.
    using Matrix = std::array<std::uint32_t, 32>;

    // Matrix times vector over GF(2): XORs the columns picked by the set bits of v.
    auto apply = [] (const Matrix& m, std::uint32_t v) noexcept
    {
        std::uint32_t out = 0;
        for (int i = 0; v != 0; ++i, v >>= 1)
            if (v & 1u)
                out ^= m[(size_t) i];
        return out;
    };

    auto square = [&apply] (const Matrix& m) noexcept
    {
        Matrix out {};
        for (size_t i = 0; i < 32; ++i)
            out[i] = apply (m, m[i]);
        return out;
    };

    Matrix op {}; // one zero bit
    op[0] = polynomial;
    for (size_t i = 1; i < 32; ++i)
        op[i] = 1u << (i - 1);

    // Each squaring doubles the distance: 1, 2, 4, then 8 bits.
    op = square (square (square (op))); // one zero byte

    // For 5 bytes, binary 101, the 1-byte and 4-byte operators are applied and the 2-byte one is
    // skipped. Zero returns reg unchanged.
    for (auto n = zeroBytes; n != 0; n >>= 1)
    {
        if (n & 1u)
            reg = apply (op, reg);
        op = square (op);
    }

    return reg;
}

std::vector<Implementation> availableImplementations()
{
    // Order matters: activeImplementation() takes the last entry. The software routine is always
    // present, so the list is never empty.
    std::vector<Implementation> list { { "software", updateSoftware } };

    if (auto hardware = hardwareUpdate())
        list.push_back ({ "crc-instruction", hardware });

    if (auto folding = foldingUpdate())
        list.push_back ({ "carry-less-multiply", folding });

    return list;
}

const Implementation& activeImplementation()
{
    static const Implementation active = availableImplementations().back();
    return active;
}
} // namespace crc32c

//==============================================================================
std::uint32_t Crc32c::of (const void* data, std::size_t size) noexcept
{
    Crc32c crc;
    crc.update (data, size);
    return crc.value();
}

void Crc32c::update (const void* data, std::size_t size) noexcept
{
    static const auto update = crc32c::activeImplementation().update;
    state = update (state, static_cast<const std::uint8_t*> (data), size);
}
} // namespace Solvi
