// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/LoggingWindow.h"

#include "platform/Paths.h"
#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
namespace
{
    // Shows the log's entries in a list and keeps the window's place between runs. The content
    // works on its own copy of the entries, which refresh takes under the log's lock, filtered by
    // level and clear time; the list then paints from that copy. The window reads its bounds and
    // level from a JSON file when constructed and writes the bounds back when destroyed. The
    // getLogWindow functions hand the window to the log as its view and return that same window on
    // later calls.
    const juce::Colour listBackground { 0xff13161b };
    const juce::Colour buttonText { 0xffacbdd5 };

    struct LevelColours
    {
        juce::Colour badge, text;
    };

    // An unknown level gets a transparent badge, which the row painter takes as "no badge", and
    // white text.
    LevelColours coloursFor (int level)
    {
        switch (level)
        {
            case logDebug:   return { juce::Colour (0xffebfd5a), juce::Colours::black };
            case logInfo:    return { juce::Colour (0xff43a047), juce::Colours::white };
            case logWarning: return { juce::Colour (0xffecbf54), juce::Colours::black };
            case logError:   return { juce::Colour (0xfffc5454), juce::Colours::black };
            default:         return { juce::Colours::transparentBlack, juce::Colours::white };
        }
    }

    const juce::Rectangle<int> fallbackBounds { 100, 100, 600, 800 };
} // namespace

//==============================================================================
LoggingWindow::Content::Content (Logging& l, const Settings& settings)
    : log (l), font (settings.font)
{
    list.setModel (this);
    list.setRowHeight (settings.rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, listBackground);
    list.setOutlineThickness (0);
    addAndMakeVisible (list);

    for (auto* button : { &clearButton, &saveButton })
    {
        button->setColour (juce::TextButton::textColourOffId, buttonText);
        button->setColour (juce::TextButton::textColourOnId, buttonText);
        addAndMakeVisible (button);
    }

    clearButton.onClick = [this] { clear(); };
    saveButton.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<LoggingWindow>())
            log.saveSupportFile (window->getName(), true);
    };

    refresh();
}

void LoggingWindow::Content::refresh()
{
    rows.clear();

    {
        // The lock is held only while copying. Painting and row counting use the copy, so they
        // need no lock and entries added later cannot shift rows under the list.
        const juce::ScopedLock sl (log.getLock());
        const auto minLevel = log.getMinLevel();

        for (const auto& entry : log.getEntries())
            if (entry.time >= clearTime && entry.level >= minLevel)
                rows.push_back (entry);
    }

    // The list has to learn the new row count before it can scroll to the last row.
    list.updateContent();

    if (! rows.empty())
        list.scrollToEnsureRowIsOnscreen ((int) rows.size() - 1);

    repaint();
}

void LoggingWindow::Content::clear()
{
    // Lines of the clicked second stay: they may have been written after the click.
    clearTime = juce::Time::currentTimeMillis() / 1000;
    refresh();
}

int LoggingWindow::Content::getNumRows()
{
    return (int) rows.size();
}

juce::String LoggingWindow::Content::getRowText (int row) const
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return {};

    const auto& entry = rows[(size_t) row];
    // Entries carry whole seconds, while juce::Time counts milliseconds.
    return juce::Time (entry.time * 1000).formatted ("%H:%M:%S") + " - " + entry.text;
}

juce::String LoggingWindow::Content::getNameForRow (int row)
{
    return getRowText (row);
}

void LoggingWindow::Content::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask for rows past the end to fill its empty space, so the index is checked
    // before use.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return;

    const auto text = getRowText (row);
    const auto colours = coloursFor (rows[(size_t) row].level);

    g.setFont (font);

    if (! colours.badge.isTransparent())
    {
        // The badge follows the text with 4 pixels on either side, but never runs past the row: a
        // text 200 wide gets a badge of 208, or less in a narrower list.
        const auto badgeWidth = juce::jmin ((float) width, (float) font.getStringWidthFloat (text) + 8.0f);
        g.setColour (colours.badge);
        g.fillRoundedRectangle (0.0f, 1.0f, badgeWidth, (float) height - 2.0f, 3.0f);
    }

    g.setColour (colours.text);
    g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

