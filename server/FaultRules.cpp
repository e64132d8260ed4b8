// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultRules.h"

#include "BrokenReplies.h"
#include "TextHelpers.h"

#include <algorithm>

namespace Depot
{
// Turns JSON fault rules into actions and hands them out to requests by path. A rule enters
// through add(), which checks it completely before storing it, and take() then gives a matching
// request a copy of the rule's action with the status for that turn filled in. Rules are tried in
// the order they were added, and a used-up rule stays in the list but lets later ones match. The
// list and its counters are shared between threads, so they are touched only under the mutex.
std::int64_t FaultAction::cutAt() const
{
    // With both limits set the earlier one wins: 100 and 50 give 50. With one set, that one is
    // returned, and with neither the result is -1.
    if (resetAfterBytes >= 0 && truncateAfterBytes >= 0)
        return std::min (resetAfterBytes, truncateAfterBytes);
    return resetAfterBytes >= 0 ? resetAfterBytes : truncateAfterBytes;
}

std::optional<std::string> FaultRules::add (const nlohmann::json& json)
{
    if (! json.is_object())
        return "a rule is a JSON object";

    Rule rule;
    auto text = [&] (const char* key, std::string& into) -> bool
    {
        if (! json.contains (key))
            return true;
        if (! json[key].is_string())
            return false;
        into = json[key].get<std::string>();
        return true;
    };
    auto number = [&] (const char* key, auto& into) -> bool
    {
        if (! json.contains (key))
            return true;
        if (! json[key].is_number_integer() || json[key].get<std::int64_t>() < 0)
            return false;
        into = static_cast<std::remove_reference_t<decltype (into)>> (json[key].get<std::int64_t>());
        return true;
    };
    auto flag = [&] (const char* key, bool& into) -> bool
    {
        if (! json.contains (key))
            return true;
        if (! json[key].is_boolean())
            return false;
        into = json[key].get<bool>();
        return true;
    };

    auto& a = rule.action;
    std::int64_t times = -1;
    if (! text ("path", rule.path) || ! text ("prefix", rule.prefix) || ! text ("body", a.body) || ! text ("location", a.location)
        || ! number ("delayMs", a.delayMs) || ! number ("bytesPerSecond", a.bytesPerSecond)
        || ! number ("resetAfterBytes", a.resetAfterBytes)
        || ! number ("truncateAfterBytes", a.truncateAfterBytes) || ! number ("corruptAt", a.corruptAt)
        || ! number ("times", times) || ! flag ("gzip", a.gzip) || ! flag ("corruptGzip", a.corruptGzip)
        || ! number ("holdMs", a.holdMs) || ! flag ("ignoreRange", a.ignoreRange))
        return "a member of the rule has the wrong type";

    if (json.contains ("reply"))
    {
        if (! json["reply"].is_string())
            return "\"reply\" is the text of a reply";
        a.reply = json["reply"].get<std::string>();
    }
    // Bytes a JSON text cannot carry, such as a file with other bytes and the same CRC-32C.
    if (json.contains ("replyHex"))
    {
        if (! json["replyHex"].is_string())
            return "\"replyHex\" is the reply's bytes in hex";
        a.reply = fromHex (json["replyHex"].get<std::string>());
    }
    if (json.contains ("headers"))
    {
        if (! json["headers"].is_object())
            return "\"headers\" is an object of header texts";
        for (const auto& [name, value] : json["headers"].items())
        {
            if (! value.is_string())
                return "\"headers\" is an object of header texts";
            a.headers[name] = value.get<std::string>();
        }
    }

    if (! text ("avatar", a.avatar) || (! a.avatar.empty() && ! isBrokenAvatarForm (a.avatar)))
        return "\"avatar\" is one of \"wrapped\", \"cut\", \"huge\", \"not-image\"";
    if (! text ("image", a.image) || (! a.image.empty() && ! isBrokenImageKind (a.image)))
        return "\"image\" is one of \"huge-png\", \"deep-svg\"";
    if (! number ("gzipZeros", a.gzipZeros))
        return "\"gzipZeros\" is a number of bytes";

    if (json.contains ("addAutoDownloads"))
    {
        const auto& entries = json["addAutoDownloads"];
        const auto valid = [] (const nlohmann::json& e)
        { return e.is_object() && e.value ("URL", nlohmann::json()).is_string() && e.value ("NAME", nlohmann::json()).is_string(); };
        if (! entries.is_array() || ! std::all_of (entries.begin(), entries.end(), valid))
            return "\"addAutoDownloads\" is an array of {\"URL\", \"NAME\"} objects";
        a.addAutoDownloads = entries;
    }

    if (rule.path.empty() == rule.prefix.empty())
        return "a rule names either \"path\" or \"prefix\"";

    if (json.contains ("statuses"))
    {
        if (! json["statuses"].is_array())
            return "\"statuses\" is an array of HTTP status codes";
        for (const auto& status : json["statuses"])
        {
            if (! status.is_number_integer() || status.get<int>() < 100 || status.get<int>() > 599)
                return "\"statuses\" is an array of HTTP status codes";
            rule.statuses.push_back (status.get<int>());
        }
    }

    rule.remaining = times >= 0 ? times
                                : (rule.statuses.empty() ? -1 : std::int64_t (rule.statuses.size()));

    const std::lock_guard<std::mutex> guard (lock);
    rules.push_back (std::move (rule));
    return std::nullopt;
}

void FaultRules::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    rules.clear();
}

std::optional<FaultAction> FaultRules::take (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto& rule : rules)
    {
        // rfind with position 0 can match only at the start of the path, which makes it a prefix
        // test.
        const bool matches = rule.path.empty() ? path.rfind (rule.prefix, 0) == 0 : path == rule.path;
        if (! matches || rule.remaining == 0)
            continue;

        // A copy, since the caller uses it after the lock is released, when clear() may already
        // have removed the rule.
        auto action = rule.action;
        action.status = rule.used < rule.statuses.size() ? rule.statuses[rule.used] : 200;
        ++rule.used;
        // An unlimited rule stays at -1, while a counted one stops at 0 and is skipped from then
        // on.
        if (rule.remaining > 0)
            --rule.remaining;
        return action;
    }
    return std::nullopt;
}
} // namespace Depot
