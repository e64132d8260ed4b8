// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SettingsOptions.h"

#include "common/ByteFormat.h"
#include "diagnostics/Logging.h"
#include "modules/Network/SignedDocuments.h"
#include "platform/DesktopScale.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

#include <algorithm>

namespace
{
// Each row pairs a switch's text with the settings key it is bound to.
struct Option
{
    const char* text;
    const char* key;
};

// The order is fixed by switchClicked(), which hands index 1 to the product manager as the
// notification flag and index 2 as the auto-update flag. Index 0 is only stored, so a new entry
// belongs at the end unless those numbers change with it.
const Option options[] = {
    { "Confirm delete and cancel actions", "/confirmDestructive" },
    { "Show notifications on download completion", "/notifications" },
    { "Automatically update products", "/autoupdate" },
};

// The speeds offered, in bytes per second as the window's speed texts count them.
constexpr juce::int64 megabyte = 1000 * 1000;
// Kept in ascending order with 0 first, because the constructor finds the place for an extra
// stored value with a binary search.
const juce::int64 offeredLimits[] = { 0, 1 * megabyte, 2 * megabyte, 5 * megabyte, 10 * megabyte, 20 * megabyte, 50 * megabyte, 100 * megabyte };

// The scales offered, in percent; 0 follows the desktop.
const int offeredScales[] = { 0, 100, 125, 150, 175, 200, 250, 300 };

// Zero and below read as "No limit"; other values are formatted in steps of 1000, to match the
// megabyte above.
juce::String limitText (juce::int64 bytesPerSecond)
{
    return bytesPerSecond <= 0 ? juce::String ("No limit") : Solvi::formatBytes (bytesPerSecond, 1000, 1, true) + "/s";
}
} // namespace

// Fills every control from the stored settings. Selections are made without notification, so
// opening the page neither saves nor applies anything. Both references are kept and must outlive
// the panel.
GUI_SettingsOptions::GUI_SettingsOptions (Solvi::JsonFile& s, ProductManager& manager)
    : GUI_SettingsPanel ("Advanced", "advanced"), settings (s), productManager (manager), windowRow (s), proxyChoice (s)
{
    addAndMakeVisible (windowRow);
    addAndMakeVisible (proxyChoice);

    // The flags reached the product manager with the other stored options when the main
    // component started; the switches show the same keys.
    for (int i = 0; i < (int) std::size (options); ++i)
    {
        auto* toggle = switches.add (new Solvi::IOSToggle (options[i].text));
        toggle->setToggleState (settings.get (options[i].key, true), juce::dontSendNotification);
        // The index is captured by value and serves both `switches` and `options`, which share one
        // order.
        toggle->onClick = [this, i] { switchClicked (i); };
        addAndMakeVisible (toggle);
    }

    // A limit stored by hand that is none of the offered ones is offered too.
    const auto stored = juce::jmax ((juce::int64) 0, settings.get ("/download_limit", (juce::int64) 0));
    // The list must stay sorted and hold the stored value before the box is filled. A stored
    // 3000000 lands between the entries for 2 and 5 megabytes; a negative one has already become 0
    // and matches "No limit".
    limits.assign (std::begin (offeredLimits), std::end (offeredLimits));
    if (std::find (limits.begin(), limits.end(), stored) == limits.end())
        limits.insert (std::upper_bound (limits.begin(), limits.end(), stored), stored);

    // Item ids start at 1 because a ComboBox reserves 0 for "nothing selected". Items are added in
    // the vector's order, so an item's index is also its index in `limits`, which limitChosen()
    // relies on.
    for (size_t i = 0; i < limits.size(); ++i)
        limitBox.addItem (limitText (limits[i]), (int) i + 1);
    limitBox.setSelectedItemIndex ((int) (std::find (limits.begin(), limits.end(), stored) - limits.begin()), juce::dontSendNotification);
    limitBox.setTitle ("Download speed limit");
    limitBox.onChange = [this] { limitChosen(); };

    limitLabel.setBorderSize ({});
    // Written like the switches' texts above it.
    limitLabel.setColour (juce::Label::textColourId, Palette::text);
    limitLabel.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 13.0f));
    addAndMakeVisible (limitLabel);
    addAndMakeVisible (limitBox);

    // A percentage stored by hand within the range is offered too; one outside it counts
    // as automatic, as DesktopScale::decide reads it.
    auto chosen = settings.get ("/scale", 0);
    // Must come before the search below, so that an out-of-range percentage selects the automatic
    // entry instead of being added to the list.
    if (chosen < Solvi::DesktopScale::minimumPercent || chosen > Solvi::DesktopScale::maximumPercent)
        chosen = 0;
    scales.assign (std::begin (offeredScales), std::end (offeredScales));
    if (std::find (scales.begin(), scales.end(), chosen) == scales.end())
        scales.insert (std::upper_bound (scales.begin(), scales.end(), chosen), chosen);

    // Read once here, so the percentage shown beside "Automatic" is the desktop's at the time the
    // panel was built.
    const auto desktop = Solvi::DesktopScale::ofDesktop (Solvi::DesktopScale::readDesktop());
    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (scales[i] == 0 ? "Automatic (" + Solvi::DesktopScale::toPercentText (desktop) + ")"
                                         : Solvi::DesktopScale::toPercentText (scales[i] / 100.0),
                          (int) i + 1);
    scaleBox.setSelectedItemIndex ((int) (std::find (scales.begin(), scales.end(), chosen) - scales.begin()), juce::dontSendNotification);
    scaleBox.setTitle ("Scale");
    scaleBox.onChange = [this] { scaleChosen(); };

    const auto variable = Solvi::DesktopScale::overrideVariable;
    // Runs after the box is filled, so that the forced value replaces the text of the stored
    // choice. Nothing is written to "/scale", and the stored choice counts again once the variable
    // is gone.
    if (const auto forced = Solvi::DesktopScale::parseOverride (juce::SystemStats::getEnvironmentVariable (variable, {})))
    {
        scaleLabel.setText ("Scale (set by " + juce::String (variable) + ")", juce::dontSendNotification);
        scaleBox.setText (Solvi::DesktopScale::toPercentText (*forced), juce::dontSendNotification);
        scaleBox.setEnabled (false);
    }

    scaleLabel.setBorderSize ({});
    scaleLabel.setColour (juce::Label::textColourId, Palette::text);
    // Takes the font set on limitLabel above, so that label has to be set up first.
    scaleLabel.setFont (limitLabel.getFont());
    addAndMakeVisible (scaleLabel);
    addAndMakeVisible (scaleBox);

    // Read when the page opens: the pinned keys are files a package update can change.
    const auto pinned = Solvi::PinnedKeys::load();
    juce::StringArray ids;
    // Revoked keys are left out. If every pinned key is revoked, the list is empty and the line
    // reads as if none were pinned.
    for (const auto& key : pinned.keys)
        if (pinned.revoked.count (key.id()) == 0)
            ids.add (key.id());
    signingLabel.setText (ids.isEmpty() ? juce::String ("Content is not signed: no publisher key is pinned")
                                        : "Content is signed: publisher " + juce::String (ids.size() == 1 ? "key " : "keys ")
                                              + ids.joinIntoString (", ") + " pinned",
                          juce::dontSendNotification);
    signingLabel.setBorderSize ({});
    signingLabel.setColour (juce::Label::textColourId, Palette::text);
    signingLabel.setFont (limitLabel.getFont());
    addAndMakeVisible (signingLabel);
}

