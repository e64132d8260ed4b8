// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductQuestions.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ProductManager;

/** Turns a user's request about one product into work for the product manager, asking
    first where the request could destroy something or cost much download space. The
    cards, the plug-in header, their menus and the settings pages act through it.

    Dialogs are shown through the dialog of the host component (the main component);
    each answer acts on the product as it is when the answer comes. Message thread only. */
class Controller final
{
public:
    Controller (juce::Component& host, ProductManager& productManager);

    /** Installs or updates; asks first for an outdated expansion in development, and offers
        every missing expansion with a main product that is not installed. */
    void download (int id);

    /** Uninstalls after asking. */
    void deleteProduct (int id);

    /** Uninstalls every product of the list that may go, after one question; a busy
        product's work is stopped first. */
    void uninstallAll (const std::vector<int>& ids);

    /** Checks every file and repairs what is wrong; an expansion in development asks first. */
    void deepVerify (int id);

    /** Stops the product's queued or running work; a download asks first. */
    void cancelDownload (int id);

    /** Shows the product's version history in a dialog of its own. */
    void versionHistory (int id);

    /** The stop button of the download headers: asks, then stops every download. With
        `withoutAsking` (Shift held) it only raises or lowers the stop request. */
    void stopAllDownloads (bool withoutAsking);

    /** "Error" with the text. */
    void showError (const juce::String& text);

    /** Moves the family's content to the folder. */
    void relocateLibrary (const juce::String& family, const juce::String& folder);

    /** Makes the folder the family's library folder without moving anything. */
    void changeLibraryFolder (const juce::String& family, const juce::String& folder);

private:
    /** Asks the question; `onAnswer` gets the pressed button's index. */
    void ask (const ProductQuestion& question, std::function<void (int)> onAnswer);

    /** Runs `action` with the manager when the controller still exists. */
    std::function<void (int)> answer (std::function<void (ProductManager&, int)> action, bool clearsStopRequest = true);

    juce::Component& host;
    ProductManager& productManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Controller)
    JUCE_DECLARE_NON_COPYABLE (Controller)
};