void LoggingWindow::Content::paint (juce::Graphics& g)
{
    g.fillAll (listBackground.interpolatedWith (juce::Colours::white, 0.05f));
}

void LoggingWindow::Content::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromTop (juce::jmin (40, getHeight()));

    // All sizes are clamped so that a tiny window gives no negative bounds. The room is what
    // remains after three gaps of 7. At a width of 600 the buttons get their full 56 and 116; at
    // 100 the room is 79, so "Clear" gets 26 and "Save to Desktop" 53.
    const auto buttonHeight = juce::jmin (26, juce::jmax (0, strip.getHeight() - 7));
    const auto room = juce::jmax (0, strip.getWidth() - 3 * 7);
    const auto clearWidth = juce::jmin (56, room / 3);
    const auto saveWidth = juce::jmin (116, room - clearWidth);

    clearButton.setBounds (7, 7, clearWidth, buttonHeight);
    saveButton.setBounds (strip.getRight() - 7 - saveWidth, 7, saveWidth, buttonHeight);
    list.setBounds (area);
}

//==============================================================================
LoggingWindow::LoggingWindow (Logging& l, const Settings& settings)
    : juce::DocumentWindow ({}, listBackground, juce::DocumentWindow::closeButton, false),
      log (l),
      scale (settings.scale)
{
    if (settings.makeLookAndFeel)
    {
        lookAndFeel = settings.makeLookAndFeel();
        setLookAndFeel (lookAndFeel.get());
    }

    setUsingNativeTitleBar (true);
    setResizable (true, true);

    auto ownContent = std::make_unique<Content> (log, settings);
    // The window owns the content; this plain pointer is kept for refresh and getContent and is
    // valid as long as the content is set.
    content = ownContent.get();
    setContentOwned (ownContent.release(), false);

    juce::Array<juce::Rectangle<int>> workAreas;
    juce::Rectangle<int> primary;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    for (const auto& display : displays.displays)
        workAreas.add (display.userArea);

    // Without a primary display the rectangle stays empty at the origin, which puts the fallback
    // at 100, 100.
    if (const auto* main = displays.getPrimaryDisplay())
        primary = main->userArea;

    const auto placement = readPlacement (positionFile(), scale, workAreas, primary);
    log.setMinLevel (placement.level);
    setBounds (placement.bounds);
}

