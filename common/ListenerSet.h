// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace Solvi
{
/** The listeners of an object, called in the order they were added. A listener may
    remove itself or another one from inside its callback: one removed meanwhile is not
    called. Used on one thread (the message thread). */
template <typename Listener>
class ListenerSet
{
public:
    void add (Listener* listener)
    {
        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void remove (Listener* listener)
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    void call (const std::function<void (Listener&)>& callback) const
    {
        const auto snapshot = listeners;

        for (auto* listener : snapshot)
            if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
                callback (*listener);
    }

private:
    std::vector<Listener*> listeners;
};
} // namespace Solvi
