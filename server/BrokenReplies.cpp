// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrokenReplies.h"
#include "TextHelpers.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace Depot
{
namespace
{
    // Writes the highest byte first, as PNG wants its numbers: 60000 is 0xEA60 and becomes 00 00
    // EA 60.
    void putWord (std::string& out, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char> ((value >> shift) & 0xff);
    }

    // The length counts the data alone, while the checksum covers type and data together. An empty
    // IEND therefore has length 0 but still a checksum over its four letters.
    void putChunk (std::string& out, const std::string& type, const std::string& data)
    {
        putWord (out, static_cast<std::uint32_t> (data.size()));
        const auto typed = type + data;
        out += typed;
        putWord (out, static_cast<std::uint32_t> (crc32 (0, reinterpret_cast<const Bytef*> (typed.data()), static_cast<uInt> (typed.size()))));
    }

    /** A well-formed PNG whose header declares 60000 × 60000 RGB pixels, followed by the
        compressed start of its first rows only: a reader that trusts the header asks for
        ten gigabytes before it finds the data short. */
    std::string hugePng()
    {
        std::string png ("\x89PNG\r\n\x1a\n", 8);
        std::string header;
        putWord (header, 60000);
        putWord (header, 60000);
        // The length is given because the bytes include zeros; without it the string would end
        // after the first two.
        header += std::string ("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
        putChunk (png, "IHDR", header);

        // These are 65,536 bytes, while a single row takes one filter byte and 60000 × 3 colour
        // bytes, 180,001 in all, so the data ends inside the first row.
        const std::string rows (64 * 1024, '\0');
        // compressBound gives the worst case, so compress has enough room. packedSize goes in as
        // the room available and comes back as the length used, to which the string is then cut.
        std::string packed (compressBound (static_cast<uLong> (rows.size())), '\0');
        auto packedSize = static_cast<uLongf> (packed.size());
        compress (reinterpret_cast<Bytef*> (packed.data()), &packedSize, reinterpret_cast<const Bytef*> (rows.data()),
                  static_cast<uLong> (rows.size()));
        packed.resize (packedSize);
        putChunk (png, "IDAT", packed);
        putChunk (png, "IEND", {});
        return png;
    }

    // The markup is well formed and only its depth is unusual, which is what a recursive reader
    // stumbles over. Each level costs 3 + 4 = 7 characters, about 700,000 in all, and the spare 64
    // in the reservation hold the rectangle and the closing tag.
    std::string deepSvg()
    {
        constexpr int depth = 100000;
        std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">";
        svg.reserve (svg.size() + depth * 7 + 64);
        for (int i = 0; i < depth; ++i)
            svg += "<g>";
        svg += "<rect width=\"10\" height=\"10\"/>";
        for (int i = 0; i < depth; ++i)
            svg += "</g>";
        return svg + "</svg>";
    }

    // Every line ends with a line break, the last one too: 100 characters at 76 columns give lines
    // of 76 and 24. The column count must be above zero, or the loop would not advance.
    std::string wrapped (const std::string& text, std::size_t columns)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); i += columns)
            out += text.substr (i, columns) + "\n";
        return out;
    }
} // namespace

