// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SettingsFrame.h"

#include "ui/screens/GUI_HeaderText.h"
#include "ui/screens/GUI_SettingsFamilies.h"
#include "ui/screens/GUI_SettingsOptions.h"
#include "ui/screens/GUI_SettingsPaths.h"

namespace
{
/** The existing component when it is a T, else none (and the existing one is deleted). */
template <typename T>
T* reuse (juce::Component* existing)
{
    // With no existing component the cast gives null and deleting null does nothing, so a cell
    // that is still empty ends the same way as one holding another type: the caller builds a new
    // panel.
    if (auto* same = dynamic_cast<T*> (existing))
        return same;
    delete existing;
    return nullptr;
}
} // namespace

GUI_SettingsFrame::GUI_SettingsFrame (Solvi::JsonFile& s, Controller& c, ProductManager& manager)
    : settings (s), controller (c), productManager (manager)
{
    grid.horizontalSpacing = 35;
    grid.verticalSpacing = 35;
    grid.setWantsKeyboardFocus (false);
    grid.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    grid.getViewport().setScrollBarThickness (12);
    addAndMakeVisible (grid);

    productManager.addListener (this);
    // The model is set last, once the grid's spacing is in place, since the grid may ask for its
    // items from here on.
    grid.setModel (this);
}

GUI_SettingsFrame::~GUI_SettingsFrame()
{
    // The frame registered itself in its constructor; unless it leaves here, the manager would
    // call into a destroyed component.
    productManager.removeListener (this);
}

juce::Component* GUI_SettingsFrame::getPanel (int index) const
{
    auto* holder = grid.getItemComponent (index);
    // An index the grid has no component for gives null, so callers must test the result.
    return holder != nullptr ? holder->getCustomComponent() : nullptr;
}

// Existing panels are reused where their type fits the index, so repeated grid updates do not
// rebuild them. Each fixed panel first gets its height with width 0; the shared code at the end
// then sets the width and keeps that height.
juce::Component* GUI_SettingsFrame::refreshComponentForItem (int index, bool, juce::Component* existing)
{
    juce::Component* panel = nullptr;

    switch (index)
    {
        case 0:
            panel = reuse<GUI_SettingsHeader> (existing);
            if (panel == nullptr)
                panel = new GUI_SettingsHeader();
            panel->setSize (0, GUI_SettingsHeader::panelHeight);
            break;
        case 1:
            panel = reuse<GUI_SettingsPaths> (existing);
            if (panel == nullptr)
                panel = new GUI_SettingsPaths (settings, productManager);
            panel->setSize (0, GUI_SettingsPaths::panelHeight);
            break;
        case 2:
            if (auto* families = reuse<GUI_SettingsFamilies> (existing))
            {
                // This panel's height follows its rows, so none is set here and the last setSize
                // reads back the one it has.
                panel = families;
            }
            else
            {
                auto* created = new GUI_SettingsFamilies (controller, productManager);
                // Set only on creation, as a reused panel already carries it. Without it the grid
                // would keep laying out the items around the old height.
                created->onHeightChanged = [this] { grid.updateContent(); };
                panel = created;
            }
            break;
        case 3:
            panel = reuse<GUI_SettingsOptions> (existing);
            if (panel == nullptr)
                panel = new GUI_SettingsOptions (settings, productManager);
            panel->setSize (0, GUI_SettingsOptions::panelHeight);
            break;
        default:
            // Indexes past 3 have no panel. The existing component is this method's to keep or
            // delete, so it must not just be dropped.
            delete existing;
            return nullptr;
    }

    const auto gridWidth = grid.getWidth();
    // Panels are 650 wide from a grid width of 670 on; below that they follow the grid with 20 to
    // spare, so 500 gives 480 and anything under 20 gives 0.
    panel->setSize (gridWidth < 670 ? juce::jmax (0, gridWidth - 20) : 650, panel->getHeight());
    return panel;
}

void GUI_SettingsFrame::taskStateChanged (ProductManager::Task task, ProductManager::State state, float)
{
    // Progress and failure of a move, and other tasks, leave the grid as it is.
    if (task == ProductManager::Task::moveContentFolder && state == ProductManager::State::finished)
        grid.updateContent();
}

void GUI_SettingsFrame::resized()
{
    grid.setBounds (getLocalBounds());
    // The bounds come first, because the panel widths are worked out from the grid's width.
    grid.updateContent();
}

//==============================================================================
GUI_SettingsHeader::GUI_SettingsHeader()
    : title (std::make_unique<GUI_HeaderText> ("Settings"))
{
    addAndMakeVisible (*title);
}

void GUI_SettingsHeader::resized()
{
    title->setBounds (getLocalBounds());
}
