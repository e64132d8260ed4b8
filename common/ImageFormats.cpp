// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"

#include "common/PngImageFormat.h"
#include "common/SizeCheckedImageFormats.h"
#include "common/WebPImageFormat.h"

#include <mutex>
#include <vector>

namespace Solvi
{
namespace
{
    // Keeps one process-wide, ordered list of formats and decodes an image with the first one that
    // recognises its bytes. The file and memory overloads wrap their source in a stream and hand
    // it to the stream overload, which does the work. Adding and decoding hold the same
    // non-recursive mutex, so decodes run one at a time and a format that called back into this
    // class while decoding would deadlock.
    struct Registry
    {
        // In place of the framework's PNG, JPEG and GIF readers, which have no size limit.
        Registry()
        {
            formats.push_back (std::make_unique<PngImageFormat>());
            formats.push_back (std::make_unique<JpegImageFormat>());
            formats.push_back (std::make_unique<GifImageFormat>());
        }

        std::mutex lock;
        std::vector<std::unique_ptr<juce::ImageFileFormat>> formats;
    };

    Registry& registry()
    {
        static Registry r;
        return r;
    }
} // namespace

void ImageFormats::add (std::unique_ptr<juce::ImageFileFormat> format)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.formats.push_back (std::move (format));
}

void ImageFormats::registerWebP()
{
    static std::once_flag once;
    std::call_once (once, [] { add (std::make_unique<WebPImageFormat> (80.0f)); });
}

juce::Image ImageFormats::loadFrom (juce::InputStream& input)
{
    const auto start = input.getPosition();

    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);

    for (auto& format : r.formats)
    {
        const bool understood = format->canUnderstand (input);
        // Recognising a format consumes bytes, so the stream goes back to where it began, for the
        // decoder or for the next format asked.
        input.setPosition (start);

        if (understood)
            return format->decodeImage (input);
    }

    return {};
}

juce::Image ImageFormats::loadFrom (const juce::File& file)
{
    juce::FileInputStream input (file);
    return input.openedOk() ? loadFrom (input) : juce::Image();
}

juce::Image ImageFormats::loadFrom (const void* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    return loadFrom (input);
}
} // namespace Solvi
