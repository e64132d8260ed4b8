// SPDX-License-Identifier: GPL-3.0-or-later
// The action messages the product manager, the server session and the main component post,
// and the product manager's reports of errors and long tasks.
#include "app/MainComponent.h"

#include "diagnostics/Logging.h"
#include "products/StoredCatalog.h"

void MainComponent::actionListenerCallback (const juce::String& message)
{
    if (message == "show_login")
    {
        // The stored session was refused: its catalog does not stay behind the sign-in,
        // where another account may be signed in next.
        if (productManager.isShowingStoredCatalog (serverLogin.getUsername()))
            productManager.reset();

        Solvi::log ("Sign-in dialog shown", Solvi::logInfo);
        login.setEnabled (true);
        // A sign-out forgets the session's name once the server answered: the address it had
        // stays in the field then (put there at "logout"), ready for "Login again".
        if (serverLogin.getUsername().isNotEmpty())
            login.setEmail (serverLogin.getUsername());
        login.clearPassword();
        login.show (*this);
    }
    else if (message == "hide_login")
    {
        login.hide();
    }
    else if (message == "logout")
    {
        startup.stopRetrying();
        login.setEmail (serverLogin.getUsername());
        StoredCatalog::forget();
        serverLogin.logout();
        showLogout();
    }
    else if (message == "load_data")
    {
        // A catalog shown from disk stays until the server's answer replaces it.
        if (! productManager.isShowingStoredCatalog (serverLogin.getUsername()))
        {
            productManager.reset();
            productManager.stopAll();
        }
        productManager.refreshProducts();
        avatar.loadAvatar (serverLogin.getAvatarFile());
        avatar.setTooltip ("Solvi account\n#" + serverLogin.getUsername() + "\n#" + juce::SystemStats::getComputerName());
    }
    else if (message.startsWith ("verifycontent:"))
    {
        hideDialog();
        if (message.contains ("fail:"))
            showPage (-2);
    }
    else if (message.startsWith ("scroll:"))
    {
    }
    else if (message.startsWith ("permission_error:"))
    {
        showDialog ("File Permission Error", permissionErrorText (message), "OK");
    }
    else if (message.startsWith ("install:start:"))
    {
        showDialog ("Install", "Installing " + message.fromFirstOccurrenceOf ("install:start:", false, false), {});
    }
    else if (message.startsWith ("install:finished"))
    {
        hideDialog();
    }
    else if (message.startsWith ("fix:start"))
    {
        showDialog ("File Permissions", "Fixing file permissions, please wait.", {});
    }
    else if (message.startsWith ("fix:finished"))
    {
        hideDialog();
    }
    else if (message == "firstrun:start")
    {
        showProgressDialog ("First Run", "Checking existing expansions, please wait a moment.\n\n\n");
    }
    else if (message == "firstrun:end")
    {
        hideProgressDialog();
        productManager.startFirstRunOrAutoUpdates();
    }
    else if (message.startsWith ("firstrun:status:"))
    {
        progress = message.fromLastOccurrenceOf (":", false, false).getDoubleValue();
    }
}

juce::String MainComponent::permissionErrorText (const juce::String& message)
{
    // The folder between the prefix and the text may itself hold ":", so the text is found
    // by its own beginning; a message of another shape shows all that follows the prefix.
    const auto details = message.fromFirstOccurrenceOf ("permission_error:", false, false);
    const auto start = details.indexOf (":Failed to download");
    return start >= 0 ? details.substring (start + 1) : details.fromLastOccurrenceOf (":", false, false);
}

void MainComponent::showProgressDialog (const juce::String& title, const juce::String& text)
{
    progress = 0.0;
    progressBar.setSize (400, 25);
    showDialog (title, text, {});
    getDialog().addComponent (&progressBar, true);
}

void MainComponent::hideProgressDialog()
{
    hideDialog();
    getDialog().removeComponent (&progressBar);
}

void MainComponent::errorReported (const juce::String& message)
{
    showDialog ("Error", message, "OK");
}

void MainComponent::taskStateChanged (ProductManager::Task task, ProductManager::State state, float value)
{
    if (task != ProductManager::Task::moveContentFolder)
        return;

    switch (state)
    {
        case ProductManager::State::started:
            showProgressDialog ("Move Content", "Moving content folder, please wait a moment.\n\n\n");
            break;
        case ProductManager::State::progress:
            progress = value;
            break;
        case ProductManager::State::finished:
            hideProgressDialog();
            break;
    }
}
