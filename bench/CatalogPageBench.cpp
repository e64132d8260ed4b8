// SPDX-License-Identifier: GPL-3.0-or-later
// A family page of 1,000 expansions in a 1,920 × 1,080 window: every frame of a scroll from
// the top to the bottom lays the page out again and paints what is visible, and typing one
// letter into the search box filters the page and paints it. Median and worst times; the
// frames come at a display's 60 a second, with the time between them idle.
//
// The catalog is generated here and read by the product manager as the server's reply
// would be; the page never waits for the network.
#include "ui/screens/Controller.h"
#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/screens/GUI_Background.h"
#include "ui/screens/GUI_FamilyPage.h"
#include "ui/screens/GUI_ExpHeader.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/IconEffects.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int expansionCount = 1000;
constexpr int windowWidth = 1920, windowHeight = 1080;

std::string makeCatalog()
{
    const char* words[] = { "Bass", "Pads", "Keys", "Drums", "Leads", "Textures", "Arps", "Vocals", "Strings", "Plucks" };
    nlohmann::json expansions = nlohmann::json::array();
    for (int i = 0; i < expansionCount; ++i)
        expansions.push_back ({ { "PRODUCT_ID", std::to_string (10001 + i) }, { "FAMILY", "zorvan" }, { "CATEGORY", "exp" },
                                { "STATUS", "RELEASED" }, { "FREE", i % 9 == 0 },
                                { "DISPLAY_NAME", std::string ("Zorvan_") + words[i % 10] + "_" + words[(i / 10) % 10] + "_" + std::to_string (i) },
                                { "LAST_MODIFICATION", "x" }, { "RELEASEDATE", "2024-05-04" }, { "PAYMENT_DATE", "2024-06-0" + std::to_string (1 + i % 9) },
                                { "DEPOT_PARENTS", { 10000 } } });

    return nlohmann::json ({ { "families", { "zorvan" } },
                             { "familyNames", { { "zorvan", "Zorvan" } } },
                             { "categories", { { "zorvan", { "main", "exp" } } } },
                             { "data", { { "zorvan", { { "main", { { { "PRODUCT_ID", "10000" }, { "FAMILY", "zorvan" }, { "CATEGORY", "main" },
                                                                      { "DISPLAY_NAME", "Zorvan" }, { "LAST_MODIFICATION", "x" },
                                                                      { "DEPOT_DESCRIPTION", "The flagship wavetable synthesizer." } } } },
                                                         { "exp", expansions } } } } } })
        .dump();
}

