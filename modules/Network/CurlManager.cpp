// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/CurlManager.h"

namespace Solvi
{
CurlManager::CurlManager()
{
    const juce::ScopedLock sl (lock);
    curl_global_init (CURL_GLOBAL_ALL);

    // Handles on many threads use the share at once; libcurl takes these locks around
    // every use of each kind of shared data.
    share = curl_share_init();
    if (share != nullptr
        && (curl_share_setopt (share, CURLSHOPT_LOCKFUNC, &CurlManager::lockShared) != CURLSHE_OK
            || curl_share_setopt (share, CURLSHOPT_UNLOCKFUNC, &CurlManager::unlockShared) != CURLSHE_OK
            || curl_share_setopt (share, CURLSHOPT_USERDATA, this) != CURLSHE_OK
            || curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK
            || curl_share_setopt (share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK))
    {
        // Without it every connection makes a full handshake: slower, nothing else.
        curl_share_cleanup (share);
        share = nullptr;
    }
}

CurlManager::~CurlManager()
{
    const juce::ScopedLock sl (lock);
    if (share != nullptr)
        curl_share_cleanup (share);
    curl_global_cleanup();
}

void CurlManager::shareSessions (CURL* easy) const
{
    if (share != nullptr)
        curl_easy_setopt (easy, CURLOPT_SHARE, share);
}

void CurlManager::lockShared (CURL*, curl_lock_data data, curl_lock_access, void* manager)
{
    static_cast<CurlManager*> (manager)->shareLocks[data].lock();
}

void CurlManager::unlockShared (CURL*, curl_lock_data data, void* manager)
{
    static_cast<CurlManager*> (manager)->shareLocks[data].unlock();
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
