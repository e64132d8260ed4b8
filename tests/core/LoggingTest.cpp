// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LogRedaction.h"
#include "diagnostics/LogFileRotation.h"
#include "diagnostics/Logging.h"
#include "platform/Paths.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

namespace
{
using namespace Solvi;

// Runs the Logging singleton and the redaction functions and compares what ends up in memory, in
// the log file and in the support text. Constructor and destructor delete the singleton, so a test
// never sees entries, a creator or an open file from the one before. A log file appears only after
// setLogFolder, and tests that leave it out or give it an unusable folder check what memory alone
// provides. run() plays a complete earlier program run, which gives the rotation and support tests
// their older files. The redaction table calls the text functions directly, and the final test
// follows the same secrets through every output.
class LoggingTest : public ::testing::Test
{
protected:
    LoggingTest() { Logging::deleteInstance(); }
    ~LoggingTest() override { Logging::deleteInstance(); }

    /** One application run: a fresh log writing `line` into the log folder. */
    void run (const juce::String& line)
    {
        // The deletions on both sides make this a run of its own: the first drops entries already
        // in memory, the second ends the log so that the next run opens a new file.
        Logging::deleteInstance();
        Logging::getInstance()->setLogFolder (folder);
        log (line, logInfo);
        Logging::deleteInstance();
        juce::Thread::sleep (3); // the file name has millisecond resolution
    }

