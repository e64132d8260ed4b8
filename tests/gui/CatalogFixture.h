// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/Controller.h"
#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/screens/ProgressFormatter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Solvi::test
{
/** The component that hosts the dialogs, as the main component does. */
struct DialogOwner final : juce::Component, DialogHost::Owner
{
    explicit DialogOwner (JsonFile& settings) : host (*this, &settings) { setSize (1200, 900); }
    DialogHost& getDialogHost() override { return host; }
    DialogHost host;
};

/** One catalog entry of the owned-products document. */
inline nlohmann::json catalogEntry (int id, const char* family, const char* category, const std::string& name)
{
    return { { "PRODUCT_ID", std::to_string (id) }, { "FAMILY", family }, { "CATEGORY", category },
             { "STATUS", "RELEASED" }, { "DISPLAY_NAME", name }, { "LAST_MODIFICATION", "x" },
             { "DEPOT_PARENTS", category == std::string ("exp") ? nlohmann::json::array ({ std::string (family) == "zorvan" ? 100 : 200 })
                                                                 : nlohmann::json::array() } };
}

/** A product manager built from a catalog document, with no server behind it: whatever
    would go to the network goes to a closed loopback port. The pages, the controller and
    the progress display are built on it as the main component builds them. */
class CatalogTest : public ::testing::Test
{
protected:
    /** `server`: where whatever would go to the network goes; by default a closed port. */
    explicit CatalogTest (const juce::String& server = "https://127.0.0.1:9") : serverUrl (server)
    {
        setenv ("SOLVI_DEPOT_SERVER", server.toRawUTF8(), 1);
        setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", (server + "/account").toRawUTF8(), 1);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        sandbox.prepareCheckedLibraries();
    }

    ~CatalogTest() override
    {
        manager.stopAll();
        pumpMessagesFor (20);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Zorvan: main 100, expansions 101-104; Tramor: main 200, expansion 201. Every
        product is not installed and has `size` bytes; none asks for its icon. */
    void loadCatalog (juce::int64 size = 1000000)
    {
        nlohmann::json zorvanExpansions = nlohmann::json::array();
        for (int i = 1; i <= 4; ++i)
            zorvanExpansions.push_back (catalogEntry (100 + i, "zorvan", "exp", "Zorvan Pack " + std::to_string (i)));

        const nlohmann::json catalog = {
            { "families", { "zorvan", "tramor" } },
            { "familyNames", { { "zorvan", "Zorvan" }, { "tramor", "Tramor" } } },
            { "categories", { { "zorvan", { "main", "exp" } }, { "tramor", { "main", "exp" } } } },
            { "data", { { "zorvan", { { "main", { catalogEntry (100, "zorvan", "main", "Zorvan") } }, { "exp", zorvanExpansions } } },
                        { "tramor", { { "main", { catalogEntry (200, "tramor", "main", "Tramor") } },
                                      { "exp", { catalogEntry (201, "tramor", "exp", "Tramor Pads") } } } } } },
        };
        manager.processOwnedProducts (catalog.dump());

        for (const auto id : manager.getProductIds())
        {
            auto& product = manager.getProduct (id);
            product.installState = ProductManager::notInstalled;
            product.totalSize = size;
            product.iconRequested = true;
        }
    }

    ModalDialog& dialog() { return owner.host.getDialog(); }

    /** Waits for the dialog to show; its title then. */
    juce::String shownDialog (int timeoutMs = 2000)
    {
        pumpMessagesUntil ([this] { return owner.host.getDialog().isShown(); }, timeoutMs);
        return owner.host.getDialog().isShown() ? owner.host.getDialog().getTitle() : juce::String();
    }

    juce::String serverUrl;
    Sandbox sandbox;
    GUI_LookAndFeel lookAndFeel;
    JsonFile settings { Paths::appDataFolder().getChildFile ("settings.json") };
    ServerLogin login { Paths::appDataFolder(), "depot", serverUrl };
    ProductManager manager { login, settings };
    DialogOwner owner { settings };
    Metadata metadata { manager, login };
    ProgressFormatter formatter { manager };
    GUI_IconLoader iconLoader { manager, metadata };
    Controller controller { owner, manager };
};
} // namespace Solvi::test
