// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueueRunByDepot.h"

#include "products/StoredQueue.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

GUI_QueueRunByDepot::GUI_QueueRunByDepot()
{
    setOpaque (true);
    // A screen reader says what the picture says; the lines follow as its help text.
    setTitle ("Queue");
    setDescription (runningText);
    readQueue();
    startTimer (1000);
}

void GUI_QueueRunByDepot::timerCallback()
{
    readQueue();
}

void GUI_QueueRunByDepot::readQueue()
{
    // The file depot replaces whole at each change: read, it is always one state or the next.
    StoredQueue queue;
    queue.load (queue.lastWrittenAccount());

    juce::StringArray now;
    for (const auto& entry : queue.getEntries())
        now.add (juce::String (now.size() + 1) + ". " + StoredQueue::describe (entry));
    if (now.isEmpty())
        now.add ("The queue is empty.");

    if (now != lines)
    {
        lines = now;
        setHelpText (lines.joinIntoString ("\n"));
        repaint();
    }
}

void GUI_QueueRunByDepot::paint (juce::Graphics& g)
{
    g.fillAll (Palette::content);

    auto area = getLocalBounds().reduced (Palette::sidebarWidth / 3, 0).withTrimmedTop (36);
    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 40.0f));
    g.drawText ("Queue", area.removeFromTop (50), juce::Justification::centredLeft);

    area.removeFromTop (12);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 16.0f));
    g.drawText (runningText, area.removeFromTop (28), juce::Justification::centredLeft);

    area.removeFromTop (16);
    g.setColour (Palette::muted);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 15.0f));
    for (const auto& line : lines)
        g.drawText (line, area.removeFromTop (26), juce::Justification::centredLeft);
}
