// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Solvi
{
using ProgressCallback = bool (*) (void* context, int bytesSent, int totalBytes);

/** Opens one request: a local file directly, anything else through a connected
    CurlInputStream, whose body is cut off one byte past `maxBodyBytes` unless that is
    negative (see CurlInputStream::setMaxBodyBytes). Null when the request could not be
    made; an HTTP error status still gives a stream (its body is often an error page).
    The status and the response headers are reported through the optional pointers
    either way. */
std::unique_ptr<juce::InputStream> createInputStream (const juce::URL& url, bool usePost,
                                                      ProgressCallback progress = nullptr,
                                                      void* progressContext = nullptr,
                                                      const juce::String& extraHeaders = {},
                                                      int timeoutMs = 0,
                                                      juce::StringPairArray* responseHeaders = nullptr,
                                                      int* statusCode = nullptr,
                                                      int numRedirects = 5,
                                                      const juce::String& httpMethod = {},
                                                      juce::int64 maxBodyBytes = -1);

/** Reads a whole response (or local file) into `destination`; false when it could not
    be opened or is longer than BodyLimits::catalog. */
bool readUrlToMemory (const juce::URL& url, juce::MemoryBlock& destination, bool usePost = false,
                      juce::StringPairArray* responseHeaders = nullptr);

/** Reads a whole response (or local file) as text; empty when it could not be opened or
    is longer than BodyLimits::catalog. */
juce::String readUrlToString (const juce::URL& url, bool usePost = false);
} // namespace Solvi
