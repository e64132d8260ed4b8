// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_PluginHeader.h"

#include "ui/screens/Controller.h"
#include "ui/screens/ProductStateStyle.h"
#include "catalog/Metadata.h"
#include "platform/FileVersion.h"
#include "products/PluginLocations.h"
#include "products/ProductFilters.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/PictureFile.h"

namespace
{
// Shows one product, the first of the ids it is given, as a button, a version line, a menu and a
// painted panel. setPlugins() sets the ids and refreshes the controls through update(), which also
// runs whenever the product manager reports a change to the shown product. Pictures take a slower
// path: they are requested once when the shown id changes, read from the image cache, and read
// again on the message thread when a request completes. Until ids are set, painting, the menu and
// the button's action do nothing.
constexpr const char* downloadIcon = "download-arrow.svg";
constexpr const char* checkIcon = "check-circle-solid.svg";
} // namespace

GUI_PluginHeader::GUI_PluginHeader (ProductManager& manager, Controller& c, Metadata& m)
    : controller (c), productManager (manager), metadata (m)
{
    setSize (0, height);
    setTitle ("plugin");
    setDescription ("plugin");

    title.setSize (471, 74);
    addAndMakeVisible (title);

    versionLabel.setSize (153, 15);
    versionLabel.setJustificationType (juce::Justification::bottomRight);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff677483));
    versionLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (versionLabel);

    menuButton.setIconName (Solvi::Icons::menu);
    menuButton.setColours (juce::Colour (0xff344253).withAlpha (0.5f), Palette::text);
    // The menu is built at the click, so its items reflect the product's state at that moment.
    menuButton.onClick = [this] { createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton)); };
    addAndMakeVisible (menuButton);

    actionButton.setIconName (downloadIcon);
    actionButton.onClick = [this]
    {
        if (! ids.empty())
            controller.download (ids.front());
    };
    addAndMakeVisible (actionButton);

    // Registered last, when the controls that update() writes to have been set up; the destructor
    // undoes it.
    productManager.addListener (this);
}

GUI_PluginHeader::~GUI_PluginHeader()
{
    productManager.removeListener (this);
}

void GUI_PluginHeader::setPlugins (const std::vector<int>& newIds)
{
    // Must precede update(), which reads the ids. An empty list leaves the controls and pictures
    // as they were, but paint() then draws nothing.
    ids = newIds;
    update();

    // The first showing asks for the pictures, drawn once they arrive, and for the file
    // list: a plug-in has no card to ask for it, and without the check that follows the
    // list its state stays unknown and the button disabled.
    const auto id = getShownId();
    // State changes and repeated calls with the same plug-in ask for nothing again. Only the last
    // id is remembered, so going from A to B and back to A asks for A a second time.
    if (id != 0 && id != requestedFor)
    {
        requestedFor = id;
        const auto& product = productManager.getProduct (id);
        metadata.requestFileList (product);
        // The callback may run after the header is gone, hence the weak reference. The async
        // update merges arrivals that come close together into one reload.
        for (const auto& url : { product.depotLogo, product.depotScreenshot })
            if (url.isNotEmpty())
                metadata.requestIcon (url, [weak = juce::WeakReference<GUI_PluginHeader> (this)]
                {
                    if (auto* self = weak.get())
                        self->triggerAsyncUpdate();
                });
        // Shows at once what the cache already holds, and replaces the pictures of the plug-in
        // shown before.
        loadImages();
    }
}

void GUI_PluginHeader::update()
{
    if (ids.empty())
        return;

    const auto& product = productManager.getProduct (ids.front());
    // Back to the defaults first: an earlier state may have left the button disabled or with the
    // check icon, and not every case below sets both.
    actionButton.setEnabled (true);
    actionButton.setIconName (downloadIcon);

    switch (product.installState)
    {
        case ProductManager::notInstalled: actionButton.setButtonText ("Install"); break;
        case ProductManager::installed:
            actionButton.setButtonText ("Latest Version");
            actionButton.setIconName (checkIcon, Palette::green);
            break;
        case ProductManager::outdated:     actionButton.setButtonText ("Update"); break;
        default:
            actionButton.setButtonText ("Install");
            actionButton.setEnabled (false);
            break;
    }

    // Any job other than a download sets the progress back to zero, so no partly filled button
    // stays behind.
    actionButton.setProgress (product.jobState == ProductManager::downloading ? static_cast<double> (product.progress) : 0.0);

    auto version = product.version;
    if (product.installState == ProductManager::outdated)
    {
        juce::String installed;
        // The first candidate that exists decides, even if its version cannot be read. The disk is
        // searched only for an outdated product.
        for (const auto& file : pluginCandidateFiles (product, productManager.getVst2Folder()))
            if (file.existsAsFile())
            {
                installed = Solvi::getFileVersion (file.getFullPathName());
                break;
            }

        // With 1.2.0 on disk and 1.3.0 in the catalog, both are shown with an arrow between them;
        // equal versions are shown once, and an unreadable one leaves the catalog version alone.
        if (installed.isNotEmpty())
            version = installed == product.version ? installed : installed + juce::String::fromUTF8 (" \xe2\x86\x92 ") + product.version;
    }
    versionLabel.setText (version, juce::dontSendNotification);
    repaint();
}

