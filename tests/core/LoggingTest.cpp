// SPDX-License-Identifier: GPL-3.0-or-later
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

// Follows log lines through the Logging singleton: into memory at once, into a file once a usable
// folder is set, and from both into the support information. Because the instance is shared by the
// whole process, the fixture deletes it before and after each test so that no lines or open file
// carry over. The sandbox is a member, so it outlives the destructor's body and the log is closed
// before its folder goes.
class LoggingTest : public ::testing::Test
{
protected:
    LoggingTest() { Logging::deleteInstance(); }
    ~LoggingTest() override { Logging::deleteInstance(); }

    /** One application run: a fresh log writing `line` into the log folder. */
    void run (const juce::String& line)
    {
        Logging::deleteInstance();
        // The new instance has no file until it is given a folder, so this must come before the
        // line is logged.
        Logging::getInstance()->setLogFolder (folder);
        log (line, logInfo);
        Logging::deleteInstance();
        juce::Thread::sleep (3); // the file name has millisecond resolution
    }

    test::Sandbox sandbox;
    // Initialised after the sandbox, because the log folder's path is worked out from the
    // environment the sandbox sets up.
    juce::File folder = Paths::logFolder();
};

TEST_F (LoggingTest, LinesHaveTheTimeTagAndTextAndReachTheFileAtOnce)
{
    auto& logging = *Logging::getInstance();
    logging.setLogFolder (folder);
    log ("disk is nearly full", logWarning);

    // Flushed per line: readable while the log is still open.
    const auto text = logging.getLogFile().loadFileAsString().toStdString();
    // regex_match has to cover the whole text, so the file may hold just this one line, ended by
    // CR and LF.
    EXPECT_TRUE (std::regex_match (text, std::regex (R"(\d\d:\d\d:\d\d: WARN - disk is nearly full\r\n)"))) << text;

    // Levels outside 0 to 4 give a blank tag instead of failing, and the shorter words are padded
    // to keep the columns aligned.
    const std::pair<int, const char*> tags[] = { { 0, "DLOG" }, { 1, "LOG " }, { 2, "INFO" }, { 3, "WARN" },
                                                 { 4, "ERR " }, { 5, "   " }, { -1, "   " } };
    for (const auto& [level, tag] : tags)
        EXPECT_EQ (Logging::tagFor (level), tag);

    // The name is made of date, time to the millisecond and zone, for example
    // 20261213T120000.123+0100.txt.
    EXPECT_TRUE (std::regex_match (logging.getLogFile().getFileName().toStdString(),
                                   std::regex (R"(\d{8}T\d{4}\d\d\.\d{3}([+-]\d{4}|Z)\.txt)")));
}

TEST_F (LoggingTest, FiveStartsLeaveFourFiles)
{
    for (int i = 1; i <= 5; ++i)
        run ("run " + juce::String (i));

    // The list runs from oldest to newest, as the checks on its first and last entries rely on:
    // after five runs, run 2 comes first and run 5 last.
    const auto files = filesByCreationTime (folder, true);
    ASSERT_EQ (files.size(), 4);
    EXPECT_TRUE (files[0].loadFileAsString().contains ("run 2")) << "the oldest run went";
    EXPECT_TRUE (files[3].loadFileAsString().contains ("run 5"));
}

TEST_F (LoggingTest, SupportInfoHoldsEarlierRunsAndThisRunFromMemory)
{
    run ("earlier run");

    auto& logging = *Logging::getInstance();
    // The creator and the first line are given before any folder is set. Both must still appear in
    // the support information, the line from memory.
    logging.setCreator ("Solvi Depot 3.0.23");
    log ("before the file opened", logInfo);
    logging.setLogFolder (folder);
    log ("this run", logError);

    const auto info = logging.getSupportInfo();
    EXPECT_TRUE (info.startsWith ("Creator:   Solvi Depot 3.0.23\r\nLocation:  ")) << info;

    for (const auto* line : { "Timestamp: ", "Computer:  ", "OS:        ", "Device:    ", "Admin:     ",
                              "CPU:       ", "Cores:     ", "Memory:    " })
        EXPECT_TRUE (info.contains (juce::String ("\r\n") + line)) << line;

    const auto separator = juce::String::repeatedString ("-", 78) + "\r\n\r\n";
    const auto earlier = info.indexOf ("INFO - earlier run");
    const auto current = info.indexOf ("ERR  - this run\r\n");
    // The first separator closes the header and the last one comes before this run's lines, so the
    // earlier run has to lie after the one and this run after the other.
    EXPECT_GT (earlier, info.indexOf (separator)) << "after the header";
    EXPECT_GT (current, info.lastIndexOf (separator)) << "after the earlier files";
    // "ERR  - this run" is 15 characters long, so the search starts just behind the match already
    // found.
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
    auto& logging = *Logging::getInstance();
    logging.setLogFolder (folder);
    log ("a line", logInfo);
    const auto saved = logging.saveSupportFile ("Solvi Depot logging window", true);
    ::umask (previousMask);

    // Masking with 0777 drops the file type bits, and a failed stat gives -1, which equals none of
    // the expected modes.
    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    };
    // A mask of 022 by itself would leave 0755 for a folder and 0644 for a file, so these tighter
    // modes must be set by the logging code.
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_EQ (modeOf (logging.getLogFile()), 0600);
    EXPECT_EQ (modeOf (saved), 0600);
    EXPECT_TRUE (saved.loadFileAsString().contains ("INFO - a line"));
}

TEST_F (LoggingTest, WithoutALogFileTheSupportInfoHasNoEarlierRuns)
{
    // This leaves a log file on disk. The next instance is never given a folder, so it has no
    // place to look for earlier runs.
    run ("earlier run");
    const auto info = Logging::getInstance()->getSupportInfo();
    EXPECT_FALSE (info.contains ("earlier run"));
    EXPECT_FALSE (info.contains ("Creator:")) << "no creator line before the creator is known";
}

TEST_F (LoggingTest, AnUnusableFolderKeepsLinesInMemory)
{
    // A plain file takes the folder's place, so no log file can be created inside it.
    const auto blocked = sandbox.root().getChildFile ("not-a-folder");
    blocked.replaceWithText ("a file where the folder should be");

    auto& logging = *Logging::getInstance();
    logging.setLogFolder (blocked);
    log ("still remembered", logError);
    // Text sent to JUCE's own logger lands in the same list. That call carries no level, so the
    // entry is stored as logInfo.
    juce::Logger::writeToLog ("through the framework's logger");

    const auto entries = logging.getEntries();
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "still remembered");
    EXPECT_EQ (entries[1].level, logInfo);

    // An empty File is accepted as a folder and leaves the log without a file.
    logging.setLogFolder ({});
    EXPECT_EQ (logging.getLogFile(), juce::File());
}
} // namespace
