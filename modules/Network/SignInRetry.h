// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/DownloadManager.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Solvi
{
class ServerLogin;

/** Signs in with the stored session again and again while the server cannot be reached,
    waiting twice as long after each try (from one second up to five minutes), until the
    server answers. Runs on the message thread. */
class SignInRetry final : private juce::Timer
{
public:
    enum class Outcome
    {
        signedIn,
        refused,    // the server answered and did not take the session
        unreachable // no answer: no connection, no name, a time-out, or a server error
    };

    /** What a sign-in's result and the session's last error say. A 5xx status counts as
        no answer: a front that answers for a stopped server says nothing of the session. */
    static Outcome classify (const DownloadManager::DownloadResult& result, const juce::String& lastError);

    /** `onAnswer` is told the first signedIn or refused; unreachable tries only set the
        next one. */
    SignInRetry (ServerLogin& login, std::function<void (Outcome)> onAnswer);
    ~SignInRetry() override;

    /** Plans the first try, one shortest delay from now. */
    void start();

    /** Tries at once (a network change, the user's asking), and starts the delays again
        from the shortest; nothing when a try is on its way or the retry is stopped. */
    void retryNow();

    void stop();

    bool isRunning() const noexcept { return running; }

    static constexpr int firstDelayMs = 1000;
    static constexpr int longestDelayMs = 5 * 60 * 1000;

    /** Longer than a sign-in can take to fail: the session's connect time-out and more. */
    static constexpr int answerWaitMs = 10000;

private:
    void timerCallback() override;
    void attempt();

    ServerLogin& login;
    std::function<void (Outcome)> onAnswer;
    int delayMs = firstDelayMs;
    bool running = false, tryInFlight = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SignInRetry)
    JUCE_DECLARE_NON_COPYABLE (SignInRetry)
};
} // namespace Solvi
