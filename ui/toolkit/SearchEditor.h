// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/IconTextEditor.h"
#include "ui/toolkit/PathButton.h"

#include <functional>

namespace Solvi
{
/** A search field that opens a list of earlier searches below itself when it is clicked. */
class SearchEditor : public IconTextEditor
{
public:
    /** One earlier search: pressing it puts it into the field; its button forgets it. */
    class HistoryRow : public juce::Component
    {
    public:
        HistoryRow (SearchEditor& owner, const juce::String& entry);
        ~HistoryRow() override;

        const juce::String& getEntry() const noexcept   { return entry; }
        PathButton& getDeleteButton() noexcept          { return deleteButton; }
        bool isHighlighted() const noexcept             { return highlighted; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        /** Hears the mouse over the whole row, the delete button included. */
        struct RowMouse : public juce::MouseListener
        {
            std::function<void()> onEnter, onExit, onDown;
            void mouseEnter (const juce::MouseEvent&) override { if (onEnter) onEnter(); }
            void mouseExit (const juce::MouseEvent&) override  { if (onExit) onExit(); }
            void mouseDown (const juce::MouseEvent&) override  { if (onDown) onDown(); }
        };

        SearchEditor& owner;
        juce::String entry;
        PathButton deleteButton { "delete" };
        RowMouse mouse;
        bool highlighted = false;
    };

    static constexpr int maximumRows = 10;

    SearchEditor (const juce::String& icon, const juce::String& name = {});
    ~SearchEditor() override;

    //==============================================================================
    /** Where the earlier searches come from, newest first. */
    std::function<juce::StringArray()> historySource;

    /** Called with an entry whose delete button was pressed. */
    std::function<void (const juce::String&)> onRemoveEntry;

    void setRowHeight (int height)                      { rowHeight = height; }
    int getRowHeight() const noexcept                   { return rowHeight; }

    bool isListOpen() const noexcept                    { return listOpen; }
    int getNumRows() const noexcept                     { return rows.size(); }
    HistoryRow* getRow (int index) const                { return rows[index]; }

    /** Rebuilds the list from the history source, filtered by the text, and opens it. */
    void rebuildHistory();

    /** Takes an entry into the field and closes the list shortly after. */
    void chooseEntry (const juce::String& entry);

    /** Forgets an entry and shows the list again without it. */
    void removeEntry (const juce::String& entry);

    /** Empties the field, telling its listeners. */
    void clear();

    void resized() override;

private:
    void closeList();
    void mouseDown (const juce::MouseEvent&) override;

    juce::OwnedArray<HistoryRow> rows;
    int rowHeight = 30;
    bool listOpen = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SearchEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};
} // namespace Solvi