    // Members are set up in this order, so the log folder is worked out only once the sandbox is
    // in place. The fixture's destructor body runs before either is destroyed, so the log is gone
    // before the sandbox is.
    test::Sandbox sandbox;
    juce::File folder = Paths::logFolder();
};

TEST_F (LoggingTest, LinesHaveTheTimeTagAndTextAndReachTheFileAtOnce)
{
    auto& logging = *Logging::getInstance();
    logging.setLogFolder (folder);
    log ("disk is nearly full", logWarning);

    // Flushed per line: readable while the log is still open.
    const auto text = logging.getLogFile().loadFileAsString().toStdString();
    // regex_match has to cover the whole text, so this also proves that the file holds exactly one
    // line, with nothing before it and a CRLF at its end.
    EXPECT_TRUE (std::regex_match (text, std::regex (R"(\d\d:\d\d:\d\d: WARN - disk is nearly full\r\n)"))) << text;

    // Levels 0 to 4 have tags of four characters, padded where the word is shorter. The numbers
    // just outside that range, 5 and -1, give blanks instead of reading past a table.
    const std::pair<int, const char*> tags[] = { { 0, "DLOG" }, { 1, "LOG " }, { 2, "INFO" }, { 3, "WARN" },
                                                 { 4, "ERR " }, { 5, "   " }, { -1, "   " } };
    for (const auto& [level, tag] : tags)
        EXPECT_EQ (Logging::tagFor (level), tag);

    // Date, T, time to the millisecond, then a UTC offset or Z, as in 20200101T000000.000Z.txt.
    EXPECT_TRUE (std::regex_match (logging.getLogFile().getFileName().toStdString(),
                                   std::regex (R"(\d{8}T\d{4}\d\d\.\d{3}([+-]\d{4}|Z)\.txt)")));
}

TEST_F (LoggingTest, FiveStartsLeaveFourFiles)
{
    for (int i = 1; i <= 5; ++i)
        run ("run " + juce::String (i));

    // The list is oldest first: run 1 is removed, so index 0 is run 2 and index 3 is run 5. The
    // size is asserted because the indexes below depend on it.
    const auto files = filesByCreationTime (folder, true);
    ASSERT_EQ (files.size(), 4);
    EXPECT_TRUE (files[0].loadFileAsString().contains ("run 2")) << "the oldest run went";
    EXPECT_TRUE (files[3].loadFileAsString().contains ("run 5"));
}

TEST_F (LoggingTest, SupportInfoHoldsEarlierRunsAndThisRunFromMemory)
{
    run ("earlier run");

    auto& logging = *Logging::getInstance();
    logging.setCreator ("Solvi Depot 3.0.23");
    // Logged while there is no file yet, so the support text can take this line only from memory.
    log ("before the file opened", logInfo);
    logging.setLogFolder (folder);
    log ("this run", logError);

    const auto info = logging.getSupportInfo();
    EXPECT_TRUE (info.startsWith ("Creator:   Solvi Depot 3.0.23\r\nLocation:  ")) << info;

    for (const auto* line : { "Timestamp: ", "Computer:  ", "OS:        ", "Device:    ", "Admin:     ",
                              "CPU:       ", "Cores:     ", "Memory:    " })
        EXPECT_TRUE (info.contains (juce::String ("\r\n") + line)) << line;

    // The rule of 78 dashes divides the support text. The first one ends the header, the last one
    // ends the earlier files, and this run's lines follow it.
    const auto separator = juce::String::repeatedString ("-", 78) + "\r\n\r\n";
    const auto earlier = info.indexOf ("INFO - earlier run");
    const auto current = info.indexOf ("ERR  - this run\r\n");
    EXPECT_GT (earlier, info.indexOf (separator)) << "after the header";
    EXPECT_GT (current, info.lastIndexOf (separator)) << "after the earlier files";
    // "ERR  - " is 7 characters and "this run" is 8, so current + 15 is just past the text.
    // Finding it again from there would mean that the open log file had been copied in besides the
    // lines from memory.
    EXPECT_EQ (info.indexOf (current + 15, "this run"), -1) << "this run's file is not copied in";
    EXPECT_TRUE (info.contains ("INFO - before the file opened\r\n")) << "memory holds every line";

    const auto saved = logging.saveSupportFile ("Solvi Depot logging window", true);
    EXPECT_EQ (saved, Paths::desktop().getChildFile ("Solvi Depot Support Info.txt"));
    EXPECT_TRUE (saved.loadFileAsString().contains ("ERR  - this run\r\n"));
}

TEST_F (LoggingTest, TheLogAndTheSupportFileAreTheUsersAlone)
{
    // Under the usual mask a plain file would be readable by everyone.
    const auto previousMask = ::umask (022);
    // The log and the support file must both be created before the old mask returns, because a
    // mask acts only at creation: 0666 under 022 would give 0644. The mask belongs to the whole
    // process, so it is put back before the checks, which may fail.
    auto& logging = *Logging::getInstance();
    logging.setLogFolder (folder);
    log ("a line", logInfo);
    const auto saved = logging.saveSupportFile ("Solvi Depot logging window", true);
    ::umask (previousMask);

    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info {};
        // Only the permission bits are compared. A file that is missing gives -1, which equals no
        // mode, so the check fails instead of passing by accident.
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (modeOf (logging.getLogFile()), 0600);
    EXPECT_EQ (modeOf (saved), 0600);
    EXPECT_TRUE (saved.loadFileAsString().contains ("INFO - a line"));
}

TEST_F (LoggingTest, WithoutALogFileTheSupportInfoHasNoEarlierRuns)
{
    run ("earlier run");
    // The earlier file is on disk, but this new instance was never given a folder, so it has
    // nowhere to look for it.
    const auto info = Logging::getInstance()->getSupportInfo();
    EXPECT_FALSE (info.contains ("earlier run"));
    EXPECT_FALSE (info.contains ("Creator:")) << "no creator line before the creator is known";
}

TEST_F (LoggingTest, AnUnusableFolderKeepsLinesInMemory)
{
    // A plain file occupies the path, so no folder can be made there and no log file opened inside
    // it.
    const auto blocked = sandbox.root().getChildFile ("not-a-folder");
    blocked.replaceWithText ("a file where the folder should be");

    auto& logging = *Logging::getInstance();
    logging.setLogFolder (blocked);
    log ("still remembered", logError);
    juce::Logger::writeToLog ("through the framework's logger");

    const auto entries = logging.getEntries();
    // Exactly two entries: the folder that could not be used adds no line of its own. The second
    // came through juce::Logger, which passes no level, and is filed as logInfo.
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "still remembered");
    EXPECT_EQ (entries[1].level, logInfo);