BodySource gzipOfZeros (std::uint64_t size)
{
    // Raw deflate of one MiB of zeros, ended with a full flush: the compressor starts
    // afresh after it, so every further MiB compresses to the same bytes, which are
    // repeated instead of compressed again. The gzip header and trailer go around them.
    constexpr std::uint64_t block = 1 << 20;
    const std::string zeros (block, '\0');
    z_stream stream {};
    // The negative window size asks for raw deflate without zlib's own header and trailer, since
    // the gzip ones are added by hand below.
    deflateInit2 (&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto compress = [&stream] (const std::string& input, int flush)
    {
        // Each call must take its whole input and write its whole output at once, as deflate is
        // not called again for a remainder; hence the room beyond deflateBound.
        std::string out (deflateBound (&stream, static_cast<uLong> (input.size())) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (input.data()));
        stream.avail_in = static_cast<uInt> (input.size());
        stream.next_out = reinterpret_cast<Bytef*> (out.data());
        stream.avail_out = static_cast<uInt> (out.size());
        deflate (&stream, flush);
        out.resize (out.size() - stream.avail_out);
        return out;
    };
    // The three calls share one stream and must stay in this order. The second starts after a full
    // flush, as every later copy will, so its output is the one to repeat; the last adds no zeros
    // and only closes the stream.
    const auto first = compress (zeros, Z_FULL_FLUSH);
    const auto repeated = compress (zeros, Z_FULL_FLUSH);
    const auto end = compress ({}, Z_FINISH);
    deflateEnd (&stream);

    // Rounds up to whole blocks: 1 byte gives 1 block, 1,048,577 bytes give 2. Zero is raised to 1
    // because the first block is part of the output in any case.
    const auto blocks = std::max<std::uint64_t> (1, (size + block - 1) / block);
    auto crc = crc32 (0, reinterpret_cast<const Bytef*> (zeros.data()), static_cast<uInt> (block));
    const auto blockCrc = crc;
    // Joins the checksums of two stretches from their values and the length of the second, so the
    // zeros are not read again. For 3 blocks it runs twice.
    for (std::uint64_t i = 1; i < blocks; ++i)
        crc = crc32_combine (crc, blockCrc, static_cast<z_off_t> (block));

    const std::string header ("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    // Checksum, then unpacked length, both lowest byte first, the reverse of putWord. The length
    // is kept modulo 2^32, as gzip defines it: 5 GiB is written as 1 GiB.
    std::string trailer;
    for (const auto value : { static_cast<std::uint32_t> (crc), static_cast<std::uint32_t> (blocks * block) })
        for (int shift = 0; shift < 32; shift += 8)
            trailer += static_cast<char> ((value >> shift) & 0xff);

    // header, first, repeated × (blocks − 1), end + trailer
    auto parts = std::make_shared<std::vector<std::string>> (std::vector<std::string> { header + first, repeated, end + trailer });
    // Zero for a single block; the reader below then goes from the head straight to the tail.
    const auto middle = (blocks - 1) * repeated.size();
    const auto total = (*parts)[0].size() + middle + (*parts)[2].size();

    // The lambda shares ownership of the three strings, so they live as long as the source does.
    // It works out any offset on its own and keeps no position between calls.
    return { total, [parts, middle] (std::uint64_t offset, char* into, std::size_t length)
             {
                 const auto& [head, repeat, tail] = std::tie ((*parts)[0], (*parts)[1], (*parts)[2]);
                 std::size_t given = 0;
                 // A request may span several parts or copies; each turn gives one unbroken run.
                 // Past the end the loop stops, and the count returned is short or zero.
                 while (given < length)
                 {
                     const auto at = offset + given;
                     const char* from = nullptr;
                     std::uint64_t available = 0;
                     if (at < head.size())
                         from = head.data() + at, available = head.size() - at;
                     else if (at < head.size() + middle)
                     {
                         // Finds the place inside the current copy. With a head of 1,100 bytes and
                         // copies of 1,000, offset 3,350 is 2,250 into the middle, so 250 into the
                         // third copy with 750 bytes left there.
                         const auto within = (at - head.size()) % repeat.size();
                         from = repeat.data() + within, available = repeat.size() - within;
                     }
                     else if (at < head.size() + middle + tail.size())
                     {
                         const auto within = at - head.size() - middle;
                         from = tail.data() + within, available = tail.size() - within;
                     }
                     else
                         break;

                     const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (available, length - given));
                     std::copy_n (from, n, into + given);
                     given += n;
                 }
                 return given;
             } };
}

// Must name the same forms as brokenAvatar: the sign-in reply dereferences that function's result
// and relies on the form having passed this check.
bool isBrokenAvatarForm (const std::string& form)
{
    return form == "wrapped" || form == "cut" || form == "huge" || form == "not-image";
}

// To be kept in step with the kinds brokenImage knows.
bool isBrokenImageKind (const std::string& kind)
{
    return kind == "huge-png" || kind == "deep-svg";
}

std::optional<std::string> brokenAvatar (const std::string& form, const std::string& png)
{
    if (form == "wrapped")
        return wrapped (base64Encode (png), 76);
    if (form == "cut")
    {
        const auto text = base64Encode (png);
        // Half the text, rounded down to whole groups of four, plus three characters: 100
        // characters give 50, then 48, then 51. The length thus never divides by four and the last
        // group is always incomplete.
        return text.substr (0, text.size() / 2 / 4 * 4 + 3);
    }
    if (form == "huge")
        return base64Encode (hugePng());
    if (form == "not-image")
        return base64Encode ("<html><body>Service temporarily unavailable</body></html>");
    return std::nullopt;
}

std::optional<std::string> brokenImage (const std::string& kind)
{
    if (kind == "huge-png")
        return hugePng();
    if (kind == "deep-svg")
        return deepSvg();
    return std::nullopt;
}
} // namespace Depot
