// SPDX-License-Identifier: GPL-3.0-or-later
// Takes part in the named events between Solvi Depot and the plug-ins, from a terminal:
// for plug-in developers who want to see what the application sends, and for the tests,
// which use it as a running plug-in.
#include "platform/GlobalNotifications.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Runs one command on one subject through a GlobalNotifications object and turns the outcome into
// an exit code. The commands that wait register their callbacks, then block in JUCE's dispatch
// loop until a timer stops it or the process ends. "ask" and "plugin" are the two ends of one
// exchange: the first sends a family's question and waits for the common answer, the second
// receives the question and sends that answer.
const char* const usage =
    "usage: solvi-events send <name>\n"
    "       solvi-events listen <name> [--for <seconds>]\n"
    "       solvi-events plugin <family> [--answer-delay <ms>] [--for <seconds>]\n"
    "       solvi-events ask <family>\n"
    "\n"
    "send    pulses the event <name> once (500 ms).\n"
    "listen  prints the name on every pulse of <name>.\n"
    "plugin  behaves as an open plug-in of <family>: answers com.solvi.<family>.ask_is_running\n"
    "        with com.solvi.depot.is_running_yes, and prints \"asked\", \"answered\" and\n"
    "        \"new_content\" as things happen.\n"
    "ask     asks as the application does; prints \"running\" (exit 0) when a plug-in of\n"
    "        <family> answers within 150 ms, else \"not running\" (exit 1).\n"
    "Names and families are used in lower case. Without --for, listening goes on until\n"
    "the program is interrupted.\n";

const juce::String answerName ("com.solvi.depot.is_running_yes");
// The help text states the same 150 ms, so the two have to change together.
constexpr int answerWindowMs = 150;

void say (const juce::String& line)
{
    // std::endl flushes, so a program that reads the output through a pipe sees the line at once.
    std::cout << line << std::endl;
}

/** The value after `option`, or `fallback`. */
int optionValue (const juce::StringArray& arguments, const char* option, int fallback)
{
    // An option in last place has no value and gives the fallback; a value that is not a number
    // reads as 0.
    const auto index = arguments.indexOf (option);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].getIntValue() : fallback;
}

// Must come before runDispatchLoop, which blocks. A negative time sets no timer, so the loop goes
// on.
void stopAfter (int milliseconds)
{
    if (milliseconds >= 0)
        juce::Timer::callAfterDelay (milliseconds, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
}

int listen (Solvi::GlobalNotifications& notifications, const juce::String& name, int runMs)
{
    notifications.listen (name, [name] { say (name); });
    // Printed after the registration, so whoever waits for this line can send without the pulse
    // being missed.
    say ("listening");
    stopAfter (runMs);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}

int actAsPlugin (Solvi::GlobalNotifications& notifications, const juce::String& family, int answerDelayMs, int runMs)
{
    const auto prefix = "com.solvi." + family.toLowerCase();

    // The delay is slept on a thread of its own: the framework's timers can fire early
    // after their thread was idle, and an answer meant to come late must not come early.
    // The pool outlives the receiver, so no answer is sent from a finished plug-in.
    juce::ThreadPool answering (1);
    notifications.listen (prefix + ".ask_is_running", [&notifications, &answering, answerDelayMs]
                          {
                              say ("asked");
                              // The single thread answers one question after the other: with a
                              // delay of 200 ms, two questions at the same moment are answered
                              // after about 200 and 400 ms.
                              answering.addJob ([&notifications, answerDelayMs]
                                                {
                                                    juce::Thread::sleep (answerDelayMs);
                                                    notifications.send (answerName);
                                                    say ("answered");
                                                });
                          });
    notifications.listen (prefix + ".new_content", [] { say ("new_content"); });
    say ("listening");

    stopAfter (runMs);
    juce::MessageManager::getInstance()->runDispatchLoop();
    // The callback refers to the local pool, so it has to be gone before the pool is destroyed on
    // return. The other callback captures nothing and may stay.
    notifications.unlisten (prefix + ".ask_is_running");
    return 0;
}

int ask (Solvi::GlobalNotifications& notifications, const juce::String& family)
{
    bool running = false;
    // Registered before the question goes out, so that a quick answer is not lost.
    notifications.listen (answerName, [&running] { running = true; });
    notifications.send ("com.solvi." + family.toLowerCase() + ".ask_is_running");

    // The loop runs for the whole window even when the answer comes early. The answer's name
    // carries no family, so an answer meant for another asker counts as well.
    stopAfter (answerWindowMs);
    juce::MessageManager::getInstance()->runDispatchLoop();
    // The callback writes to a local variable and must not outlive this function.
    notifications.unlisten (answerName);

    say (running ? "running" : "not running");
    return running ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // StringArray returns an empty string for an index out of range, so missing arguments end up
    // in the usage branch below.
    const auto command = arguments[0];
    const auto subject = arguments[1];

    if (subject.isEmpty() || ! juce::StringArray { "send", "listen", "plugin", "ask" }.contains (command))
    {
        std::cerr << usage;
        return 2;
    }

    // Makes this thread the message thread before any callback or timer is set up.
    juce::MessageManager::getInstance();
    int result = 0;

    {
        // Lives in an inner block so that it is destroyed before JUCE is taken down below.
        Solvi::GlobalNotifications notifications;
        const auto seconds = optionValue (arguments, "--for", -1);
        // "--for 2" becomes 2000 ms, while a missing option stays -1, which stopAfter reads as no
        // end.
        const auto runMs = seconds >= 0 ? seconds * 1000 : -1;

        if (command == "send")
            result = notifications.send (subject) ? 0 : 1;
        else if (command == "listen")
            result = listen (notifications, subject, runMs);
        else if (command == "plugin")
            result = actAsPlugin (notifications, subject, optionValue (arguments, "--answer-delay", 0), runMs);
        else
            result = ask (notifications, subject);
    }

    // These objects may still need the message manager, so they go first.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