    logging.setLogFolder ({});
    EXPECT_EQ (logging.getLogFile(), juce::File());
}
} // namespace

TEST (LogRedaction, SecretsGoAndTheRestOfTheLineStays)
{
    // Each pair is a line as logged and as it must be shown. An address ends at a space or a
    // quote, and a field's value at "&", ";" or ",", so the text after them survives. In the first
    // case everything from "?" up to the space goes, while "%20" in the path stays.
    const std::pair<const char*, const char*> cases[] = {
        // Signed addresses keep their path; credentials before the host go too.
        { "wrong size: https://cdn.example/c/1/a%20b.bank?expires=1&signature=ab12 (expected: 3)",
          "wrong size: https://cdn.example/c/1/a%20b.bank (expected: 3)" },
        { "Failed to download: https://user:pw@h.example:8443/p/q#frag timed out", "Failed to download: https://h.example:8443/p/q timed out" },
        { "two: http://a/x?t=1 and \"https://b/y?sig=2\"", "two: http://a/x and \"https://b/y\"" },
        { "no path: https://a.example?token=3", "no path: https://a.example" },
        // Headers to the end of their line, whatever their case.
        { "sent Cookie: depot_session=abc; other=1\r\nnext line", "sent Cookie: (hidden)\r\nnext line" },
        { "set-cookie: depot_session=abc; Expires=Wed", "set-cookie: (hidden)" },
        { "Authorization: Bearer xyz", "Authorization: (hidden)" },
        // Fields named for a secret, in form bodies and cookie strings.
        { "body &username=a%40b&password=hunter22&avatar=1", "body &username=a%40b&password=(hidden)&avatar=1" },
        { "jar depot_session=abc; theme=dark", "jar depot_session=(hidden); theme=dark" },
        { "access_token=t1, refresh_token=t2", "access_token=(hidden), refresh_token=(hidden)" },
        // What holds no secret is left alone.
        { "Input: key a", "Input: key a" },
        { "Zorvan: Download Attempt 1 (size=1024)", "Zorvan: Download Attempt 1 (size=1024)" },
        { "/home/user/Zorvan library/Presets?.zpreset", "/home/user/Zorvan library/Presets?.zpreset" },
    };
    for (const auto& [line, shown] : cases)
        EXPECT_EQ (withoutSecrets (line), juce::String (shown)) << line;

    EXPECT_EQ (addressForLog ("https://u:p@h/p?q=1"), "https://h/p");
}

TEST_F (LoggingTest, NoSecretReachesTheWindowTheFileOrTheSupportFileNotEvenFromAnEarlierRun)
{
    // An earlier version's file, written before secrets were taken out. It goes at the end:
    // the suite looks through every log its tests leave, and this one is no program's.
    folder.createDirectory();
    const auto earlier = folder.getChildFile ("20200101T000000.000Z.txt");
    earlier.replaceWithText ("00:00:00: INFO - GET https://h/x?signature=s3cret\r\n");

    auto& logging = *Logging::getInstance();
    logging.setLogFolder (folder);
    // One line with two kinds of secret, a signed query and a cookie header, so both rules have to
    // work on the same text.
    log ("Failed to download: https://h/content/1/a.bank?signature=s3cret Cookie: depot_session=t0ken", logError);

    const auto saved = logging.saveSupportFile ("Solvi Depot logging window", true);
    for (const auto& text : { logging.getEntries().back().text, logging.getLogFile().loadFileAsString(), saved.loadFileAsString() })
    {
        EXPECT_FALSE (text.contains ("s3cret")) << text;
        EXPECT_FALSE (text.contains ("t0ken")) << text;
        EXPECT_TRUE (text.contains ("https://h/")) << "the address itself stays: " << text;
    }
    // The old file held its secret in clear, so cleaning lines as they are logged would not be
    // enough: earlier files are cleaned too on their way into the support text.
    EXPECT_TRUE (saved.loadFileAsString().contains ("GET https://h/x\r\n"));
    earlier.deleteFile();
}
