// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diagnostics/Logging.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** The log window: every line of the run with a coloured badge per level, "Clear" and
    "Save to Desktop". Closing hides it. Its bounds and level filter live in a small JSON
    file beside the application's settings.
*/
class LoggingWindow final : public juce::DocumentWindow,
                            public Logging::View
{
public:
    /** What the requesting component lends the window. */
    struct Settings
    {
        float scale = 1.0f;
        int rowHeight = 22;
        juce::Font font { 17.6f };
        std::function<std::unique_ptr<juce::LookAndFeel>()> makeLookAndFeel;
    };

    /** The list, its buttons and the rows' model. */
    class Content final : public juce::Component,
                          private juce::ListBoxModel
    {
    public:
        Content (Logging& log, const Settings& settings);

        /** Copies the log's entries that pass the clear time and the level filter. */
        void refresh();

        /** Hides every line written before the current second. */
        void clear();

        int getNumRows() override;
        juce::String getRowText (int row) const;

        juce::ListBox& getList() noexcept { return list; }
        juce::TextButton& getClearButton() noexcept { return clearButton; }
        juce::TextButton& getSaveButton() noexcept { return saveButton; }

        void resized() override;
        void paint (juce::Graphics&) override;

    private:
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        juce::String getNameForRow (int row) override;

        Logging& log;
        juce::Font font;
        juce::ListBox list;
        juce::TextButton clearButton { "Clear" }, saveButton { "Save to Desktop" };
        std::vector<Logging::Entry> rows;
        juce::int64 clearTime = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    LoggingWindow (Logging& log, const Settings& settings);
    ~LoggingWindow() override;

    /** The file holding "/window_pos" and "/log_level". */
    static juce::File positionFile();

    /** Bounds and level read from the position file, defaults where it is missing,
        unreadable or off every display. */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        int level = 0;
    };
    static Placement readPlacement (const juce::File& file, float scale,
                                    const juce::Array<juce::Rectangle<int>>& workAreas,
                                    juce::Rectangle<int> primaryWorkArea);

    Content& getContent() noexcept { return *content; }

    void refresh() override;
    void setVisible (bool shouldBeVisible) override;
    void closeButtonPressed() override;
    float getDesktopScaleFactor() const override;
    void visibilityChanged() override;

private:
    void savePlacement();

    Logging& log;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    float scale = 1.0f;
    Content* content = nullptr;
    bool visibilityEverChanged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoggingWindow)
};

/** The log window for `component`: created on first use with the component's scale and
    look and feel, hidden until shown. */
LoggingWindow& getLogWindow (juce::Component& component);

/** Creates the log window with explicit settings, or returns the existing one. */
LoggingWindow& getLogWindow (const LoggingWindow::Settings& settings);
} // namespace Solvi
