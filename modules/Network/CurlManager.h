// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Solvi
{
/** libcurl's process-wide set-up, alive while anybody holds it: the first owner
    initialises the library, the last one to let go cleans it up. Its lock also
    serialises the creation of libcurl handles across threads, and it keeps the TLS
    sessions and name lookups that every handle of the process shares.
*/
class CurlManager
{
public:
    /** The shared owner; creates the manager (and initialises libcurl) when none lives. */
    static std::shared_ptr<CurlManager> getInstance();

    ~CurlManager();

    /** Held while multi and easy handles are created. */
    juce::CriticalSection& getLock() noexcept { return lock; }

    /** Lets `easy` resume the TLS sessions of earlier connections (and reuse their name
        lookups): a request after the first, on a new connection, then skips the
        certificate exchange of a full handshake. libcurl offers a session only to the
        server and the TLS settings it came from, and every handle verifies its peer. The
        handle must be cleaned up while its owner still holds this manager. */
    void shareSessions (CURL* easy) const;

private:
    CurlManager();

    static void lockShared (CURL*, curl_lock_data, curl_lock_access, void* manager);
    static void unlockShared (CURL*, curl_lock_data, void* manager);

    juce::CriticalSection lock;
    CURLSH* share = nullptr;
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];

    JUCE_DECLARE_NON_COPYABLE (CurlManager)
};
} // namespace Solvi
