// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ExpHeader.h"

#include "ui/screens/Controller.h"
#include "products/ProductFilters.h"
#include "products/ProductManager.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

namespace
{
// Lays out the header's controls and turns their events into callbacks for the page or calls on
// the manager and controller. A filter menu choice travels as an item number: createFilterMenu
// adds a base to the mode, and applyFilterMenuResult takes it off, stores the mode and reports
// both modes. The download display follows the formatter instead, whose notifications run update,
// which shows or hides the bar and the cancel button and repaints the line above them.
constexpr int filterResultBase = 100, sortResultBase = 200;
}

GUI_ExpHeader::GUI_ExpHeader (ProductManager& manager, ProgressFormatter& f, Controller& c)
    : productManager (manager), formatter (f), controller (c)
{
    setSize (0, height);
    addAndMakeVisible (title);

    searchBox.onTextChange = [this] (const juce::String& text)
    {
        if (onSearchChange != nullptr)
            onSearchChange (text);
    };
    addAndMakeVisible (searchBox);

    filterButton.setButtonText ("Filter");
    filterButton.setColours (Palette::separator, Palette::text);
    filterButton.onClick = [this]
    {
        // The menu returns at once and may outlive the header, hence the weak reference in its
        // callback.
        createFilterMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&filterButton),
                                          [weak = juce::WeakReference<GUI_ExpHeader> (this)] (int result)
                                          {
                                              if (auto* self = weak.get())
                                                  self->applyFilterMenuResult (result);
                                          });
    };
    addAndMakeVisible (filterButton);

    menuButton.setIconName (Solvi::Icons::menu);
    menuButton.setColours (Palette::separator, Palette::text);
    menuButton.onClick = [this]
    {
        // No result callback is needed, since each bulk item carries its own action.
        createBulkMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
    };
    addAndMakeVisible (menuButton);

    viewButton.onChange = [this] (bool iconView)
    {
        if (onViewChange != nullptr)
            onViewChange (iconView);
    };
    addAndMakeVisible (viewButton);

    progressBar.setTrackColour (Palette::dark.withAlpha (0.2f));
    addChildComponent (progressBar);

    cancelButton.setIconName (Solvi::Icons::cancel);
    cancelButton.setColours (juce::Colours::transparentBlack, juce::Colour (0xffff662a));
    cancelButton.onClick = [this] { controller.stopAllDownloads (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    addChildComponent (cancelButton);

    // The callback holds a plain this, so the destructor must remove the subscription.
    formatter.addSubscriber (this, [this] { update(); });
    update();
}

GUI_ExpHeader::~GUI_ExpHeader()
{
    formatter.removeSubscriber (this);
}

// Only stores the modes: calling onFilterChange here would lead back into
// GUI_FamilyPage::setModes, which calls this.
void GUI_ExpHeader::setModes (int newFilterMode, int newSortMode)
{
    filterMode = newFilterMode;
    sortMode = newSortMode;
}

juce::PopupMenu GUI_ExpHeader::createFilterMenu()
{
    juce::PopupMenu menu;

    const auto addChoices = [&menu] (const std::vector<ProductFilters::Choice>& choices, int base, int current)
    {
        for (const auto& choice : choices)
        {
            // The count check keeps a separator from opening the menu.
            if (choice.startsGroup && menu.getNumItems() > 0)
                menu.addSeparator();
            // Filter mode 3 becomes 103 and sort mode 1 becomes 201. Filter modes must stay below
            // 100, or they would be read as sort modes.
            menu.addItem (base + choice.mode, choice.label, true, choice.mode == current);
        }
    };

    addChoices (ProductFilters::filterChoices(), filterResultBase, filterMode);
    addChoices (ProductFilters::sortChoices(), sortResultBase, sortMode);
    return menu;
}

void GUI_ExpHeader::applyFilterMenuResult (int result)
{
    // Sort results also exceed the filter base, so they are tested first. A dismissed menu gives 0
    // and reports nothing.
    if (result >= sortResultBase)
        sortMode = result - sortResultBase;
    else if (result >= filterResultBase)
        filterMode = result - filterResultBase;
    else
        return;

    if (onFilterChange != nullptr)
        onFilterChange (filterMode, sortMode);
}

juce::PopupMenu GUI_ExpHeader::createBulkMenu()
{
    // Each action walks its own copy: the list may change while the work is queued.
    const auto ids = productIds;
    // The actions capture the manager and not this, so they do not depend on the header still
    // being there.
    auto& manager = productManager;

    juce::PopupMenu menu;
    menu.addItem ("Install All", [ids, &manager]
    {
        for (const auto id : ids)
            manager.download (id, false);
    });
    menu.addItem ("Update All", [ids, &manager]
    {
        // Products not installed are fetched here as well as outdated ones; those in other states
        // are skipped.
        for (const auto id : ids)
            if (const auto state = manager.getProduct (id).installState; state == ProductManager::outdated || state == ProductManager::notInstalled)
                manager.download (id, false);
    });
    menu.addSeparator();
    menu.addItem ("Verify All", [ids, &manager]
    {
        for (const auto id : ids)
            manager.verifyProduct (id, true, true);
    });
    menu.addItem ("Uninstall All", [ids, &c = controller] { c.uninstallAll (ids); });
    return menu;
}

void GUI_ExpHeader::update()
{
    const auto waiting = productManager.hasWaitingDownloads();
    progressBar.setVisible (waiting);
    cancelButton.setVisible (waiting);
    progressBar.setFraction (formatter.getFraction());
    // The download line is painted by the header itself, so showing or hiding the children would
    // not refresh it.
    repaint();
}

void GUI_ExpHeader::paint (juce::Graphics& g)
{
    if (! productManager.hasWaitingDownloads())
        return;

    // The line sits above the bar, drawn 2 pixels further in at both ends.
    formatter.createDownloadLine (getLookAndFeel(), juce::Colour (0xffacbdd5).withAlpha (0.6f))
        .draw (g, juce::Rectangle<float> (232.0f, 0.0f, (float) getWidth() - 324.0f, 26.0f));
}

void GUI_ExpHeader::resized()
{
    title.setBounds (0, 0, 471, 40);
    // 40 + 14 + 47 makes 101, the fixed height, so a change to these rows must change that
    // constant too.
    searchBox.setBounds (0, title.getBottom() + 14, 472, 47);
    filterButton.setBounds (searchBox.getRight() + 10, searchBox.getY(), 85, 47);
    menuButton.setBounds (filterButton.getRight() + 10, searchBox.getY(), 47, 47);
    progressBar.setBounds (230, 28, juce::jmax (0, getWidth() - 320), 4);
    // The button ends 4 pixels above the bar and 4 pixels before its right end.
    cancelButton.setBounds (progressBar.getRight() - 4 - 13, progressBar.getY() - 4 - 13, 13, 13);

    // The view switch ends where the last card of a full row ends.
    const auto width = getWidth();
    // This margin holds when no row of the loop fits, as in narrow windows.
    auto right = width - 20;
    // Tries row ends from the widest down: at width 960, m = 7 gives 997, too wide, and m = 6
    // gives 825, which is taken.
    for (auto m = width / 137; m >= 6; --m)
    {
        const auto r = 172 * (m - 1) - 35;
        if (r <= width)
        {
            right = r;
            break;
        }
    }
    viewButton.setTopLeftPosition (right - viewButton.getWidth(), filterButton.getBottom() - viewButton.getHeight());
}
