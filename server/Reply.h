// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Depot
{
/** A reply body that can be read piece by piece, so that large files and generated
    content never sit in memory whole. */
struct BodySource
{
    std::uint64_t size = 0;
    /** Fills `into` with up to `length` bytes from `offset`; the number of bytes given. */
    std::function<std::size_t (std::uint64_t offset, char* into, std::size_t length)> read;

    static BodySource fromText (std::string text);

    /** Nothing when the file cannot be opened. */
    static std::optional<BodySource> fromFile (const std::filesystem::path& file);
};

/** Every reply goes out through these, so that the fault rule picked for the request
    (test mode) can slow, cut, corrupt or compress the body. */
void sendBody (httplib::Response& response, const std::string& contentType, BodySource body);
void sendJson (httplib::Response& response, const nlohmann::json& json, int status = 200);
void sendError (httplib::Response& response, int status, const std::string& message);

/** Body bytes sent since the server started, summed over the plain replies (files,
    blobs, documents): what a client that resumes a download saves shows here. */
std::uint64_t bodyBytesSent();

/** The part of bodyBytesSent() sent for products' files (see isContentRequest). */
std::uint64_t contentBodyBytesSent();
} // namespace Depot
