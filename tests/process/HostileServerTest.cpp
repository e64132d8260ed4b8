// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against a server that sends what no well-behaved server would: broken
// or lying pictures, a picture in Base64 wrapped as MIME writes it, compression bombs. It
// signs in, shows the catalog with the default avatar or a placeholder where a picture could
// not be read, stays up, and stays small.
#include "platform/Paths.h"
#include "support/DesktopDriver.h"
#include "support/ProgramWindowTest.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::test::DesktopDriver;
using Solvi::test::titleBarHeight;
using Solvi::test::waitFor;

constexpr juce::int64 memoryCeiling = 150 * 1024 * 1024;

class HostileServerTest : public Solvi::test::ProgramWindowTest
{
protected:
    juce::Point<int> avatarCentre() const
    {
        const auto content = window.withTrimmedTop (titleBarHeight);
        return { content.getRight() - 56 + 24, content.getY() + 21 + 24 };
    }

    /** The user's picture from the reference server: a lit blue disc. */
    bool showsUsersPicture() const { return avatarPixels ([] (juce::Colour c) { return c.getBlue() > 230 && c.getRed() < 120; }); }

    /** The default avatar: the figure in the text colour. */
    bool showsDefaultAvatar() const
    {
        return avatarPixels ([] (juce::Colour c) { return std::abs (c.getRed() - 0x94) < 10 && std::abs (c.getBlue() - 0xc2) < 10; })
               && ! showsUsersPicture();
    }

    bool avatarPixels (const std::function<bool (juce::Colour)>& wanted) const
    {
        const auto screen = DesktopDriver::screenshot();
        const auto area = juce::Rectangle<int> (30, 30).withCentre (avatarCentre());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (wanted (screen.getPixelAt (x, y)))
                    return true;
        return false;
    }

    juce::File library (const juce::String& family) const { return sandbox.home().getChildFile ("Libraries").getChildFile (family); }
};

TEST_F (HostileServerTest, SignsInAndShowsTheCatalogWhateverThePicturesAndRepliesAre)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser ([this] (const juce::String& family) { return library (family); }));

    const struct
    {
        const char* name;
        nlohmann::json rule;
        const char* sign; // the log line that shows the program met the fault
        bool usersPicture;
    } cases[] = {
        { "avatar in lines of 76", { { "prefix", "/login/" }, { "avatar", "wrapped" } }, nullptr, true },
        { "avatar cut short", { { "prefix", "/login/" }, { "avatar", "cut" } }, "Refused reply file avatar.png", false },
        { "avatar of 60000 x 60000", { { "prefix", "/login/" }, { "avatar", "huge" } }, "cannot be read: ", false },
        { "avatar not a picture", { { "prefix", "/login/" }, { "avatar", "not-image" } }, "cannot be read: ", false },
        { "pictures of 60000 x 60000, .svg addresses too", { { "prefix", "/images/" }, { "image", "huge-png" } }, "cannot be read: ", true },
        { "SVG nested 100,000 deep", { { "prefix", "/images/" }, { "image", "deep-svg" } }, "cannot be read: ", true },
        { "pictures that expand to 10 GB", { { "prefix", "/images/" }, { "gzipZeros", (juce::int64) 10 << 30 } }, "is larger than", true },
        { "update check that expands to 10 GB", { { "prefix", "/update/" }, { "gzipZeros", (juce::int64) 10 << 30 } }, "is larger than", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (server.clearFaults());
        ASSERT_TRUE (server.addFault (c.rule));
        // Every picture is fetched again, so that each start meets the fault.
        Solvi::Paths::cacheFolder().getChildFile ("images").deleteRecursively();
        Solvi::Paths::appDataFolder().getChildFile ("avatar.png").deleteFile();

        ASSERT_TRUE (startProgram());
        ASSERT_TRUE (waitForLine ("Family: Zorvan @")) << app->output();
        if (c.sign != nullptr)
        {
            ASSERT_TRUE (waitForLine (c.sign)) << app->output();
        }

        const auto avatarAsExpected = [this, &c] { return c.usersPicture ? showsUsersPicture() : showsDefaultAvatar(); };
        EXPECT_TRUE (waitFor (avatarAsExpected, 10000)) << (c.usersPicture ? "the user's picture" : "the default avatar");

        EXPECT_TRUE (app->isRunning()) << app->output();
        EXPECT_LT (app->peakMemory(), memoryCeiling);

        // Nothing unreadable is kept for the next start to stumble over.
        for (const auto& f : Solvi::Paths::cacheFolder().getChildFile ("images").findChildFiles (juce::File::findFiles, false))
            EXPECT_LT (f.getSize(), 16 * 1024 * 1024) << f.getFileName();

        // The start-up checks may still run, and quitting would ask about them first.
        app.reset();
    }
}
} // namespace
