// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's scale: the rules that combine the X settings, the GDK variables and the
// user's choice, and the XSETTINGS reader against a real settings manager (xsettingsd on a
// display of the test's own).
#include "platform/DesktopScale.h"
#include "platform/linux/XSettings.h"
#include "support/DesktopWithSettings.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::DesktopScale;
using Solvi::XSettings;

// The first two tests run tables through DesktopScale: ofDesktop() turns the desktop's values into
// a scale, and decide() sets that against the variable and the user's choice. PropertyWriter then
// builds property bytes for XSettings::parse(), in both byte orders, and the last test goes the
// whole way from a running settings manager through read() and readDesktop() to a scale. DPI
// settings count in 1024ths of a dot per inch, so dpi (192) is 196608.
constexpr int dpi (double dotsPerInch) { return (int) (dotsPerInch * 1024); }

TEST (DesktopScale, TheDesktopsSettingsAndTheGdkVariables)
{
    struct Case
    {
        const char* what;
        // Filled in this order: window scale, Xft/DPI, Gdk/UnscaledDPI, GDK_SCALE, GDK_DPI_SCALE.
        // Whatever a case leaves out counts as not set.
        DesktopScale::Sources sources;
        double expected;
    };

    // The expected scale is the window scale times the text part, DPI / 96, held between 1 and 4.
    // The unscaled DPI is preferred where there is one: 2 x 120 / 96 = 2.5 for large text. Without
    // a window scale, 144 / 96 = 1.5. GDK_DPI_SCALE multiplies the text part: 2 x 192 / 96 x 0.5 =
    // 2. Rounding goes to whole percents: 101 / 96 = 1.052 becomes 1.05.
    const Case cases[] = {
        { "nothing set", {}, 1.0 },
        { "GNOME at 200 %: the window scale is in Xft/DPI, Gdk/UnscaledDPI is without it", { 2, dpi (192), dpi (96) }, 2.0 },
        { "GNOME at 200 % with large text", { 2, dpi (240), dpi (120) }, 2.5 },
        { "xsettingsd serving the window scale alone", { 2 }, 2.0 },
        { "Xfce: window scale 2 and a DPI of its own, without the window scale", { 2, dpi (120) }, 2.5 },
        { "KDE and Xfce at 150 % through the DPI alone", { std::nullopt, dpi (144) }, 1.5 },
        { "a DPI below 96 does not shrink the window below 100 %", { std::nullopt, dpi (72) }, 1.0 },
        { "values no desktop sends are ignored", { 0, -5, 0 }, 1.0 },
        { "an absurd DPI stops at 400 %", { std::nullopt, dpi (2000) }, 4.0 },
        { "GDK_SCALE replaces the window scale", { 2, dpi (192), dpi (96), "1" }, 1.0 },
        { "GDK_SCALE on a desktop without one", { std::nullopt, std::nullopt, std::nullopt, "3" }, 3.0 },
        { "GDK_SCALE counts only in whole numbers, as in GTK", { 2, {}, {}, "1.5" }, 2.0 },
        { "GDK_DPI_SCALE scales the text part", { 2, dpi (192), dpi (96), {}, "1.25" }, 2.5 },
        { "the usual GDK pair on a desktop that puts the window scale in Xft/DPI", { std::nullopt, dpi (192), std::nullopt, "2", "0.5" }, 2.0 },
        { "garbage in the variables is ignored", { 2, {}, {}, "two", "-1" }, 2.0 },
        { "fractions of a percent are rounded off", { std::nullopt, dpi (101) }, 1.05 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (DesktopScale::ofDesktop (c.sources), c.expected) << c.what;
}

TEST (DesktopScale, TheVariableThenTheChoiceThenTheDesktop)
{
    using Origin = DesktopScale::Decision::Origin;
    // The desktop alone gives 2.0, so a case that falls through to it shows in the scale as well.
    const DesktopScale::Sources desktop { 2 };

    struct Case
    {
        const char* variable;
        // 0 stands for no choice; 100 to 300 is accepted, and a value outside is treated like 0.
        int chosenPercent;
        double scale;
        Origin origin;
    };

    const Case cases[] = {
        { "", 0, 2.0, Origin::desktop },
        { "", 150, 1.5, Origin::choice },
        { "", 100, 1.0, Origin::choice },
        { "", 300, 3.0, Origin::choice },
        { "", 310, 2.0, Origin::desktop },   // stored by hand beyond the range: automatic
        { "", 50, 2.0, Origin::desktop },
        { "1.5", 300, 1.5, Origin::variable },
        { "125%", 0, 1.25, Origin::variable },
        { " 175 % ", 0, 1.75, Origin::variable },
        { "3", 100, 3.0, Origin::variable },
        { "auto", 150, 1.5, Origin::choice }, // not a scale: the choice holds
        { "4", 150, 1.5, Origin::choice },    // beyond the range
        { "0.5", 0, 2.0, Origin::desktop },
        { "150", 0, 2.0, Origin::desktop },   // a percentage without its sign would be 150 times
        { "1.2.5", 0, 2.0, Origin::desktop },
    };

    for (const auto& c : cases)
    {
        const auto decision = DesktopScale::decide (desktop, c.variable, c.chosenPercent);
        EXPECT_DOUBLE_EQ (decision.scale, c.scale) << "'" << c.variable << "', " << c.chosenPercent;
        // The scale alone would not tell the sources apart: 1.5 comes from the variable in one
        // case and from the choice in others.
        EXPECT_EQ (decision.origin, c.origin) << "'" << c.variable << "', " << c.chosenPercent;
    }
}

/** The property's bytes as a settings manager writes them. */
class PropertyWriter
{
public:
    // The byte order is fixed from the start because settings are encoded as they are added.
    explicit PropertyWriter (bool bigEndian) : big (bigEndian) {}

    void integer (const std::string& name, juce::int32 value)
    {
        header (0, name);
        // The cast keeps the bits, so -1 is written as ff ff ff ff.
        card32 (body, (juce::uint32) value);
    }

    void string (const std::string& name, const std::string& value)
    {
        header (1, name);
        // The length is that of the text alone; a reader has to work out the padding for itself.
        card32 (body, (juce::uint32) value.size());
        padded (value);
    }

    void colour (const std::string& name)
    {
        header (2, name);
        // Four 16-bit channels, eight bytes in all, which need no padding.
        for (int i = 0; i < 4; ++i)
            card16 (0xffff);
    }

    /** The byte order, three unused bytes, the serial, the number of settings, the settings. */
    std::vector<juce::uint8> bytes() const
    {
        // 1 announces big-endian numbers and 0 little-endian ones. This byte has to come first, as
        // nothing after it can be read without it.
        std::vector<juce::uint8> result { (juce::uint8) (big ? 1 : 0), 0, 0, 0 };
        card32 (result, 7);
        card32 (result, count);
        result.insert (result.end(), body.begin(), body.end());
        return result;
    }

private:
    // Starts each setting, so it must run before the value is appended. It also counts, which
    // keeps the number in the property's head equal to the settings in the body.
    void header (juce::uint8 type, const std::string& name)
    {
        body.push_back (type);
        body.push_back (0);
        card16 ((juce::uint16) name.size());
        padded (name);
        card32 (body, 3); // the serial of its last change
        ++count;
    }

    void padded (const std::string& text)
    {
        body.insert (body.end(), text.begin(), text.end());
        // Fills up to a multiple of four: the 13 letters of "Net/ThemeName" get 3 zeros. The outer
        // % 4 turns the 4 that a length of 8 would give into none.
        body.insert (body.end(), (4 - text.size() % 4) % 4, 0);
    }

    void card16 (juce::uint16 v)
    {
        const juce::uint8 b[] = { (juce::uint8) (v & 0xff), (juce::uint8) (v >> 8) };
        // 13 becomes 00 0d in big-endian order and 0d 00 in little-endian.
        big ? body.insert (body.end(), { b[1], b[0] }) : body.insert (body.end(), { b[0], b[1] });
    }

    // Takes its target as an argument because bytes() writes the head into a vector of its own,
    // while the settings go to the body.
    void card32 (std::vector<juce::uint8>& out, juce::uint32 v) const
    {
        // The first byte out is the top one (shift 24) for big-endian and the lowest (shift 0) for
        // little-endian.
        for (int i = 0; i < 4; ++i)
            out.push_back ((juce::uint8) (v >> (8 * (big ? 3 - i : i))));
    }

    bool big;
    std::vector<juce::uint8> body;
    juce::uint32 count = 0;
};

TEST (XSettings, ReadsEitherByteOrderAndRefusesAListCutShort)
{
    for (const auto bigEndian : { false, true })
    {
        PropertyWriter property (bigEndian);
        property.string ("Net/ThemeName", "Adwaita");
        // Placed ahead of the integers on purpose: skipping it by a wrong number of bytes would
        // spoil both settings behind it.
        property.colour ("Gtk/Colour");
        property.integer ("Gdk/WindowScalingFactor", 2);
        property.integer ("Xft/DPI", -1);

        const auto bytes = property.bytes();
        const auto settings = XSettings::parse (bytes.data(), bytes.size());
        ASSERT_TRUE (settings.has_value()) << "big endian " << bigEndian;
        EXPECT_EQ (settings->integer ("Gdk/WindowScalingFactor"), 2);
        EXPECT_EQ (settings->integer ("Xft/DPI"), -1);
        EXPECT_EQ (settings->strings.at ("Net/ThemeName"), "Adwaita");
        EXPECT_FALSE (settings->integer ("Gtk/Colour").has_value()) << "colours are skipped";

        // Every cut inside the list leaves a setting half read.
        for (size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE (XSettings::parse (bytes.data(), size).has_value()) << size << " bytes";
    }

    PropertyWriter unknownType (false);
    unknownType.integer ("A", 1);
    auto bytes = unknownType.bytes();
    // Byte 12 follows the 4 bytes of order and padding, the serial and the count, 4 bytes each.
    bytes[12] = 9; // the first setting's type
    // The type decides how long a value is, so behind an unknown one no further setting can be
    // found, and the whole list is refused.
    EXPECT_FALSE (XSettings::parse (bytes.data(), bytes.size()).has_value());
}

TEST (XSettings, ReadsWhatARealSettingsManagerServes)
{
    Solvi::test::Sandbox sandbox;
    {
        // 196608 is 192 x 1024 and 98304 is 96 x 1024: a desktop at 200 % whose Xft/DPI already
        // contains the window scale.
        Solvi::test::DesktopWithSettings desktop (sandbox.root(), { 640, 480 },
                                                  "Gdk/WindowScalingFactor 2\nXft/DPI 196608\nGdk/UnscaledDPI 98304\n"
                                                  "Net/ThemeName \"Adwaita\"\nGtk/Colour (65535, 0, 0, 65535)\n");
        ASSERT_TRUE (desktop.failure().isEmpty()) << desktop.failure();

        const auto settings = XSettings::read();
        ASSERT_TRUE (settings.has_value());
        EXPECT_EQ (settings->integer ("Gdk/WindowScalingFactor"), 2);
        EXPECT_EQ (settings->integer ("Xft/DPI"), 196608);
        EXPECT_EQ (settings->strings.at ("Net/ThemeName"), "Adwaita");
        // read() without a name has to reach this same display.
        EXPECT_EQ (XSettings::read (desktop.name())->integer ("Gdk/UnscaledDPI"), 98304) << "the display named";

        const auto sources = DesktopScale::readDesktop();
        EXPECT_EQ (sources.windowScalingFactor, 2);
        EXPECT_EQ (sources.unscaledDpi, 98304);
        // 2 x 96 / 96. Taking Xft/DPI here would count the window scale twice and give 4.
        EXPECT_DOUBLE_EQ (DesktopScale::ofDesktop (sources), 2.0);
    }
    {
        // The first desktop is gone by now, as its block has ended, so its settings cannot answer
        // for this one.
        Solvi::test::DesktopWithSettings bare (sandbox.root().getChildFile ("bare"), { 640, 480 }, {});
        ASSERT_TRUE (bare.failure().isEmpty()) << bare.failure();
        EXPECT_FALSE (XSettings::read().has_value()) << "no settings manager runs there";
    }
    // A display that cannot be opened gives the same empty result as one without a settings
    // manager.
    EXPECT_FALSE (XSettings::read (":65000").has_value()) << "no such display";
}
} // namespace
