// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DepotSession.h"

#include "cli/Commands.h"
#include "cli/EventLoop.h"
#include "diagnostics/Logging.h"
#include "diagnostics/StartupLog.h"
#include "modules/Network/CurlManager.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/SignInRetry.h"
#include "platform/Paths.h"
#include "products/StoredOptions.h"

namespace cli
{
namespace
{
/** Waits for the answer to the owned-products request. */
struct CatalogWait final : ProductManager::Listener
{
    explicit CatalogWait (ProductManager& m) : manager (m) { manager.addListener (this); }
    ~CatalogWait() override { manager.removeListener (this); }

    void catalogAnswered() override { arrived = true; }

    ProductManager& manager;
    bool arrived = false;
};

/** Tells when a product's state was reported, after a given moment. */
struct StateWatch final : ProductManager::Listener
{
    explicit StateWatch (std::set<int>& ids) : awaiting (ids) {}
    void productStateChanged (int id) override { awaiting.erase (id); }
    std::set<int>& awaiting;
};

constexpr int catalogTimeoutMs = 60000;
constexpr int interruptedEndMs = 10000;
} // namespace

DepotSession::DepotSession()
    : curl (Solvi::CurlManager::getInstance()),
      login (Solvi::Paths::appDataFolder(), "depot", Solvi::contentServerUrl())
{
    const auto appData = Solvi::Paths::appDataFolder();
    appData.createDirectory();
    settings.setFile (appData.getChildFile ("settings.json"));
}

DepotSession::~DepotSession()
{
    // The metadata workers call into the manager: they stop first. The manager writes
    // lastKnownState.json as it goes.
    metadata.reset();
    manager.reset();
}

//==============================================================================
DepotSession::SignIn DepotSession::signIn (const juce::String& email, const juce::String& password)
{
    return finishSignIn (
        [this, email, password] (Solvi::ServerLogin::Callback done)
        { return login.loginWithCredentials (email, password, {}, std::move (done)); });
}

DepotSession::SignIn DepotSession::resumeSession()
{
    return finishSignIn ([this] (Solvi::ServerLogin::Callback done)
                         { return login.loginWithCookies (std::move (done)); });
}

DepotSession::SignIn
DepotSession::finishSignIn (std::function<int (Solvi::ServerLogin::Callback)> start)
{
    signInError.clear();

    // Shared with the callback, which may still come after an interrupt ended the wait.
    struct Outcome
    {
        bool finished = false;
        Solvi::DownloadManager::DownloadResult result;
    };
    const auto outcome = std::make_shared<Outcome>();

    const auto id = start (
        [outcome] (const Solvi::DownloadManager::DownloadResult& result)
        {
            outcome->result = result;
            outcome->finished = true;
        });

    if (id < 0)
        return SignIn::noSession;

    runMessagesUntil ([outcome] { return outcome->finished; });

    // The same judgement as the application's: only no answer at all is "unreachable".
    switch (outcome->finished ? Solvi::SignInRetry::classify (outcome->result, login.getLastError())
                              : Solvi::SignInRetry::Outcome::unreachable)
    {
        case Solvi::SignInRetry::Outcome::signedIn:
            return SignIn::signedIn;
        case Solvi::SignInRetry::Outcome::refused:
            signInError = login.getLastError();
            if (signInError.isEmpty())
                signInError = "Sign-in refused (HTTP " + juce::String (outcome->result.httpCode) + ")";
            return SignIn::refused;
        case Solvi::SignInRetry::Outcome::unreachable:
            break;
    }

    signInError = unreachableText();
    return SignIn::unreachable;
}

juce::String DepotSession::unreachableText()
{
    return "Unable to connect to " + juce::URL (Solvi::contentServerUrl()).getDomain();
}

bool DepotSession::signOut()
{
    if (login.logout() < 0)
        return false;

    runMessagesUntil ([this] { return login.getPendingRequestId() < 0; });
    return login.getLastError().isEmpty() && login.getCookieHeader().isEmpty();
}

//==============================================================================
bool DepotSession::lockAgainstOtherInstances()
{
    return instanceLock.tryEnter ("depot");
}

juce::String DepotSession::lockHolder()
{
    const auto holder = Solvi::SingleInstanceLock::holderOf ("Solvi_Depot");
    return holder.isEmpty() ? juce::String ("Solvi Depot") : holder;
}

void DepotSession::createManager()
{
    manager = std::make_unique<ProductManager> (login, settings);
    metadata = std::make_unique<Metadata> (static_cast<Metadata::Host&> (*this), login);

    applyStoredOptions (*manager, settings);
    conditions = std::make_unique<DownloadConditions> (*manager, settings);
    // Completion is reported on the terminal; a desktop notification would be closed
    // again as the manager goes, when depot ends.
    manager->setShowNotifications (false);
}

bool DepotSession::loadProducts()
{
    createManager();

    // What the application does on "load_data".
    CatalogWait loaded (*manager);
    manager->reset();
    manager->stopAll();
    manager->refreshProducts();

    if (!runMessagesUntil ([&loaded] { return loaded.arrived; }, catalogTimeoutMs))
        return false;

    if (manager->getProductIds().isEmpty() && login.getLastError().isNotEmpty())
        return false;

    loadFileLists();
    return true;
}

bool DepotSession::loadStoredProducts()
{
    createManager();
    manager->setServerReachable (false);
    if (!manager->showStoredCatalog (login.getUsername()))
        return false;

    // Cached file lists apply at once; the others are asked for and fail at once too, so
    // the products without one keep their last known state.
    loadFileLists();
    return true;
}

void DepotSession::loadFileLists()
{
    StateWatch watch (awaitingCheck);
    manager->addListener (&watch);

    // As the product page does: a current cached list is applied at once, any other is
    // fetched; either way a quick check follows, which reports the product's state.
    for (const auto id : manager->getProductIds())
        if (metadata->requestProductJson (manager->getProduct (id), {}))
            cachedFileListArrived (id);

    runMessagesUntil ([this] { return fileListRequests == 0 && awaitingCheck.empty(); },
                      catalogTimeoutMs);

    manager->removeListener (&watch);
    awaitingCheck.clear();
}

void DepotSession::waitUntilIdle()
{
    // A download keeps its queue entry until its end has been handled here, and the other
    // jobs post their follow-ups before they end: once nothing is queued, no job runs and
    // no message waits, nothing more will come.
    const auto idle = [this] { return manager->getQueueSize() == 0 && manager->hasNoJobs(); };
    juce::String told;
    const auto idleAndNothingHeld = [this, &idle, &told]
    {
        const auto waiting = manager->getWaitingReason();
        if (waiting.isNotEmpty() && waiting != told)
            printLine (waiting + " (--now starts at once)");
        told = waiting;
        return idle() && waiting.isEmpty();
    };

    if (runMessagesUntilSettled (idleAndNothingHeld))
        return;

    // Interrupted: stop the downloads, keeping what arrived, and let the ends come through.
    manager->cancelAll (false, "stopped: interrupted");
    runMessagesUntilSettled (idle, interruptedEndMs, false);
}

product::Instance* DepotSession::findByIdOrName (const juce::String& text, bool& ambiguous)
{
    ambiguous = false;

    if (text.containsOnly ("0123456789") && text.isNotEmpty())
        return manager->findProduct (text.getIntValue());

    product::Instance* found = nullptr;
    const auto wanted = text.replaceCharacter ((juce::juce_wchar)0x00a0, ' ').trim();

    for (const auto id : manager->getProductIds())
    {
        auto& product = manager->getProduct (id);
        if (product.name.replaceCharacter ((juce::juce_wchar)0x00a0, ' ').equalsIgnoreCase (wanted))
        {
            ambiguous = found != nullptr;
            if (ambiguous)
                return nullptr;
            found = &product;
        }
    }

    return found;
}

//==============================================================================
product::Instance* DepotSession::findProduct (int id)
{
    return manager->findProduct (id);
}

void DepotSession::fileListRequestsChanged (int delta)
{
    fileListRequests += delta;
    manager->fileListRequestsChanged (delta);
}

void DepotSession::cachedFileListArrived (int id)
{
    awaitingCheck.insert (id);
    manager->cachedFileListArrived (id);
}
} // namespace cli
