// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "platform/SingleInstanceLock.h"
#include "products/DownloadConditions.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"

#include <memory>
#include <set>

namespace Solvi
{
class CurlManager;
}

namespace cli
{
/** The core services set up as the application sets them up, over the same settings,
    session files and product state: the server session always, and the product manager
    and the metadata service once the products are loaded. Runs on the message thread
    (the program's main thread).
*/
class DepotSession final : private Metadata::Host
{
public:
    enum class SignIn
    {
        signedIn,
        noSession,  // no stored session to resume
        refused,    // the server said no; getSignInError() has its words
        unreachable // no answer; getSignInError() says so
    };

    DepotSession();
    ~DepotSession() override;

    //==============================================================================
    /** Signs in with e-mail and password. */
    SignIn signIn (const juce::String& email, const juce::String& password);

    /** Signs in with the stored session cookies. */
    SignIn resumeSession();

    /** The server's refusal, or "Unable to connect to " + the server's host. */
    const juce::String& getSignInError() const noexcept { return signInError; }

    /** "Unable to connect to " + the content server's host. */
    static juce::String unreachableText();

    /** Signs out at the server; false when the server could not be reached. */
    bool signOut();

    Solvi::ServerLogin& getLogin() noexcept { return login; }
    Solvi::JsonFile& getSettings() noexcept { return settings; }

    //==============================================================================
    /** Takes the per-user lock the application holds, so that the two never manage the
        same folders at once; false when the application (or another client) runs. */
    bool lockAgainstOtherInstances();

    /** Who holds the lock lockAgainstOtherInstances() did not get: "Solvi Depot" (the
        window, also when it gave no name) or "depot". */
    static juce::String lockHolder();

    /** Builds the product manager, hands it the stored folders and options, loads the
        owned products, their file lists, and waits for the quick check of each; false
        when the catalog did not arrive. */
    bool loadProducts();

    /** Offline: builds the product manager over the catalog stored at the last sign-in
        and the last known states, with the quick check of each product whose file list is
        cached; false when no catalog is stored for the session's account. */
    bool loadStoredProducts();

    /** Valid after loadProducts() or loadStoredProducts(). */
    ProductManager& getManager() noexcept { return *manager; }

    /** Runs the message loop until no job is left in the manager's queue and pools and no
        message waits (posted follow-ups, such as the check after an installer, have then
        been queued and run), nor any download held for the download window; why it waits
        for the window is printed once. */
    void waitUntilIdle();

    /** Downloads run whatever the stored download window says (--now). Valid after
        loadProducts(). */
    void ignoreDownloadWindow() { conditions->ignoreWindow(); }

    /** The product with this id or name (ignoring case), or null when none or several
        match; `ambiguous` tells the two apart. */
    product::Instance* findByIdOrName (const juce::String& text, bool& ambiguous);

private:
    SignIn finishSignIn (std::function<int (Solvi::ServerLogin::Callback)> start);
    void createManager();
    void loadFileLists();

    // Metadata::Host: the manager's answers, plus a count of the requests still running.
    product::Instance* findProduct (int id) override;
    void fileListRequestsChanged (int delta) override;
    void cachedFileListArrived (int id) override;

    std::shared_ptr<Solvi::CurlManager> curl;
    Solvi::JsonFile settings;
    Solvi::ServerLogin login;
    Solvi::SingleInstanceLock instanceLock{"Solvi_Depot"};
    std::unique_ptr<ProductManager> manager;
    std::unique_ptr<DownloadConditions> conditions;
    std::unique_ptr<Metadata> metadata;
    juce::String signInError;

    int fileListRequests = 0;
    std::set<int> awaitingCheck;

    JUCE_DECLARE_NON_COPYABLE (DepotSession)
};
} // namespace cli