// The actions capture the controller and the id by value, not the header: a menu left open still
// acts on the plug-in it was opened for, and the controller has to outlive it.
juce::PopupMenu GUI_PluginHeader::createMenu()
{
    juce::PopupMenu menu;
    if (ids.empty())
        return menu;

    const auto id = ids.front();
    const auto& product = productManager.getProduct (id);
    const int state = product.installState;
    auto* c = &controller;

    menu.addItem ("Install", state == ProductManager::notInstalled || state == ProductManager::outdated, false,
                  [c, id] { c->download (id); });
    menu.addItem ("Uninstall", state == ProductManager::installed || state == ProductManager::outdated, false,
                  [c, id] { c->deleteProduct (id); });
    menu.addItem ("Verify", product.jobState == ProductManager::idle, false, [c, id] { c->deepVerify (id); });
    menu.addItem ("Version History", [c, id] { c->versionHistory (id); });
    // Disabled on purpose: it only informs.
    menu.addItem (ProductStateStyle::fileListOrigin (productManager.getFileListSigner (id)), false, false, [] {});
    return menu;
}

void GUI_PluginHeader::productStateChanged (int id)
{
    if (id == getShownId())
        update();
}

void GUI_PluginHeader::productProgressChanged (int id)
{
    if (id == getShownId())
        update();
}

//==============================================================================
std::unique_ptr<juce::Drawable> GUI_PluginHeader::loadImage (const juce::String& url, bool recolourLogo) const
{
    if (url.isEmpty())
        return {};

    auto drawable = Solvi::loadPictureFile (Metadata::imageCacheFile (url));
    // Replaces this one exact colour; parts of the logo in other colours keep theirs.
    if (drawable != nullptr && recolourLogo)
        drawable->replaceColour (juce::Colour (0xffe0e0e8), Palette::text);
    return drawable;
}

void GUI_PluginHeader::loadImages()
{
    if (ids.empty())
        return;

    const auto& product = productManager.getProduct (ids.front());
    logo = loadImage (product.depotLogo, true);
    picture = loadImage (product.depotScreenshot, false);
}

void GUI_PluginHeader::paint (juce::Graphics& g)
{
    if (ids.empty())
        return;

    const auto& product = productManager.getProduct (ids.front());
    const auto width = (float) getWidth();

    g.setColour (Palette::separator);
    // Begins below the 74 pixel title and ends at 74 + 158 = 232, the fixed height of the
    // component.
    g.fillRoundedRectangle ({ 0.0f, 74.0f, width, 158.0f }, 4.0f);

    // Picture, gap, logo and text share what is left of the "Menu" button.
    auto budget = juce::jmax (0.0f, (float) menuButton.getX() - 20.0f);
    auto x = 10.0f;

    if (picture != nullptr)
    {
        const auto bounds = picture->getDrawableBounds();
        // The width follows from the fixed height: a 400 x 200 picture becomes 138 * 400 / 200 =
        // 276 wide, or the budget if that is less. A picture without height takes no room.
        const auto pictureWidth = juce::jmin (bounds.getHeight() > 0 ? 138.0f * bounds.getWidth() / bounds.getHeight() : 0.0f, budget);
        const juce::Rectangle<float> area (x, 84.0f, pictureWidth, 138.0f);
        {
            // Fills the area, so a picture narrowed by the budget is cropped by the clip, not
            // squeezed. The saved state lifts the clip again before the text is drawn.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (area, 4.0f);
            g.reduceClipRegion (clip);
            picture->drawWithin (g, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination, 1.0f);
        }
        budget -= pictureWidth;
        x += pictureWidth;
    }

    // Capped so that the budget never turns negative.
    const auto gap = juce::jmin (20.0f, budget);
    budget -= gap;
    x += gap;

    auto textArea = juce::Rectangle<float> (x, 84.0f, budget, 138.0f);

    if (logo != nullptr)
    {
        const juce::Rectangle<float> strip (x, 114.0f, budget, 30.0f);
        logo->drawWithin (g, strip, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

        const auto logoBounds = logo->getDrawableBounds();
        // The width the logo really takes in the strip, needed to place the badge: a 200 x 50 logo
        // is 120 wide, so the badge starts 130 after x.
        const auto logoWidth = logoBounds.getHeight() > 0 ? juce::jmin (budget, 30.0f * logoBounds.getWidth() / logoBounds.getHeight()) : 0.0f;

        const auto isNew = ProductFilters::isNew (product, juce::Time::getCurrentTime());
        if (product.installState == ProductManager::outdated || isNew)
        {
            const juce::Rectangle<float> badge (x + logoWidth + 10.0f, 117.5f, 60.0f, 23.0f);
            const juce::Colour colour (0xfffaa020);
            // The cast picks the overload that counts alpha from 0 to 255; 0x4d is 77, about 30
            // percent.
            g.setColour (colour.withAlpha ((juce::uint8) 0x4d));
            g.fillRoundedRectangle (badge, 3.0f);
            g.setColour (colour);
            g.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 12.0f));
            g.drawText (product.installState == ProductManager::outdated ? "UPDATE" : "NEW", badge, juce::Justification::centred, false);
        }

        // The description moves below the logo strip, still ending at 222.
        textArea = { x, 154.0f, budget, 68.0f };
    }

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 17.0f));
    // At most ten lines, and a minimum scale of 1.0 keeps the letters from being squeezed.
    g.drawFittedText (product.depotDescription, textArea.toNearestInt(), juce::Justification::topLeft, 10, 1.0f);
}

void GUI_PluginHeader::resized()
{
    const auto w = getWidth();
    versionLabel.setTopRightPosition (w - 30, 117);
    actionButton.setBounds (w - 183, 134, 153, 38);
    // Placed from the action button, whose bounds must be set first. paint() takes its budget from
    // this position: at a width of 900 the button starts at 669, leaving 649.
    menuButton.setBounds (actionButton.getX() - 10 - 38, 134, 38, 38);
}
