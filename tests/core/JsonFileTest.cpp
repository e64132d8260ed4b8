// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/JsonFile.h"
#include "support/Sandbox.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

namespace
{
using Solvi::JsonFile;

// Gives each test its own sandbox and the path of a settings file in it. The file itself is not
// created, so a test that needs content writes it first.
class JsonFileTest : public ::testing::Test
{
protected:
    Solvi::test::Sandbox sandbox;
    // Members are initialised in the order they are declared, so the sandbox has to stand above
    // this one.
    juce::File file = sandbox.root().getChildFile ("settings.json");
};

TEST_F (JsonFileTest, LoadsFilesWithCommentsAndDropsThemOnSave)
{
    file.replaceWithText ("// written by hand\n{ /* the folder */ \"userpath\": \"/music\",\n \"ui\": { \"selectedFamily\": \"Zorvan\" } }");

    JsonFile settings (file);
    EXPECT_EQ (settings.get ("/userpath", ""), "/music");
    EXPECT_EQ (settings.get ("/ui/selectedFamily", ""), "Zorvan");

    ASSERT_TRUE (settings.save());
    // Searching for the bare signs works because the values kept hold a single slash at most; a
    // value such as a web address would break this check.
    EXPECT_FALSE (file.loadFileAsString().contains ("//"));
    EXPECT_FALSE (file.loadFileAsString().contains ("/*"));
}

TEST_F (JsonFileTest, ReadsGiveTheDefaultForWrongTypesAndBadKeys)
{
    // One document holds all the awkward values. Each default below differs from what a careless
    // conversion would give, so a wrong reading cannot pass for the default.
    file.replaceWithText (R"({ "confirmDestructive": "false", "count": 3.9, "big": 8589934592,
                              "flag": true, "name": 5, "a/b": 1, "m~n": 2, "huge": 1e19, "tiny": -1e300 })");
    JsonFile settings (file);

    EXPECT_TRUE (settings.get ("/confirmDestructive", true));    // text where a bool is asked
    EXPECT_EQ (settings.get ("/name", "none"), "none");          // number where text is asked
    EXPECT_EQ (settings.get ("/flag", 7), 7);                    // bool where a number is asked
    EXPECT_EQ (settings.get ("/count", 0), 3);                   // any number reads as an integer
    // 8589934592 is 2 to the power of 33, too large for 32 bits, so it shows that the wide form is
    // not cut on the way.
    EXPECT_EQ (settings.get ("/big", (juce::int64) 0), 8589934592LL);
    EXPECT_EQ (settings.get ("/a~1b", 0), 1);                    // escaped "/"
    EXPECT_EQ (settings.get ("/m~0n", 0), 2);                    // escaped "~"
    EXPECT_EQ (settings.get ("/m~2n", 9), 9);                    // not a pointer
    EXPECT_EQ (settings.get ("flag", false), false);             // no leading "/"
    EXPECT_EQ (settings.get ("/flag/deeper", false), false);     // through a non-object
    EXPECT_EQ (settings.get ("/missing", (juce::int64) -1), -1);
    // Numbers beyond the range are held at its ends, the largest too (whose nearest double
    // lies beyond it).
    EXPECT_EQ (settings.get ("/huge", (juce::int64) 0), std::numeric_limits<juce::int64>::max());
    // The default's type chooses the range: with a plain int, -1e300 is held at the smallest int,
    // while the line before uses the 64-bit one.
    EXPECT_EQ (settings.get ("/tiny", 0), std::numeric_limits<int>::min());
}

// set() makes the objects missing on the way to a key and replaces whatever stands in their place.
// A malformed key changes nothing.
TEST_F (JsonFileTest, SetCreatesObjectsReplacesValuesAndIgnoresBadKeys)
{
    JsonFile settings (file);
    settings.set ("/ui/selectedFamily", "Zorvan");
    EXPECT_EQ (settings.get ("/ui/selectedFamily", ""), "Zorvan");

    settings.set ("/ui", 5);                     // replaces the object
    settings.set ("/ui/deeper/still", true);     // and an object replaces the number again
    EXPECT_TRUE (settings.get ("/ui/deeper/still", false));

    const auto before = settings.getDocument();
    settings.set ("noSlash", true);
    settings.set ("", true);
    // A "~" has to be followed by 0 or 1, so one at the end makes the key invalid.
    settings.set ("/bad~", true);
    EXPECT_EQ (settings.getDocument(), before);

    EXPECT_FALSE (file.existsAsFile()) << "set never saves";
}

TEST_F (JsonFileTest, SaveWritesInPlaceIndentedWithoutBomAndTruncates)
{
    // The old content is far longer than the new. Since the file is written in place, a missing
    // truncation would leave a tail of x's behind the closing brace.
    file.replaceWithText ("{ \"long\": \"" + juce::String::repeatedString ("x", 5000) + "\" }");
    // The inode number stays the same when a file is overwritten and changes when a new file is
    // renamed over it.
    const auto inode = [this] { struct stat s {}; stat (file.getFullPathName().toRawUTF8(), &s); return s.st_ino; };
    const auto before = inode();

    JsonFile settings (file);
    settings.clear();
    // Reads the long text back after clear(), so the save below starts from a document that came
    // from the file.
    settings.reload();
    settings.set ("/long", "short");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it.
    settings.set ("/name", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    ASSERT_TRUE (settings.save());

    EXPECT_EQ (inode(), before) << "the file is overwritten, not replaced";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_EQ (text, juce::String::fromUTF8 ("{\n    \"long\": \"short\",\n    \"name\": \"Gr\xc3\xbc\xc3\x9f" "e\"\n}"));
    EXPECT_NE ((std::uint8_t) bytes[0], 0xef) << "no byte-order mark";
}

TEST_F (JsonFileTest, BrokenOrMissingFilesStartEmptyAndSaveReplacesThem)
{
    // The three cases are JSON that breaks off, bytes that are not valid UTF-8, and valid JSON
    // whose top level is not an object.
    for (const char* content : { "{ \"truncated\": ", "\xff\xfe garbage", "[1, 2]" })
    {
        file.replaceWithData (content, strlen (content));
        JsonFile settings (file);
        EXPECT_FALSE (settings.get ("/truncated", false));

        settings.set ("/ok", true);
        ASSERT_TRUE (settings.save());
        // A fresh JsonFile reads from the disk, so this shows what was saved and not what
        // `settings` still holds in memory.
        EXPECT_TRUE (JsonFile (file).get ("/ok", false)) << content;
    }

    const auto nested = sandbox.root().getChildFile ("a/b/c.json");
    JsonFile created (nested);
    EXPECT_TRUE (created.save()) << "missing folders are created";
    EXPECT_TRUE (nested.existsAsFile());

    EXPECT_FALSE (JsonFile().save()) << "nothing bound";
}

// A failed save may lose nothing on either side: the value 2 stays in memory and the 1 stays in
// the file.
TEST_F (JsonFileTest, UnwritableFileReportsFailureAndKeepsTheDocument)
{
    if (Solvi::test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root ignores file permissions");

    file.replaceWithText ("{ \"kept\": 1 }");
    file.setReadOnly (true);

    JsonFile settings (file);
    settings.set ("/kept", 2);
    EXPECT_FALSE (settings.save());
    EXPECT_EQ (settings.get ("/kept", 0), 2);
    // Read through a second object, because `settings` would answer from its own document.
    EXPECT_EQ (JsonFile (file).get ("/kept", 0), 1);
}
} // namespace
