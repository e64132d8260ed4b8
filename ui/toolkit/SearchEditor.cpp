// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/SearchEditor.h"

#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
// Drops a filtered history list below a text field by growing the component itself. A press on the
// field reaches mouseDown(), which has rebuildHistory() make one row per matching entry and
// enlarge the component to fit. A row reports back through chooseEntry() or removeEntry(), and
// both put off the work that deletes rows until the press has been handled. The delayed calls hold
// weak references, so they do nothing once the editor is gone.
SearchEditor::HistoryRow::HistoryRow (SearchEditor& o, const juce::String& e)
    : owner (o), entry (e)
{
    deleteButton.setIconName (Icons::deleteEntry);
    deleteButton.setMargin (0.3f);
    deleteButton.onClick = [this] { owner.removeEntry (entry); };
    addAndMakeVisible (deleteButton);

    mouse.onEnter = [this] { highlighted = true; repaint(); };
    // Moving from the row onto its button also counts as an exit, so the children are included to
    // keep the highlight.
    mouse.onExit = [this] { highlighted = isMouseOver (true); repaint(); };
    mouse.onDown = [this]
    {
        // The listener also hears the button's presses; without this test, forgetting an entry
        // would choose it too.
        if (! deleteButton.isMouseOver())
            owner.chooseEntry (entry);
    };
    addMouseListener (&mouse, true);
}

SearchEditor::HistoryRow::~HistoryRow()
{
    removeMouseListener (&mouse);
}

void SearchEditor::HistoryRow::resized()
{
    deleteButton.setBounds (getLocalBounds().removeFromRight (getHeight()));
}

void SearchEditor::HistoryRow::paint (juce::Graphics& g)
{
    const auto text = owner.getEditor().findColour (juce::TextEditor::textColourId);

    if (highlighted)
        g.fillAll (text.withAlpha (0.08f));

    auto area = getLocalBounds().toFloat();
    // In a row 30 high this takes a 30 pixel square and trims 9 from each side, leaving a 12 pixel
    // icon.
    const auto iconArea = area.removeFromLeft ((float) getHeight()).reduced ((float) getHeight() * 0.3f);
    g.setColour (text.withMultipliedAlpha (0.6f));

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        g.fillPath (solvi->getIconPath (Icons::clock, iconArea));
        g.setFont (solvi->getFont (500, (float) getHeight() * 0.45f));
    }

    g.setColour (text);
    g.drawText (entry, area.withTrimmedRight ((float) getHeight()), juce::Justification::centredLeft, true);
}

//==============================================================================
SearchEditor::SearchEditor (const juce::String& icon, const juce::String& name)
    : IconTextEditor (icon, name)
{
    getEditor().addMouseListener (this, false);
    // The open list counts as inside, so pressing a row does not make the field give its focus
    // away.
    getEditor().setInsideArea ([this] { return getScreenBounds(); });
}

SearchEditor::~SearchEditor()
{
    getEditor().removeMouseListener (this);
}

void SearchEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &getEditor() && ! listOpen && rowHeight > 0)
        rebuildHistory();
}

void SearchEditor::rebuildHistory()
{
    const auto text = getEditor().getText();
    const auto history = historySource != nullptr ? historySource() : juce::StringArray();

    rows.clear();

    for (const auto& entry : history)
    {
        // Counts rows made, not entries looked at, so entries that fail the filter use up none of
        // the places.
        if (rows.size() >= maximumRows)
            break;

        if (text.isEmpty() || entry.containsIgnoreCase (text))
            addAndMakeVisible (rows.add (std::make_unique<HistoryRow> (*this, entry)));
    }

    listOpen = true;
    setSize (getWidth(), (rows.size() + 1) * rowHeight);
    // setSize() skips resized() when the size is unchanged, and new rows would then have no
    // bounds.
    resized();
}

void SearchEditor::chooseEntry (const juce::String& entry)
{
    getEditor().setText (entry, true);

    juce::Timer::callAfterDelay (10, [weak = juce::WeakReference<SearchEditor> (this)]
    {
        if (auto* self = weak.get())
            self->closeList();
    });
}

void SearchEditor::removeEntry (const juce::String& entry)
{
    if (onRemoveEntry != nullptr)
        onRemoveEntry (entry);

    // The press comes from a row's own button, which the rebuild deletes: rebuild afterwards.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<SearchEditor> (this)]
    {
        if (auto* self = weak.get())
            self->rebuildHistory();
    });
}

void SearchEditor::closeList()
{
    rows.clear();
    listOpen = false;
    setSize (getWidth(), rowHeight);
}

void SearchEditor::clear()
{
    getEditor().setText ({}, true);
}

void SearchEditor::resized()
{
    // The field keeps the first row; the history rows sit below it.
    const auto fieldHeight = listOpen ? rowHeight : getHeight();
    const auto h = fieldHeight;
    // The square at the left, as wide as the field is high, stays free of text.
    getEditor().setBounds (h, 2, getWidth() - h, h - 4);

    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked (i)->setBounds (0, (i + 1) * rowHeight, getWidth(), rowHeight);
}
} // namespace Solvi
