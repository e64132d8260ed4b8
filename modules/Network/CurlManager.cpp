// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/CurlManager.h"

#include <curl/curl.h>

namespace Solvi
{
CurlManager::CurlManager()
{
    const juce::ScopedLock sl (lock);
    curl_global_init (CURL_GLOBAL_ALL);
}

CurlManager::~CurlManager()
{
    const juce::ScopedLock sl (lock);
    curl_global_cleanup();
}

std::shared_ptr<CurlManager> CurlManager::getInstance()
{
    // Only a weak reference lives here, so the library is cleaned up when the last
    // owner goes, and set up again for the next one.
    static juce::SpinLock spin;
    static std::weak_ptr<CurlManager> current;

    const juce::SpinLock::ScopedLockType sl (spin);

    if (auto alive = current.lock())
        return alive;

    std::shared_ptr<CurlManager> created (new CurlManager());
    current = created;
    return created;
}
} // namespace Solvi
