// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Base64.h"

#include <gtest/gtest.h>

namespace
{
std::optional<std::string> decoded (std::string_view text)
{
    const auto block = Solvi::decodeBase64 (text);
    return block ? std::optional<std::string> (block->toString().toStdString()) : std::nullopt;
}

TEST (Base64, DecodesWhatEncodersWriteWrappedOrNot)
{
    const struct
    {
        const char* text;
        const char* bytes;
    } cases[] = {
        { "", "" },
        { "TWFu", "Man" },
        { "TWE=", "Ma" },
        { "TQ==", "M" },
        { "aGVsbG8gd29y\nbGQ=\n", "hello world" },              // MIME lines end in LF
        { "aGVsbG8g\r\nd29ybGQ=\r\n", "hello world" },          // or CRLF
        { " aGVs bG8g\td29y bGQ= ", "hello world" },            // spaces and tabs anywhere
        { "TQ=\n=", "M" },                                      // even inside the padding
    };

    for (const auto& c : cases)
        EXPECT_EQ (decoded (c.text), std::optional<std::string> (c.bytes)) << c.text;

    // The lines of 76 that Python's base64.encodebytes writes, all the way through.
    juce::MemoryBlock bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append (&i, 1);
    auto wrapped = juce::Base64::toBase64 (bytes.getData(), bytes.getSize()).toStdString();
    for (size_t at = 76; at < wrapped.size(); at += 77)
        wrapped.insert (at, "\n");
    const auto back = Solvi::decodeBase64 (wrapped);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, bytes);
}

TEST (Base64, RefusesTheWholeTextRatherThanAPart)
{
    for (const char* text : {
             "TWFu!TWFu",  // a character outside the alphabet, in the middle: no cut-short picture
             "TWFu-_==",   // the URL-safe alphabet is another encoding
             "TWF",        // cut in the middle of a group
             "T",
             "TWFuT",
             "TQ=",        // padding short of a whole group
             "T===",       // too much padding
             "====",
             "TQ==TWFu",   // data after the padding
             "=TQ=" })
        EXPECT_EQ (decoded (text), std::nullopt) << text;

    EXPECT_EQ (decoded (std::string_view ("TWFu\0TWFu", 9)), std::nullopt) << "a NUL is no whitespace";
}
} // namespace
