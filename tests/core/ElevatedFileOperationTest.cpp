// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedFileOperation.h"
#include "platform/linux/ElevationScript.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
using Solvi::ElevatedFileOperation;
using Solvi::ElevationScript;

/** Writes `text` as it stands: the framework's default would turn each "\n" into "\r\n". */
void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

/** Names that would do something if a shell read them unquoted. */
const juce::StringArray hostileNames {
    "it's", "$(touch pwned)", "`touch pwned`", "two\nlines", "-rf", "a b; touch pwned", "\"quoted\""
};

/** The digest the elevated half expects beside the script's path. */
juce::String sha256Of (const juce::String& text)
{
    return ElevatedFileOperation::scriptDigest (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The body of a stand-in elevation that accepts: the script runs, as in the elevated half. */
constexpr const char* runScript = "exec /bin/sh \"$script\"";

/** Puts a stand-in in place of pkexec for the test's life: a sh script that records its
    arguments and, when it is given our own executable, the script file and its folder's
    mode, then runs `body` (`runScript` runs the script as the elevated half would). */
class StandInElevation
{
public:
    StandInElevation (const juce::File& folder, const juce::String& body)
        : program (folder.getChildFile ("elevate")), record (folder.getChildFile ("record"))
    {
        record.deleteRecursively();
        record.createDirectory();
        writeText (program, "#!/bin/sh\n"
                                 "record=" + ElevationScript::quote (record.getFullPathName()) + "\n"
                                 "printf '%s\\n' \"$@\" > \"$record/arguments\"\n"
                                 "if [ \"$2\" = --elevatedfilecopy ]; then\n"
                                 "    script=\"$3\"\n"
                                 "    cp \"$script\" \"$record/script\"\n"
                                 "    stat -c %a \"$(dirname \"$script\")\" > \"$record/folder mode\"\n"
                                 "fi\n"
                                 + body + "\n");
        program.setExecutePermission (true);
        setenv ("SOLVI_ELEVATE", program.getFullPathName().toRawUTF8(), 1);
    }

    ~StandInElevation() { unsetenv ("SOLVI_ELEVATE"); }

    bool launched() const { return record.getChildFile ("arguments").existsAsFile(); }
    juce::String script() const { return record.getChildFile ("script").loadFileAsString(); }
    juce::String recorded (const char* name) const { return record.getChildFile (name).loadFileAsString(); }

private:
    juce::File program, record;
};

/** A folder the user may not change (mode 0555); the stand-in "elevates" by unlocking it. */
juce::String unlock (const juce::File& folder)
{
    return "chmod u+w " + ElevationScript::quote (folder.getFullPathName());
}

TEST (ElevationScript, ListsDeletionsFoldersAndMovesInOrder)
{
    Solvi::test::Sandbox sandbox;
    const auto root = sandbox.root();
    const auto folder = root.getChildFile ("old folder");
    const auto file = root.getChildFile ("old file");
    folder.createDirectory();
    file.replaceWithText ("x");
    const auto p = [&root] (const char* name) { return root.getChildFile (name).getFullPathName(); };

    const auto script = ElevationScript::compose (
        { folder.getFullPathName(), file.getFullPathName(), p ("gone") },
        { p ("made"), p ("made") },
        { { p ("a"), p ("new/a") }, { p ("b"), p ("new/b") }, { p ("c"), p ("made/c") }, { p ("d"), p ("old folder/d") } });

    const auto q = [&p] (const char* name) { return ElevationScript::quote (p (name)); };
    EXPECT_EQ (script,
               "rm -rf -- " + q ("old folder") + "\n"
               "rm -f -- " + q ("old file") + "\n"
               "[ -d " + q ("made") + " ] || mkdir -p -- " + q ("made") + "\n"
               "[ -d " + q ("made") + " ] || mkdir -p -- " + q ("made") + "\n"
               "[ -d " + q ("new") + " ] || mkdir -p -- " + q ("new") + "\n"
               "\n"
               "mv -f -T -- " + q ("a") + " " + q ("new/a") + " || exit 1\n"
               "mv -f -T -- " + q ("b") + " " + q ("new/b") + " || exit 1\n"
               "mv -f -T -- " + q ("c") + " " + q ("made/c") + " || exit 1\n"
               "mv -f -T -- " + q ("d") + " " + q ("old folder/d") + " || exit 1\n"
               "exit 0\n")
        << "a folder listed twice gives two lines, a shared move target's parent one";
}

TEST (ElevationScript, HostilePathsAreDeletedAndMovedLiterally)
{
    Solvi::test::Sandbox sandbox;
    const auto work = sandbox.root().getChildFile ("work");
    work.createDirectory();

    juce::StringArray deletions;
    std::vector<ElevationScript::Move> moves;

    for (const auto& name : hostileNames)
    {
        const auto doomed = work.getChildFile ("delete " + name);
        const auto source = work.getChildFile ("move " + name);
        doomed.createDirectory();
        doomed.getChildFile ("inside").replaceWithText ("x");
        writeText (source, name);
        deletions.add (doomed.getFullPathName());
        moves.emplace_back (source.getFullPathName(), work.getChildFile ("to " + name).getChildFile (name).getFullPathName());
    }

    const auto script = ElevationScript::write (work, ElevationScript::compose (deletions, {}, moves));
    ASSERT_TRUE (script.existsAsFile());

    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", script.getFullPathName() }));
    shell.waitForProcessToFinish (10000);
    EXPECT_EQ (shell.getExitCode(), 0u);

    for (const auto& name : hostileNames)
    {
        EXPECT_FALSE (work.getChildFile ("delete " + name).exists()) << name;
        EXPECT_FALSE (work.getChildFile ("move " + name).exists()) << name;
        EXPECT_EQ (work.getChildFile ("to " + name).getChildFile (name).loadFileAsString(), name);
    }

    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (ElevationScript, ALeftoverScriptNameTakesTheNextNumber)
{
    Solvi::test::Sandbox sandbox;
    const auto folder = sandbox.root();

    const auto first = ElevationScript::write (folder, "exit 0\n");
    const auto second = ElevationScript::write (folder, "exit 1\n");
    EXPECT_EQ (first.getFileName(), "copy.sh");
    EXPECT_EQ (second.getFileName(), "copy2.sh");
    EXPECT_EQ (first.loadFileAsString(), "exit 0\n") << "a leftover is never overwritten";
    EXPECT_EQ (second.loadFileAsString(), "exit 1\n");

    struct stat info {};
    ASSERT_EQ (stat (second.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (ElevatedFileOperation, WhatTheUserMayDoNeedsNoElevation)
{
    Solvi::test::Sandbox sandbox;
    const auto root = sandbox.root();
    StandInElevation elevation (root, "exit 0");

    root.getChildFile ("file").replaceWithText ("x");
    root.getChildFile ("folder/sub").createDirectory();
    root.getChildFile ("folder/sub/file").replaceWithText ("x");
    root.getChildFile ("source").replaceWithText ("moved");
    root.getChildFile ("target").replaceWithText ("replaced");

    ElevatedFileOperation operation;
    operation.addDelete (root.getChildFile ("file").getFullPathName());
    operation.addDelete (root.getChildFile ("folder").getFullPathName());
    operation.addDelete (root.getChildFile ("never there").getFullPathName());
    operation.addCreateDirectory (root.getChildFile ("made/deep").getFullPathName());
    operation.addMove (root.getChildFile ("source").getFullPathName(), root.getChildFile ("new/target").getFullPathName());
    operation.addMove (root.getChildFile ("target").getFullPathName(), root.getChildFile ("new/target").getFullPathName());

    EXPECT_EQ (operation.execute (true), ElevatedFileOperation::done);
    EXPECT_FALSE (elevation.launched()) << "no prompt";
    EXPECT_FALSE (root.getChildFile ("file").exists());
    EXPECT_FALSE (root.getChildFile ("folder").exists());
    EXPECT_TRUE (root.getChildFile ("made/deep").isDirectory());
    EXPECT_EQ (root.getChildFile ("new/target").loadFileAsString(), "replaced") << "an existing target is replaced";
}

TEST (ElevatedFileOperation, ReportsHowTheElevationEnded)
{
    if (Solvi::test::runningAsRoot())
        GTEST_SKIP() << "root ignores file permissions, so nothing needs elevation";

    Solvi::test::Sandbox sandbox;
    const auto locked = sandbox.root().getChildFile ("locked");
    locked.createDirectory();

    struct Case
    {
        const char* elevation;
        bool unlocks;
        int result;
    };

    const Case cases[] {
        { "exit 126", false, ElevatedFileOperation::declined },
        { "exit 127", false, ElevatedFileOperation::launchFailed },
        { runScript, true, ElevatedFileOperation::done },
        { runScript, false, ElevatedFileOperation::scriptFailed },
        { "kill -9 $$", false, ElevatedFileOperation::scriptFailed },
    };

    for (const auto& c : cases)
    {
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
        locked.getChildFile ("file").replaceWithText ("x");
        chmod (locked.getFullPathName().toRawUTF8(), 0555);

        StandInElevation elevation (sandbox.root(), juce::String (c.unlocks ? unlock (locked) + "\n" : "") + c.elevation);

        ElevatedFileOperation operation;
        operation.addMove (locked.getChildFile ("file").getFullPathName(), sandbox.root().getChildFile ("out").getFullPathName());
        EXPECT_EQ (operation.execute (false), c.result) << c.elevation;
        EXPECT_TRUE (elevation.launched());
        EXPECT_EQ (locked.getChildFile ("file").existsAsFile(), c.result != ElevatedFileOperation::done) << c.elevation;
    }

    setenv ("SOLVI_ELEVATE", sandbox.root().getChildFile ("no such program").getFullPathName().toRawUTF8(), 1);
    ElevatedFileOperation operation;
    operation.addDelete (locked.getChildFile ("file").getFullPathName());
    EXPECT_EQ (operation.execute (false), ElevatedFileOperation::launchFailed);
    unsetenv ("SOLVI_ELEVATE");

    chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

TEST (ElevatedFileOperation, AMoveIntoAnUncreatableFolderCreatesItThenMoves)
{
    if (Solvi::test::runningAsRoot())
        GTEST_SKIP() << "root ignores file permissions, so nothing needs elevation";

    Solvi::test::Sandbox sandbox;
    const auto locked = sandbox.root().getChildFile ("locked");
    const auto source = sandbox.root().getChildFile ("$(touch pwned) it's");
    const auto target = locked.getChildFile ("new folder\n-rf/`touch pwned`");
    locked.createDirectory();
    source.replaceWithText ("content");
    chmod (locked.getFullPathName().toRawUTF8(), 0555);

    StandInElevation elevation (sandbox.root(), unlock (locked) + "\n" + runScript);

    ElevatedFileOperation operation;
    operation.addMove (source.getFullPathName(), target.getFullPathName());
    EXPECT_EQ (operation.execute (true), ElevatedFileOperation::done);

    EXPECT_EQ (target.loadFileAsString(), "content");
    EXPECT_FALSE (source.exists());
    EXPECT_FALSE (sandbox.root().getChildFile ("pwned").exists());

    const auto script = elevation.script();
    const auto made = script.indexOf ("mkdir -p -- " + ElevationScript::quote (target.getParentDirectory().getFullPathName()));
    EXPECT_GE (made, 0) << script;
    EXPECT_GT (script.indexOf ("mv -f -T -- "), made) << script;

    // The application beside this program is the elevated half, as the polkit action names
    // it, told the script's digest; the script sits in a private folder that is gone afterwards.
    const auto arguments = juce::StringArray::fromLines (elevation.recorded ("arguments").trimEnd());
    ASSERT_EQ (arguments.size(), 4);
    EXPECT_EQ (arguments[0], juce::File (SOLVI_BIN_DIR).getChildFile ("solvi-depot").getFullPathName());
    EXPECT_EQ (arguments[1], "--elevatedfilecopy");
    EXPECT_EQ (arguments[3], sha256Of (elevation.script()));
    EXPECT_EQ (elevation.recorded ("folder mode").trim(), "700");
    EXPECT_FALSE (juce::File (arguments[2]).getParentDirectory().exists());
}

TEST (ElevatedFileOperation, TheElevatedHalfRunsTheScriptAndEndsWithItsExitCode)
{
    Solvi::test::Sandbox sandbox;
    const auto script = sandbox.root().getChildFile ("copy dir/copy.sh");
    const auto marker = sandbox.root().getChildFile ("it ran");
    const auto text = "touch " + ElevationScript::quote (marker.getFullPathName()) + "\nexit 3\n";
    script.getParentDirectory().createDirectory();
    writeText (script, text);
    const auto digest = sha256Of (text);

    EXPECT_FALSE (ElevatedFileOperation::runElevatedHalf ({ "--other" }).has_value());
    EXPECT_FALSE (ElevatedFileOperation::processCommandLine ({ "--other" }));
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", script.getFullPathName(), digest }), 3);
    EXPECT_TRUE (marker.existsAsFile());

    // The quoted form a shell would leave, and scripts that are not there: failures, since
    // the work asked for was not done.
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", script.getFullPathName().quoted(), digest }), 3);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", "/nonexistent/copy.sh", digest }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", "copy.sh", digest }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy" }), 1);
}

TEST (ElevatedFileOperation, AScriptChangedBeforeTheElevatedHalfReadsItIsNotRun)
{
    Solvi::test::Sandbox sandbox;
    const auto script = sandbox.root().getChildFile ("copy.sh");
    const auto written = "exit 0\n";
    const auto marker = sandbox.root().getChildFile ("changed script ran");
    const auto changed = "touch " + ElevationScript::quote (marker.getFullPathName()) + "\nexit 0\n";

    // Any process of the user may rewrite the file while the prompt is open.
    writeText (script, changed);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", script.getFullPathName(), sha256Of (written) }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", script.getFullPathName() }), 1)
        << "no digest, no run";
    EXPECT_FALSE (marker.exists());

    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", script.getFullPathName(), sha256Of (changed) }), 0);
    EXPECT_TRUE (marker.existsAsFile()) << "the same file runs when its digest is the one given";
}
} // namespace
