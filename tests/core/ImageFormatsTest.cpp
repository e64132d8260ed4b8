// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"
#include "common/WebPImageFormat.h"

#include <gtest/gtest.h>

namespace
{
// Checks what ImageFormats::loadFrom makes of whole, damaged and oversized image data in WebP,
// PNG, JPEG and GIF. encode() turns a picture into bytes, which a test then loads back or changes
// first. Bytes that are to be patched are loaded once unchanged, so a later refusal can be put
// down to the patched field. The WebP tests register their format before they load anything. GIF
// decoding is compared with ImageMagick's on a large picture and worked out by hand on a tiny one.
juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

TEST (WebP, EncodesAndDecodesThroughTheRegisteredFormats)
{
    Solvi::ImageFormats::registerWebP();
    Solvi::ImageFormats::registerWebP(); // once, however often asked

    juce::Image source (juce::Image::ARGB, 40, 30, true);
    source.clear ({ 0, 0, 20, 30 }, juce::Colour (0xffd03020));   // opaque red half, transparent right half

    Solvi::WebPImageFormat webp;
    const auto bytes = encode (webp, source);
    // The RIFF header with its size and form type takes 12 bytes by itself, so a real picture has
    // to be longer.
    ASSERT_GT (bytes.getSize(), 12u);
    EXPECT_EQ (std::memcmp (bytes.getData(), "RIFF", 4), 0);

    const auto decoded = Solvi::ImageFormats::loadFrom (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 40);
    EXPECT_TRUE (decoded.hasAlphaChannel());
    // Both pixels looked at lie well away from the edge at x = 20, where lossy coding mixes the
    // two halves.
    EXPECT_LT (decoded.getPixelAt (35, 15).getAlpha(), 10) << "transparency survives";

    const auto red = decoded.getPixelAt (5, 15);
    EXPECT_NEAR (red.getRed(), 0xd0, 12) << "lossy at quality 80, but close";
    EXPECT_NEAR (red.getGreen(), 0x30, 12);

    // The framework's own formats still answer.
    juce::PNGImageFormat png;
    const auto pngBytes = encode (png, source);
    EXPECT_TRUE (Solvi::ImageFormats::loadFrom (pngBytes.getData(), pngBytes.getSize()).isValid());
}

TEST (WebP, BrokenInputGivesNoImage)
{
    Solvi::ImageFormats::registerWebP();

    // The signature is right but no frame follows it. The two calls after that try a signature cut
    // short and no data at all.
    const char header[] = "RIFF\x10\x00\x00\x00WEBPVP8 garbage garbage";
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (header, sizeof (header)).isValid());
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom ("RIFF", 4).isValid());
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom ("", 0).isValid());
}