/** Milliseconds, sorted. */
struct Times
{
    std::vector<double> ms;
    double median() { std::sort (ms.begin(), ms.end()); return ms[ms.size() / 2]; }
    double worst() { return *std::max_element (ms.begin(), ms.end()); }
};

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Host final : juce::Component, Solvi::DialogHost::Owner
{
    explicit Host (Solvi::JsonFile& settings) : host (*this, &settings) {}
    Solvi::DialogHost& getDialogHost() override { return host; }
    Solvi::DialogHost host;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    Solvi::test::Sandbox sandbox;
    // Nothing goes to the network: every address is a closed loopback port.
    setenv ("SOLVI_DEPOT_SERVER", "https://127.0.0.1:9", 1);
    setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", "https://127.0.0.1:9/account", 1);

    GUI_LookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        const auto library = sandbox.home().getChildFile ("Zorvan library");
        library.createDirectory();
        Solvi::JsonFile family (Solvi::Paths::familySettingsFile ("Zorvan"));
        family.set ("/library_folder", library.getFullPathName());
        family.set ("/deep_verified", true);
        family.save();

        Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        Solvi::ServerLogin login (Solvi::Paths::appDataFolder(), "depot", "https://127.0.0.1:9");
        ProductManager manager (login, settings);
        Host host (settings);
        Metadata metadata (manager, login);
        ProgressFormatter formatter (manager);
        GUI_IconLoader iconLoader (manager, metadata);
        Controller controller (host, manager);

        manager.processOwnedProducts (makeCatalog());

        // Every card has its cover, some downloaded, some on the way.
        juce::Image icon (juce::Image::ARGB, 216, 216, true);
        {
            juce::Graphics g (icon);
            g.setColour (juce::Colour (0xff57c6f6));
            g.fillEllipse (20.0f, 20.0f, 176.0f, 176.0f);
        }
        const auto images = Solvi::deriveIconImages (icon);
        int n = 0;
        for (const auto id : manager.getProductIds())
        {
            auto& product = manager.getProduct (id);
            product.installState = n % 3 == 0 ? ProductManager::installed : ProductManager::notInstalled;
            product.progress = n % 3 == 0 ? 1.0 : 0.0;
            product.images = images;
            product.iconRequested = product.iconLoaded = true;
            ++n;
        }

        GUI_FamilyPage page (manager, controller, metadata, formatter, iconLoader, "Zorvan");
        page.setBounds (0, 0, windowWidth - 168 - 14, windowHeight - 42);
        juce::Image frame (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);

        // The window's backdrop lies behind the page, and a scroll repaints it too.
        struct Window final : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (Palette::content); }
        } window;
        GUI_Background background;
        background.setTopLeftPosition (0, 0);
        window.setBounds (page.getBounds());
        window.addAndMakeVisible (background);
        window.addAndMakeVisible (page);

        const auto paint = [&]
        {
            juce::Graphics g (frame);
            window.paintEntireComponent (g, false);
        };

        // The page's first frame draws every visible card for the first time.
        const auto firstStart = Clock::now();
        paint();
        const auto firstFrame = millisecondsSince (firstStart);

        // A display shows 60 frames a second: what is left of a frame's time after its
        // work is idle, and the page's own work between frames runs then, as in the window.
        const auto idleUntilNextFrame = [] (Clock::time_point frameStart)
        { Solvi::test::pumpMessagesUntil ([frameStart] { return millisecondsSince (frameStart) >= 1000.0 / 60.0; }, 100); };

        // Scrolls from the top to the bottom, 60 px per frame. A frame that is slow in every
        // scroll is slow by the page's doing; one that is slow in one of them, by the
        // machine's (this one shares its cores): each frame counts with its median.
        auto& viewport = page.getGrid().getViewport();
        const auto bottom = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
        constexpr int scrolls = 3;
        std::vector<Times> frames;
        Times everyFrame;
        for (int round = 0; round < scrolls; ++round)
        {
            // Each scroll starts from the top of a page already shown, as the first does.
            if (round > 0)
            {
                viewport.setViewPosition (0, 0);
                paint();
                idleUntilNextFrame (Clock::now());
            }

            size_t index = 0;
            for (int y = 0; y <= bottom; y += 60, ++index)
            {
                const auto start = Clock::now();
                viewport.setViewPosition (0, y);
                page.getGrid().updateContent();
                paint();
                frames.resize (std::max (frames.size(), index + 1));
                frames[index].ms.push_back (millisecondsSince (start));
                everyFrame.ms.push_back (frames[index].ms.back());
                idleUntilNextFrame (start);
            }
        }
        Times scroll;
        for (auto& times : frames)
            scroll.ms.push_back (times.median());

        // One letter typed, then taken back, over and over, at the top of the page.
        viewport.setViewPosition (0, 0);
        auto* header = page.getExpHeader();
        Times typing;
        const char* letters[] = { "a", "e", "k", "s", "z" };
        for (int i = 0; i < 40; ++i)
        {
            const auto text = i % 2 == 0 ? juce::String (letters[(i / 2) % 5]) : juce::String();
            const auto start = Clock::now();
            header->getSearchBox().onTextChange (text);
            paint();
            typing.ms.push_back (millisecondsSince (start));
            idleUntilNextFrame (start);
        }

        std::printf ("page of %d expansions at %d x %d, %zu frames from top to bottom, %d scrolls:\n", expansionCount, windowWidth,
                     windowHeight, scroll.ms.size(), scrolls);
        std::printf ("  the page's first frame: %.2f ms\n", firstFrame);
        std::printf ("  relayout and repaint per frame: median %.2f ms, worst %.2f ms (goal: under 8 ms)\n", scroll.median(), scroll.worst());
        std::printf ("  the single slowest of all %zu frames: %.2f ms\n", everyFrame.ms.size(), everyFrame.worst());
        std::printf ("  one letter typed into the search box, filtered and painted: median %.2f ms, worst %.2f ms (goal: under 16 ms)\n",
                     typing.median(), typing.worst());
        manager.stopAll();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
