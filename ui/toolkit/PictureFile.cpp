// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/PictureFile.h"

#include "common/ImageFormats.h"
#include "common/SvgImage.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BodyLimits.h"

namespace Solvi
{
namespace
{
    // Turns a picture file into a drawable, and a drawable into pixels. The file extension alone
    // picks the decoder and the size limit, and the limit is tested before a byte is read into
    // memory. An oversized, unreadable or undecodable file comes back as null, which
    // loadPictureFile takes as its cue to log and delete it.
    std::unique_ptr<juce::Drawable> decodePicture (const juce::File& file)
    {
        const auto isSvg = file.hasFileExtension ("svg");
        const auto limit = isSvg ? (juce::int64) maximumSvgBytes : BodyLimits::image;

        juce::MemoryBlock bytes;
        if (file.getSize() > limit || ! file.loadFileAsData (bytes))
            return {};

        if (isSvg)
            return parseSvg (bytes.getData(), bytes.getSize());

        const auto image = ImageFormats::loadFrom (bytes.getData(), bytes.getSize());
        if (! image.isValid())
            return {};

        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        return drawable;
    }
} // namespace

std::unique_ptr<juce::Drawable> loadPictureFile (const juce::File& file)
{
    // A missing file ends here with null, so it is neither logged nor deleted as unreadable.
    if (! file.existsAsFile())
        return {};

    auto picture = decodePicture (file);

    if (picture == nullptr)
    {
        log ("Removed a picture that cannot be read: " + file.getFullPathName(), logError);
        file.deleteFile();
    }

    return picture;
}

juce::Image pictureToImage (const juce::Drawable& picture, int size)
{
    // The raster branch ignores `size`, so callers must take the dimensions from the returned
    // image.
    if (auto* raster = dynamic_cast<const juce::DrawableImage*> (&picture))
        return raster->getImage();

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    picture.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    return image;
}
} // namespace Solvi