LoggingWindow::~LoggingWindow()
{
    // A window that was never shown leaves the stored position alone.
    if (visibilityEverChanged)
        savePlacement();

    // The content goes first and the look and feel is detached next, because the lookAndFeel
    // member is destroyed before the base class, which would otherwise still refer to it.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

float LoggingWindow::getDesktopScaleFactor() const
{
    // This override replaces JUCE's own factor, so the global scale has to be multiplied in here.
    return scale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

juce::File LoggingWindow::positionFile()
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto name = "logging_window_" + executable.getFileNameWithoutExtension().replace (" ", "_") + ".json";
    // The executable's name is part of the file name, so applications with different names keep
    // separate positions.
    return Paths::roamingSolviFolder().getChildFile (name);
}

LoggingWindow::Placement LoggingWindow::readPlacement (const juce::File& file, float scaleFactor,
                                                       const juce::Array<juce::Rectangle<int>>& workAreas,
                                                       juce::Rectangle<int> primaryWorkArea)
{
    Placement placement { fallbackBounds, 0 };
    const auto stored = juce::JSON::parse (file.loadFileAsString());

    // A missing file or broken JSON gives no object, and the defaults stay: the fallback bounds
    // and level 0.
    if (auto* object = stored.getDynamicObject())
    {
        juce::StringArray tokens;
        tokens.addTokens (object->getProperty ("/window_pos").toString(), " ", {});
        tokens.removeEmptyStrings();

        // JUCE puts "fs" in front of the bounds of a full-screen window. "fs 40 60 800 600" is
        // thus read as position 40, 60 and size 800 by 600, and the window opens at its normal
        // size.
        if (tokens[0] == "fs")
            tokens.remove (0);

        const juce::Rectangle<int> bounds (tokens[0].getIntValue(), tokens[1].getIntValue(),
                                           tokens[2].getIntValue(), tokens[3].getIntValue());

        // Missing or non-numeric tokens read as 0, so a damaged entry fails this check as well as
        // a window too small to use.
        if (bounds.getWidth() > 199 && bounds.getHeight() > 199)
            placement.bounds = bounds;

        const auto level = object->getProperty ("/log_level");
        if (level.isInt() || level.isInt64() || level.isDouble())
            placement.level = (int) level;
    }

    // The stored bounds are in the window's own units, so they are scaled before the comparison
    // with the work areas. At 1.5, bounds of 100, 100, 600, 800 become 150, 150, 900, 1200, whose
    // bottom at 1350 does not fit a height of 1080. One area must hold the whole window; lying
    // across two displays is not enough.
    const auto scaled = placement.bounds.toFloat() * scaleFactor;

    for (const auto& area : workAreas)
        if (area.toFloat().contains (scaled))
            return placement;

    // Only the bounds are replaced; a level read from the file is kept.
    placement.bounds = fallbackBounds.withPosition (primaryWorkArea.getTopLeft() + juce::Point<int> (100, 100));
    return placement;
}

void LoggingWindow::savePlacement()
{
    const auto file = positionFile();
    auto stored = juce::JSON::parse (file.loadFileAsString());

    if (stored.getDynamicObject() == nullptr)
        stored = juce::var (new juce::DynamicObject());

    // Only this property is set on the object read from the file, so "/log_level" and anything
    // else in it survives.
    stored.getDynamicObject()->setProperty ("/window_pos", getWindowStateAsString());

    // Existing CR LF pairs are reduced to LF first, or they would end up with two CRs. The null
    // line ending below makes JUCE write the text as it is.
    const auto text = juce::JSON::toString (stored, false).replace ("\r\n", "\n").replace ("\n", "\r\n");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
}

void LoggingWindow::refresh()
{
    content->refresh();
}

void LoggingWindow::setVisible (bool shouldBeVisible)
{
    // The native window is made when first shown: some window systems map a window the
    // moment it exists, and this one stays hidden until the user asks for it.
    if (shouldBeVisible && ! isOnDesktop())
        addToDesktop();

    juce::DocumentWindow::setVisible (shouldBeVisible);
}

void LoggingWindow::closeButtonPressed()
{
    setVisible (false);
}

void LoggingWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    visibilityEverChanged = true;
}

//==============================================================================
LoggingWindow& getLogWindow (const LoggingWindow::Settings& settings)
{
    auto& log = *Logging::getInstance();

    // With a window already there, the settings passed in are ignored.
    if (auto* existing = dynamic_cast<LoggingWindow*> (log.getView()))
        return *existing;

    auto window = std::make_unique<LoggingWindow> (log, settings);
    // The reference is taken before the move, which leaves the pointer empty.
    auto& result = *window;
    log.setView (std::move (window));
    return result;
}

LoggingWindow& getLogWindow (juce::Component& component)
{
    // The component's own scale, combined with every parent's transform.
    auto transform = juce::AffineTransform();
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        transform = transform.followedBy (c->getTransform());

    LoggingWindow::Settings settings;
    // This is the length of the transformed x unit vector, so moves and rotations do not count. A
    // component scaled by 1.5 in a parent scaled by 2 gives 3; turned by 90 degrees, mat00 is 0
    // and mat10 carries the scale.
    settings.scale = (float) std::hypot (transform.mat00, transform.mat10);
    settings.rowHeight = 22;
    // The window's own look and feel also gives the rows their font.
    auto lookAndFeel = std::make_shared<std::unique_ptr<juce::LookAndFeel>> (std::make_unique<Solvi::LookAndFeel>());
    settings.font = static_cast<Solvi::LookAndFeel&> (**lookAndFeel).getFont (0.8f * 22.0f);
    // std::function needs a copyable callable, which a captured unique_ptr would prevent, hence
    // the shared_ptr around it. The look and feel can be handed out only once; a second call would
    // return null.
    settings.makeLookAndFeel = [lookAndFeel] { return std::move (*lookAndFeel); };
    return getLogWindow (settings);
}
} // namespace Solvi