TEST (ImageSizeLimit, JpegAndGifAboveTheLimitAreRefusedBeforeAnyPixelIsAllocated)
{
    // 5000 x 5000 is above the limit; the framework's readers would allocate it whole.
    const auto setSize = [] (juce::MemoryBlock& bytes, size_t widthAt, size_t heightAt, bool bigEndian)
    {
        auto* d = static_cast<juce::uint8*> (bytes.getData());
        for (const auto at : { widthAt, heightAt })
        {
            // 5000 is 0x1388, so big-endian order writes 13 88, as JPEG stores it, and
            // little-endian order writes 88 13, as GIF does.
            d[at] = bigEndian ? (juce::uint8) (5000 >> 8) : (juce::uint8) (5000 & 0xff);
            d[at + 1] = bigEndian ? (juce::uint8) (5000 & 0xff) : (juce::uint8) (5000 >> 8);
        }
    };

    juce::Image small (juce::Image::RGB, 8, 8, true);
    juce::JPEGImageFormat jpegWriter;
    auto jpeg = encode (jpegWriter, small);
    ASSERT_TRUE (Solvi::ImageFormats::loadFrom (jpeg.getData(), jpeg.getSize()).isValid());

    // The baseline frame header: FF C0, length, precision, height, width.
    const auto* j = static_cast<const juce::uint8*> (jpeg.getData());
    size_t frame = 0;
    // The bound keeps all the bytes that are patched next inside the block: the height at 5 and 6
    // and the width at 7 and 8, counted from the marker.
    while (frame + 9 < jpeg.getSize() && ! (j[frame] == 0xff && j[frame + 1] == 0xc0))
        ++frame;
    ASSERT_LT (frame + 9, jpeg.getSize());
    // setSize takes the width's place first, while the JPEG header stores the height first, hence
    // 7 before 5.
    setSize (jpeg, frame + 7, frame + 5, true);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (jpeg.getData(), jpeg.getSize()).isValid());

    // A 1 x 1 GIF: screen size at 6, one extension, then the frame whose size is at 32.
    const unsigned char gifBytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                     "!\xf9\x04\x01\x00\x00\x00\x00"
                                     ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // The null that ends the literal is not part of the GIF, so it is left off.
    juce::MemoryBlock gif (gifBytes, sizeof (gifBytes) - 1);
    ASSERT_TRUE (Solvi::ImageFormats::loadFrom (gif.getData(), gif.getSize()).isValid());

    // Header and colour table take 19 bytes and the extension 8, so the frame starts at 27. After
    // its comma and two offsets of 2 bytes each, the width is at 32 and the height at 34.
    auto bigFrame = gif;
    setSize (bigFrame, 32, 34, false);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (bigFrame.getData(), bigFrame.getSize()).isValid());

    // The screen has a size of its own, so it is tried alone, with the frame left at 1 x 1.
    auto bigScreen = gif;
    setSize (bigScreen, 6, 8, false);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (bigScreen.getData(), bigScreen.getSize()).isValid());
}
TEST (Gif, DecodesAsImageMagickDoesPixelForPixel)
{
    // Some 200 colours over 30,000 pixels fill the code table (12-bit codes, then a clear),
    // with a transparent corner; ImageMagick writes it plain and interlaced, and reads it
    // back for the pixels to compare with.
    juce::Image source (juce::Image::ARGB, 200, 150, true);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            // At x = 10, y = 20 this is 70 + 60 + 200 % 11 = 132, giving the colour (132, 123,
            // 140), as 396 wraps at 256. With at most 200 colours and one transparent entry, the
            // picture fits a GIF table of 256.
            const auto index = (x * 7 + y * 3 + (x * y) % 11) % 200;
            source.setPixelAt (x, y, x < 10 && y < 10 ? juce::Colours::transparentBlack
                                                      : juce::Colour ((juce::uint8) index, (juce::uint8) (255 - index), (juce::uint8) (index * 3)));
        }

    const auto folder = juce::File::createTempFile ("gif-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = folder.getChildFile ("source.png");
    {
        // The inner scope closes the stream, so the PNG is completely written before convert reads
        // it.
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, out));
    }

    const auto convert = [] (const juce::StringArray& arguments)
    {
        juce::ChildProcess child;
        auto command = arguments;
        command.insert (0, "/usr/bin/convert");
        if (! child.start (command))
            return false;
        // The exit code is asked for only after the wait, since a process that is still running
        // has none yet.
        child.waitForProcessToFinish (30000);
        return child.getExitCode() == 0;
    };

    for (const char* interlace : { "None", "GIF" })
    {
        const auto gif = folder.getChildFile (juce::String ("out-") + interlace + ".gif");
        const auto back = folder.getChildFile (juce::String ("back-") + interlace + ".png");
        ASSERT_TRUE (convert ({ png.getFullPathName(), "-interlace", interlace, gif.getFullPathName() }));
        ASSERT_TRUE (convert ({ gif.getFullPathName(), back.getFullPathName() }));

        const auto decoded = Solvi::ImageFormats::loadFrom (gif), expected = Solvi::ImageFormats::loadFrom (back);
        ASSERT_TRUE (decoded.isValid()) << interlace;
        ASSERT_EQ (decoded.getBounds(), expected.getBounds());
        EXPECT_TRUE (decoded.hasAlphaChannel());

        int wrong = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto want = expected.getPixelAt (x, y), got = decoded.getPixelAt (x, y);
                // Where the expected pixel is fully transparent only the alpha counts, since the
                // colour beneath it is not seen. Everywhere else the whole pixel has to be equal.
                wrong += want.getAlpha() == 0 ? (got.getAlpha() != 0) : (got != want);
            }
        EXPECT_EQ (wrong, 0) << interlace;
        EXPECT_EQ (decoded.getPixelAt (5, 5).getAlpha(), 0) << "the transparent corner";
    }

    folder.deleteRecursively();
}

TEST (Gif, DamagedCodesGiveNoImageOrAPartialOne)
{
    // A 2 x 1 frame: header, a two-colour table, then the code size and the data.
    const auto gif = [] (std::initializer_list<int> codeSizeAndData)
    {
        // The length is given because the data holds nulls: 13 bytes of header, 6 of colour table
        // and 10 of frame header make 29.
        juce::MemoryBlock bytes ("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                                 ",\x00\x00\x00\x00\x02\x00\x01\x00\x00", 29);
        for (const auto b : codeSizeAndData)
            bytes.append (&b, 1);
        return Solvi::ImageFormats::loadFrom (bytes.getData(), bytes.getSize());
    };

    // Codes of 3 bits: clear (4), 0, 1, end (5), packed low bits first.
    const auto whole = gif ({ 2, 2, 0x44, 0x0a, 0 });
    ASSERT_TRUE (whole.isValid());
    EXPECT_EQ (whole.getPixelAt (0, 0), juce::Colour (0xffff0000));
    EXPECT_EQ (whole.getPixelAt (1, 0), juce::Colour (0xff0000ff));

    EXPECT_FALSE (gif ({ 14, 2, 0x44, 0x0a, 0 }).isValid()) << "a code size no GIF has";
    EXPECT_FALSE (gif ({ 0, 2, 0x44, 0x0a, 0 }).isValid());
    // 0x3c reads as 4 and then 7, but right after a clear the codes reach only to 5.
    EXPECT_FALSE (gif ({ 2, 1, 0x3c, 0 }).isValid()) << "clear, then a code not made yet";
    // 0x04 reads as 4 and then 0. The two bits left are too few for another code, so the second
    // pixel never comes.
    EXPECT_TRUE (gif ({ 2, 1, 0x04, 0 }).isValid()) << "cut after the first pixel: the rows it has";
}

} // namespace
