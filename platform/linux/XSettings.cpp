// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace Solvi
{
namespace
{
    /** Reads the property's fields in the byte order its first byte names. */
    class Reader
    {
    public:
        // Keeps only the pointer, so the bytes must outlive the reader; text() returns copies.
        Reader (const juce::uint8* d, size_t s) : data (d), size (s) {}

        bool startOrder()
        {
            if (size < 4)
                return false;
            // 0 is LSBFirst, 1 MSBFirst, as in X's own byte-order byte.
            bigEndian = data[0] == 1;
            return data[0] <= 1 && skip (4);
        }

        bool skip (size_t n)
        {
            // Compared with what is left, since `position + n` could overflow for a huge length.
            // `position` stays at or below `size`, so the subtraction cannot wrap.
            if (size - position < n)
                return false;
            position += n;
            return true;
        }

        // Fields are padded to a multiple of four bytes: a length of 5 skips 3, a length of 8
        // skips none.
        bool skipPadding (size_t length) { return skip ((4 - length % 4) % 4); }

        std::optional<juce::uint8> card8()
        {
            if (! has (1))
                return std::nullopt;
            return data[position++];
        }

        std::optional<juce::uint16> card16()
        {
            if (! has (2))
                return std::nullopt;
            const auto* p = data + position;
            position += 2;
            // The bytes 0x12 0x34 give 0x1234 in big-endian order and 0x3412 otherwise.
            return (juce::uint16) (bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
        }

        std::optional<juce::uint32> card32()
        {
            if (! has (4))
                return std::nullopt;
            const auto* p = data + position;
            position += 4;
            // Widened before shifting: a byte of 0x80 or more, promoted to int, would be shifted
            // into the sign bit.
            return bigEndian ? ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]
                             : ((juce::uint32) p[3] << 24) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[1] << 8) | p[0];
        }

        std::optional<juce::String> text (size_t length)
        {
            if (! has (length))
                return std::nullopt;
            auto result = juce::String::fromUTF8 ((const char*) data + position, (int) length);
            position += length;
            // The padding must be there too, even after the last string; text whose padding is cut
            // off counts as malformed.
            return skipPadding (length) ? std::optional<juce::String> (result) : std::nullopt;
        }

    private:
        bool has (size_t n) const { return size - position >= n; }

        const juce::uint8* data;
        size_t size, position = 0;
        bool bigEndian = false;
    };

    enum SettingType : juce::uint8
    {
        integerSetting = 0,
        stringSetting = 1,
        colourSetting = 2
    };

    struct DisplayCloser
    {
        // unique_ptr skips its deleter for null, so a display that failed to open is not closed.
        void operator() (::Display* display) const { XCloseDisplay (display); }
    };
} // namespace

// An empty result differs from a setting served as 0; a name served as a string is not found here.
std::optional<int> XSettings::integer (const juce::String& name) const
{
    if (const auto it = integers.find (name); it != integers.end())
        return it->second;
    return std::nullopt;
}

std::optional<XSettings> XSettings::parse (const void* data, size_t size)
{
    Reader reader ((const juce::uint8*) data, size);
    if (! reader.startOrder())
        return std::nullopt;

    // The list's serial is read only to get past it.
    const auto serial = reader.card32();
    const auto count = reader.card32();
    if (! serial || ! count)
        return std::nullopt;

    XSettings settings;

    // The count comes from the data, but nothing is reserved for it: each setting takes at least
    // 12 bytes, so a count too large ends at the first read that fails.
    for (juce::uint32 i = 0; i < *count; ++i)
    {
        const auto type = reader.card8();
        // One unused byte lies between the type and the name's length. A failed read passes on as
        // nullopt to the check below.
        const auto nameLength = reader.skip (1) ? reader.card16() : std::nullopt;
        const auto name = nameLength ? reader.text (*nameLength) : std::nullopt;
        if (! type || ! name || ! reader.skip (4)) // the serial of the setting's last change
            return std::nullopt;

        if (*type == integerSetting)
        {
            const auto value = reader.card32();
            if (! value)
                return std::nullopt;
            // The bits are taken as signed: 0xffffffff becomes -1. A repeated name keeps its last
            // value.
            settings.integers[*name] = (int) (juce::int32) *value;
        }
        else if (*type == stringSetting)
        {
            const auto length = reader.card32();
            const auto value = length ? reader.text (*length) : std::nullopt;
            if (! value)
                return std::nullopt;
            settings.strings[*name] = *value;
        }
        else if (*type == colourSetting)
        {
            // Four 16-bit channels.
            if (! reader.skip (8))
                return std::nullopt;
        }
        else
        {
            // The size of an unknown type's value is not known, so the start of the next setting
            // cannot be found.
            return std::nullopt;
        }
    }

    return settings;
}

std::optional<XSettings> XSettings::read (const juce::String& displayName)
{
    // A connection of its own, closed on every return.
    const std::unique_ptr<::Display, DisplayCloser> display (XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8()));
    if (display == nullptr)
        return std::nullopt;

    const auto screen = DefaultScreen (display.get());
    // For screen 0 this is "_XSETTINGS_S0".
    const auto selection = XInternAtom (display.get(), ("_XSETTINGS_S" + juce::String (screen)).toRawUTF8(), False);
    const auto property = XInternAtom (display.get(), "_XSETTINGS_SETTINGS", False);

    const auto owner = XGetSelectionOwner (display.get(), selection);

    std::optional<XSettings> result;

    if (owner != None)
    {
        // The owner may leave before its property is read; the server then answers with an
        // error for the window, which must not end the program through Xlib's default handler.
        const auto previousHandler = XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        // These starting values leave `bytes` null when the request fails, so the result stays
        // empty.
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* bytes = nullptr;

        // The length is in 32-bit units: 1 MiB is far beyond any desktop's settings.
        if (XGetWindowProperty (display.get(), owner, property, 0, 262144, False, property, &type, &format,
                                &items, &remaining, &bytes) == Success
            && bytes != nullptr && type == property && format == 8 && remaining == 0)
        {
            // Format 8 makes `items` a count of bytes. Parsing copies the strings, so the buffer
            // can be freed afterwards.
            result = parse (bytes, items);
        }

        if (bytes != nullptr)
            XFree (bytes);

        // Brings in errors still on their way while the temporary handler is set; the handler
        // belongs to the whole process, so the previous one is put back.
        XSync (display.get(), False);
        XSetErrorHandler (previousHandler);
    }

    return result;
}
} // namespace Solvi