// Stores the choice first, then applies it to the running interface and logs what came of it.
void GUI_SettingsOptions::scaleChosen()
{
    const auto index = scaleBox.getSelectedItemIndex();
    // The index is -1 when no item is selected, and nothing is stored then.
    if (! juce::isPositiveAndBelow (index, (int) scales.size()))
        return;

    const auto percent = scales[(size_t) index];
    settings.set ("/scale", percent);
    settings.save();
    Solvi::log (Solvi::InterfaceScale::describe (Solvi::InterfaceScale::applyChoice (percent)), Solvi::logInfo);
}

// The new limit is saved for the next start and also handed to the product manager, which would
// otherwise keep the old one for this session.
void GUI_SettingsOptions::limitChosen()
{
    const auto index = limitBox.getSelectedItemIndex();
    if (! juce::isPositiveAndBelow (index, (int) limits.size()))
        return;

    const auto bytesPerSecond = limits[(size_t) index];
    settings.set ("/download_limit", bytesPerSecond);
    settings.save();
    productManager.setDownloadLimit (bytesPerSecond);
}

// Every switch is stored under its key; the confirmation switch at index 0 has no flag to pass on.
void GUI_SettingsOptions::switchClicked (int index)
{
    const auto on = switches[index]->getToggleState();
    settings.set (options[index].key, on);
    settings.save();

    if (index == 1)
        productManager.setShowNotifications (on);
    else if (index == 2)
        productManager.setAutoUpdate (on);
}

// The heights must add up to panelHeight. Three switches of 20 + 15 and three rows of 24 + 11 make
// 35 * 6 = 210, followed by the proxy's height, a gap of 11 and 24 for the signing line. In a
// panel that is too short, the rows at the end are the ones that shrink.
void GUI_SettingsOptions::resized()
{
    RowStack rows (*this);
    for (auto* toggle : switches)
    {
        toggle->setBounds (rows.take (20));
        rows.skip (15);
    }

    windowRow.setBounds (rows.take (24));
    rows.skip (11);

    auto row = rows.take (24);
    // Cutting the box off first leaves the rest of the row's width to the label.
    limitBox.setBounds (row.removeFromRight (150));
    limitLabel.setBounds (row);
    rows.skip (11);

    row = rows.take (24);
    scaleBox.setBounds (row.removeFromRight (150));
    scaleLabel.setBounds (row);
    rows.skip (11);

    proxyChoice.setBounds (rows.take (GUI_ProxyChoice::height));
    rows.skip (11);

    signingLabel.setBounds (rows.take (24));
}
