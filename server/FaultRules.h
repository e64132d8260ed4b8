// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Depot
{
/** What one request gets from the fault rule that matched it. */
struct FaultAction
{
    int status = 200; // anything but 200 replaces the reply
    std::string body; // sent with such a status
    std::string location; // the Location header sent with it, for a redirect anywhere
    int delayMs = 0;
    std::int64_t bytesPerSecond = 0;
    std::int64_t resetAfterBytes = -1;
    std::int64_t truncateAfterBytes = -1;
    std::int64_t corruptAt = -1;
    bool gzip = false;
    bool corruptGzip = false;
    std::optional<std::string> reply; // served with status 200 in place of the route's reply
    std::map<std::string, std::string> headers; // sent with such a reply: a document with a signature of our choosing
    int holdMs = 0;                   // the reply ends this long after its last byte
    bool ignoreRange = false;         // a Range request gets the whole body with 200, as from a server without ranges
    nlohmann::json addAutoDownloads = nlohmann::json::array(); // appended to an owned-products reply
    std::string avatar;                 // how a sign-in reply writes the picture (see brokenAvatar)
    std::string image;                  // a broken picture served in place of the reply (see brokenImage)
    std::int64_t gzipZeros = -1;        // a gzip reply of that many zero bytes in place of the route's (see gzipOfZeros)

    /** The first byte offset at which the body stops early, or -1. */
    std::int64_t cutAt() const;
};

/** Fault injection for tests: rules that match request paths and make their replies
    fail in a chosen way (status sequences, delays, slow, cut or corrupted bodies). */
class FaultRules
{
public:
    /** Adds a rule from its JSON form; the error text when the rule is not valid. */
    std::optional<std::string> add (const nlohmann::json& rule);

    void clear();

    /** The action for the next request to `path`, using up one turn of the first rule
        that matches; nothing when no rule applies. */
    std::optional<FaultAction> take (const std::string& path);

private:
    struct Rule
    {
        std::string path;
        std::string prefix;
        std::vector<int> statuses;
        FaultAction action;
        std::int64_t remaining = -1; // -1: unlimited
        std::size_t used = 0;
    };

    std::mutex lock;
    std::vector<Rule> rules;
};
} // namespace Depot
