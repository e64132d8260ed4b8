// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/Controller.h"

#include "ui/screens/VersionHistoryDialog.h"
#include "products/FolderChoices.h"
#include "products/ProductManager.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/toolkit/DocumentStyle.h"

namespace
{
/** How a product's version history reads: the documents' style, its second-level headings
    and rules in plain white. */
Solvi::MarkdownViewerComponent::Style productHistoryStyle (juce::LookAndFeel& lookAndFeel)
{
    // The result is a copy, so the two colours changed below apply to the version history alone.
    auto style = Solvi::documentStyle (lookAndFeel);
    style.h2Colour = juce::Colours::white.withAlpha (0.7f);
    style.ruleColour = juce::Colours::white.withAlpha (0.5f);
    return style;
}
} // namespace

// Both arguments are kept as references, so the host and the manager must outlive the controller.
Controller::Controller (juce::Component& h, ProductManager& manager)
    : host (h), productManager (manager)
{
}

// Picks the way a question is shown: one marked alwaysAsked goes straight to the dialog host, any
// other goes to showConfirmation together with confirmSetting.
void Controller::ask (const ProductQuestion& question, std::function<void (int)> onAnswer)
{
    if (question.alwaysAsked)
    {
        // When no dialog host is found, nothing is shown and onAnswer is dropped, so the action
        // behind the question does not run.
        if (auto* dialogs = Solvi::DialogHost::find (&host))
            dialogs->showDialog (question.title, question.text, question.buttons, std::move (onAnswer));
        return;
    }

    Solvi::showConfirmation (&host, question.title, question.text, question.buttons, std::move (onAnswer),
                             ProductQuestions::confirmSetting);
}

// Wraps an action as a dialog callback. The answer comes after the asking method has returned, so
// actions capture ids rather than product references and look the product up again.
std::function<void (int)> Controller::answer (std::function<void (ProductManager&, int)> action, bool clearsStopRequest)
{
    return [weak = juce::WeakReference<Controller> (this), action = std::move (action), clearsStopRequest] (int index)
    {
        // The weak reference is null once the controller is destroyed; the manager is reached only
        // through it, so a late answer then touches neither.
        auto* self = weak.get();
        if (self == nullptr)
            return;

        // The stop request silences the speed display while a question is open.
        if (clearsStopRequest)
            self->productManager.setStopRequestPending (false);

        // Runs for every button, after the stop request was lowered; it is the action that
        // compares the index.
        action (self->productManager, index);
    };
}

//==============================================================================
void Controller::download (int id)
{
    const auto& product = productManager.getProduct (id);

    // An update warning comes before the offer of expansions: once it is asked, this call ends and
    // its answer downloads the product alone.
    if (const auto warning = ProductQuestions::beforeUpdate (product))
    {
        ask (*warning, answer ([id] (ProductManager& manager, int index)
        {
            if (index == 1)
                manager.download (id, false);
        }));
        return;
    }

    if (product.category == "main" && product.installState == ProductManager::notInstalled)
    {
        const auto [count, bytes] = productManager.getMissingExpansions (id);
        if (count > 0)
        {
            // Each answer starts the download. Index 1 passes true; another index passes false,
            // the same call as the plain download at the end.
            ask (ProductQuestions::installAll (product, count, bytes),
                 answer ([id] (ProductManager& manager, int index) { manager.download (id, index == 1); }));
            return;
        }
    }

    productManager.download (id, false);
}

void Controller::deleteProduct (int id)
{
    // Nothing was stopped for this question, so its answer leaves the stop request alone.
    ask (ProductQuestions::beforeUninstall (productManager.getProduct (id)),
         answer ([id] (ProductManager& manager, int index)
                 {
                     if (index == 1)
                         manager.deleteProduct (id);
                 },
                 false));
}

void Controller::uninstallAll (const std::vector<int>& ids)
{
    // The ids are copied into the callback, because the caller's vector may be gone when the
    // answer comes.
    ask (ProductQuestions::beforeUninstallAll ((int) ids.size()), answer ([ids] (ProductManager& manager, int index)
    {
        if (index != 1)
            return;

        for (const auto id : ids)
        {
            // The state is read when the answer comes, so a product that became busy meanwhile is
            // cancelled too. canUninstall is asked after the cancel; a product it refuses is
            // skipped and the loop goes on.
            if (manager.getProduct (id).jobState != ProductManager::idle)
                manager.cancelDownload (id, true);
            if (manager.canUninstall (id))
                manager.deleteProduct (id);
        }
    }, false));
}

void Controller::deepVerify (int id)
{
    const auto warning = ProductQuestions::beforeVerify (productManager.getProduct (id));
    // Without a warning the check starts at once; otherwise the same call waits for index 1.
    if (! warning.has_value())
    {
        productManager.verifyProduct (id, true, true);
        return;
    }

    ask (*warning, answer ([id] (ProductManager& manager, int index)
    {
        if (index == 1)
            manager.verifyProduct (id, true, true);
    }));
}

void Controller::cancelDownload (int id)
{
    const auto& product = productManager.getProduct (id);
    const auto downloading = product.jobState == ProductManager::queued || product.jobState == ProductManager::downloading;

    // Only a download that is not being verified is worth a question. A queued product for which
    // isVerifying is true is cancelled at once.
    if (! downloading || productManager.isVerifying (id))
    {
        productManager.cancelDownload (id, true);
        return;
    }

    // Raised before the question opens and lowered by either answer, since answer() clears it by
    // default. Declining therefore lowers the request and leaves the download uncancelled.
    productManager.setStopRequestPending (true);
    ask (ProductQuestions::beforeCancel (product), answer ([id] (ProductManager& manager, int index)
    {
        if (index == 1)
            manager.cancelDownload (id, true);
    }));
}

void Controller::stopAllDownloads (bool withoutAsking)
{
    if (withoutAsking)
    {
        // Flips the request, so a second call undoes the first; no download is cancelled on this
        // path.
        productManager.setStopRequestPending (! productManager.isStopRequestPending());
        return;
    }

    productManager.setStopRequestPending (true);
    ask (ProductQuestions::beforeStopAll(), answer ([] (ProductManager& manager, int index)
    {
        // The request is already lowered when this runs, and cancelAll needs no ids, so nothing is
        // captured.
        if (index == 1)
            manager.cancelAll (true);
    }));
}

void Controller::versionHistory (int id)
{
    const auto& product = productManager.getProduct (id);
    // A component without a parent is its own top-level component, so the pointer is not null.
    auto& window = *host.getTopLevelComponent();
    VersionHistoryDialog::show (window, product.family.toLowerCase(), product.version, productHistoryStyle (host.getLookAndFeel()));
}

void Controller::showError (const juce::String& text)
{
    Solvi::showError (&host, text);
}

void Controller::relocateLibrary (const juce::String& family, const juce::String& folder)
{
    FolderChoices::relocateLibrary (productManager, family, folder);
}

void Controller::changeLibraryFolder (const juce::String& family, const juce::String& folder)
{
    FolderChoices::changeLibraryFolder (productManager, family, folder);
}
