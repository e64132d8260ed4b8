// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/SignInRetry.h"

#include "diagnostics/Logging.h"
#include "modules/Network/ServerLogin.h"

namespace Solvi
{
// Repeats the cookie sign-in until the server gives a verdict. The timer or retryNow() leads to
// attempt(), whose reply goes through classify(): signedIn or refused ends the run and reaches
// onAnswer, while unreachable doubles the delay and sets the timer again. The flags running and
// tryInFlight keep stop() and retryNow() apart from a reply still on its way.
SignInRetry::Outcome SignInRetry::classify (const DownloadManager::DownloadResult& result, const juce::String& lastError)
{
    if (result.ok)
        return lastError.isEmpty() ? Outcome::signedIn : Outcome::refused;

    return result.httpCode == 0 || result.httpCode >= 500 ? Outcome::unreachable : Outcome::refused;
}

SignInRetry::SignInRetry (ServerLogin& l, std::function<void (Outcome)> answer)
    : login (l), onAnswer (std::move (answer))
{
}

SignInRetry::~SignInRetry()
{
    stopTimer();
    masterReference.clear();
}

void SignInRetry::start()
{
    running = true;
    delayMs = firstDelayMs;
    startTimer (delayMs);
}

void SignInRetry::retryNow()
{
    if (! running || tryInFlight)
        return;

    delayMs = firstDelayMs;
    log ("Offline: signing in again now", logInfo);
    attempt();
}

void SignInRetry::stop()
{
    running = false;
    stopTimer();
}

void SignInRetry::timerCallback()
{
    stopTimer();
    attempt();
}

void SignInRetry::attempt()
{
    stopTimer();
    tryInFlight = true;
    const auto id = login.loginWithCookies ([weak = juce::WeakReference<SignInRetry> (this)] (const DownloadManager::DownloadResult& result)
    {
        // The reply can outlive this object; the weak reference is then null and nothing of it is
        // touched.
        auto* self = weak.get();
        if (self == nullptr)
            return;

        self->tryInFlight = false;
        if (! self->running)
            return;

        const auto outcome = classify (result, self->login.getLastError());
        if (outcome != Outcome::unreachable)
        {
            // Stopped before the answer is given, so a start() made from within onAnswer is not
            // undone here.
            self->stop();
            log (outcome == Outcome::signedIn ? "Online: signed in again" : "Online: the server refused the stored session", logInfo);
            self->onAnswer (outcome);
            return;
        }

        // Failed tries wait 2, 4, 8 and so on up to 256 s; the next doubling, 512 s, is cut to 300
        // s.
        self->delayMs = juce::jmin (self->delayMs * 2, longestDelayMs);
        log ("Offline: signing in again in " + juce::String (self->delayMs / 1000) + " s", logInfo);
        self->startTimer (self->delayMs);
    });

    // The session's cookies went meanwhile (a sign-out): nothing left to resume.
    if (id < 0)
    {
        // No callback will come to clear the flag, and retryNow() would keep returning early.
        tryInFlight = false;
        stop();
        onAnswer (Outcome::refused);
        return;
    }

    // Stopping all work (a library being moved) drops the session's requests without an
    // answer: the next try then comes anyway, once an answer would surely have arrived.
    startTimer (delayMs + answerWaitMs);
}
} // namespace Solvi
