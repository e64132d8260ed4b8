// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedFileOperation.h"
#include "platform/ElevatedRequest.h"
#include "support/Sandbox.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{
using Solvi::ElevatedFileOperation;
using Solvi::ElevatedRequest;
using Operation = ElevatedRequest::Operation;

/** Writes `text` as it stands: the framework's default would turn each "\n" into "\r\n". */
void writeText (const juce::File& file, const juce::String& text)
{
    // The bytes on disk must be exactly those of `text`, because runRequest hashes `text` and not
    // the file. A failed ASSERT here returns from this helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
}

/** `text` as one single-quoted sh word, for the stand-in's own script. */
juce::String shellWord (const juce::String& text)
{
    // Inside single quotes sh gives no character a meaning except the closing quote. Each quote in
    // the text therefore closes the word, adds an escaped quote and opens the word again: it's
    // becomes 'it'\''s'.
    return "'" + text.replace ("'", "'\\''") + "'";
}

/** Names that would do something if a shell read them. */
const juce::StringArray hostileNames {
    "it's", "$(touch pwned)", "`touch pwned`", "two\nlines", "-rf", "a b; touch pwned", "\"quoted\""
};

/** The digest the elevated half expects beside the request's path. */
juce::String sha256Of (const juce::String& text)
{
    // The length is counted in UTF-8 bytes, not characters, and leaves out the terminating null,
    // so it matches what writeText puts in the file.
    return ElevatedFileOperation::requestDigest (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Writes `text` to `file` and asks the elevated half, in this process, to do it. */
std::optional<int> runRequest (const juce::File& file, const juce::String& text)
{
    // Some tests name a request file in a folder that does not exist yet.
    file.getParentDirectory().createDirectory();
    writeText (file, text);
    // The digest is taken from the text just written, so it always fits, and a result of 1 then
    // comes from the request itself. The optional is empty when the arguments are not meant for
    // the elevated half at all.
    return ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", file.getFullPathName(), sha256Of (text) });
}

/** The body of a stand-in elevation that accepts: the application's elevated half does the
    request, with the user's rights. */
constexpr const char* runElevatedHalf = "exec \"$@\"";

/** Puts a stand-in in place of pkexec for the test's life: a sh script that records its
    arguments and, when it is given our own executable, the request file and its folder's
    mode, then runs `body` (`runElevatedHalf` hands over to the real elevated half). */
class StandInElevation
{
public:
    StandInElevation (const juce::File& folder, const juce::String& body)
        : program (folder.getChildFile ("elevate")), record (folder.getChildFile ("record"))
    {
        record.deleteRecursively();
        record.createDirectory();
        // In the script $1 is the executable, $2 the switch and $3 the request file. The copy and
        // the folder's mode are taken before `body` runs, because the request's folder is removed
        // once the operation is over. The record path goes through shellWord since it becomes part
        // of the script's text.
        writeText (program, "#!/bin/sh\n"
                                 "record=" + shellWord (record.getFullPathName()) + "\n"
                                 "printf '%s\\n' \"$@\" > \"$record/arguments\"\n"
                                 "if [ \"$2\" = --elevatedfilecopy ]; then\n"
                                 "    cp \"$3\" \"$record/request\"\n"
                                 "    stat -c %a \"$(dirname \"$3\")\" > \"$record/folder mode\"\n"
                                 "fi\n"
                                 + body + "\n");
        // The script is started as a program, by its first line, so it needs the execute
        // permission.
        program.setExecutePermission (true);
        setenv ("SOLVI_ELEVATE", program.getFullPathName().toRawUTF8(), 1);
    }

    ~StandInElevation() { unsetenv ("SOLVI_ELEVATE"); }

    bool launched() const { return record.getChildFile ("arguments").existsAsFile(); }
    juce::String request() const { return record.getChildFile ("request").loadFileAsString(); }
    // A name that was never recorded reads as an empty string, so compare the content with what is
    // expected.
    juce::String recorded (const char* name) const { return record.getChildFile (name).loadFileAsString(); }

private:
    juce::File program, record;
};

/** A folder the user may not change (mode 0555); the stand-in "elevates" by unlocking it. */
juce::String unlock (const juce::File& folder)
{
    return "chmod u+w " + shellWord (folder.getFullPathName());
}

// Checks what compose() makes of a job and that the text form loses nothing. The order matters:
// removals come first, then folders, then moves, so that a move finds its folder already made.
TEST (ElevatedRequest, ListsRemovalsFoldersAndMovesInOrderAndReadsBackAsWritten)
{
    Solvi::test::Sandbox sandbox;
    const auto root = sandbox.root();
    const auto p = [&root] (const char* name) { return root.getChildFile (name).getFullPathName(); };
    // Two of the three removals exist, one as a folder and one as a file; gone.so is never made,
    // so compose() has to drop it.
    root.getChildFile ("old.vst3").createDirectory();
    root.getChildFile ("old.so").replaceWithText ("x");

    const auto request = ElevatedRequest::compose (
        { p ("old.vst3"), p ("old.so"), p ("gone.so") },
        { p ("made"), p ("made") },
        { { p ("a.so"), p ("new/a.so") }, { p ("b.so"), p ("new/b.so") }, { p ("c.so"), p ("made/c.so") } });

    // The folder "made" was asked for twice and stays listed twice. "new" was not asked for: it is
    // added as the parent of two move targets, but once. The third move goes into "made", which is
    // already listed, so it adds nothing. The move sources do not exist either, yet their moves
    // are kept.
    const std::vector<Operation> expected {
        { Operation::remove, p ("old.vst3"), {} },
        { Operation::remove, p ("old.so"), {} },
        { Operation::create, p ("made"), {} },
        { Operation::create, p ("made"), {} },
        { Operation::create, p ("new"), {} },
        { Operation::move, p ("a.so"), p ("new/a.so") },
        { Operation::move, p ("b.so"), p ("new/b.so") },
        { Operation::move, p ("c.so"), p ("made/c.so") },
    };
    EXPECT_EQ (request.operations, expected) << "what is gone is not removed; a shared move target's parent is made once";
    // An empty text means nothing is refused.
    EXPECT_EQ (request.refusal(), "");

    // The elevated half sees the request as text alone, so reading it back must give the same
    // operations in the same order.
    const auto readBack = ElevatedRequest::fromText (request.toText());
    ASSERT_TRUE (readBack.has_value());
    EXPECT_EQ (readBack->operations, expected);
}

// Reading is strict about form: an operation it does not know, a missing or surplus field, a value
// of the wrong type or an extra top-level entry makes the whole text unreadable. Whether a
// well-formed request may be carried out is a separate question, answered by refusal().
TEST (ElevatedRequest, OnlyRequestsOfTheProgramsOwnShapeAreRead)
{
    const char* notRequests[] {
        "touch /tmp/pwned\nexit 0\n",
        "[]",
        R"({"operations": [{"do": "run", "path": "/bin/sh"}]})",
        R"({"operations": [{"do": "remove"}]})",
        R"({"operations": [{"do": "remove", "path": 5}]})",
        R"({"operations": [{"do": "remove", "path": "/a.so", "target": "/b.so"}]})",
        R"({"operations": [{"do": "move", "path": "/a.so"}]})",
        R"({"operations": [], "script": "rm -rf /"})",
    };

    for (const auto* text : notRequests)
        EXPECT_FALSE (ElevatedRequest::fromText (text).has_value()) << text;

    // An empty list is still a request, so the refusal of the last text above is due to its extra
    // "script" entry.
    EXPECT_TRUE (ElevatedRequest::fromText (R"({"operations": []})").has_value());
}

// Exercises the bounds refusal() sets on paths. The cases are judged by their paths, and no
// operation is carried out, so naming system files here changes nothing.
TEST (ElevatedRequest, RefusesAnythingButPlugInsAndFoldersOutsideTheSystem)
{
    Solvi::test::Sandbox sandbox;
    const auto root = sandbox.root().getFullPathName();
    const auto link = sandbox.root().getChildFile ("link to usr lib");
    // JUCE calls this on the target and passes the link to make. Paths through the link look as if
    // they lay in the sandbox but lead into /usr/lib, so a check of the text alone would let them
    // pass.
    ASSERT_TRUE (juce::File ("/usr/lib").createSymbolicLink (link, true));

    struct Case
    {
        Operation operation;
        bool allowed;
    };

    // The pairs show where the line runs. /usr/lib/vst is allowed and /usr/lib/vst-not is refused,
    // so a folder has to match as a whole name and not as a prefix. libz.so is refused although it
    // ends like a plug-in, because of the folder it is in. In the last case both ends lie in the
    // sandbox, but the file's name would change on the way.
    const Case cases[] {
        { { Operation::create, root + "/Tramor library", {} }, true },
        { { Operation::create, "/mnt/data/Solvi/Tramor library", {} }, true },
        { { Operation::remove, root + "/Zorvan.so", {} }, true },
        { { Operation::remove, root + "/.vst3/Zorvan.vst3", {} }, true },
        { { Operation::remove, "/usr/lib/vst/Zorvan.so", {} }, true },
        { { Operation::remove, "/usr/local/lib/clap/Zorvan.clap", {} }, true },
        { { Operation::move, root + "/old/Zorvan.so", root + "/new/Zorvan.so" }, true },

        { { Operation::create, "relative/folder", {} }, false },
        { { Operation::create, "/", {} }, false },
        { { Operation::create, root + "/../../etc/cron.d", {} }, false },
        { { Operation::create, root + "//twice", {} }, false },
        { { Operation::create, root + "/./here", {} }, false },
        { { Operation::create, root + "/ending/", {} }, false },
        { { Operation::create, "/etc/solvi", {} }, false },
        { { Operation::create, "/root/Tramor library", {} }, false },
        { { Operation::create, "/usr/lib/vst", {} }, true },
        { { Operation::create, "/usr/lib/vst-not", {} }, false },
        { { Operation::remove, root + "/Documents", {} }, false },
        { { Operation::remove, "/usr/lib/x86_64-linux-gnu/libz.so", {} }, false },
        { { Operation::remove, link.getFullPathName() + "/x86_64-linux-gnu/libz.so", {} }, false },
        { { Operation::create, link.getFullPathName() + "/new folder", {} }, false },
        { { Operation::move, "/etc/shadow", root + "/shadow" }, false },
        { { Operation::move, root + "/Zorvan.so", "/usr/lib/x86_64-linux-gnu/Zorvan.so" }, false },
        { { Operation::move, root + "/Zorvan.so", root + "/new/libc.so" }, false },
    };

    for (const auto& c : cases)
    {
        const ElevatedRequest request { { c.operation } };
        // refusal() gives a reason as text, so "allowed" is the same as an empty one.
        EXPECT_EQ (request.refusal().isEmpty(), c.allowed) << c.operation.path << " " << c.operation.target;

        // One operation out of bounds refuses the whole request.
        const ElevatedRequest mixed { { { Operation::create, root + "/fine", {} }, c.operation } };
        // The first operation is fine by itself, so the outcome must follow the second: a good
        // start does not carry a bad operation through.
        EXPECT_EQ (mixed.refusal().isEmpty(), c.allowed);
    }
}

// write() picks the file name itself and returns the file it made, so callers must use the
// returned file and not assume request.json.
TEST (ElevatedRequest, ALeftoverRequestNameTakesTheNextNumber)
{
    Solvi::test::Sandbox sandbox;
    const auto folder = sandbox.root();

    const auto first = ElevatedRequest::write (folder, "first");
    const auto second = ElevatedRequest::write (folder, "second");
    EXPECT_EQ (first.getFileName(), "request.json");
    EXPECT_EQ (second.getFileName(), "request2.json");
    EXPECT_EQ (first.loadFileAsString(), "first") << "a leftover is never overwritten";
    EXPECT_EQ (second.loadFileAsString(), "second");

    // The word struct is needed because stat is also the name of the function called next.
    struct stat info {};
    ASSERT_EQ (stat (second.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// Sends every hostile name through a removal, a folder creation and a move. If a shell ever read
// one of them, either the files would not end up under these exact names or a file called "pwned"
// would appear.
TEST (ElevatedFileOperation, TheElevatedHalfTakesHostileNamesLiterally)
{
    Solvi::test::Sandbox sandbox;
    const auto work = sandbox.root().getChildFile ("work");
    work.createDirectory();

    ElevatedRequest request;

    for (const auto& name : hostileNames)
    {
        const auto doomed = work.getChildFile ("delete " + name + ".vst3");
        const auto source = work.getChildFile ("move " + name).getChildFile (name + ".so");
        // The thing to delete is a folder with a file in it, as a .vst3 bundle is, so the removal
        // has to go down into it.
        doomed.getChildFile ("inside").replaceWithText ("x");
        source.getParentDirectory().createDirectory();
        // Each source holds its own name as content, so the check at the end also notices two
        // files that were mixed up.
        writeText (source, name);
        request.operations.push_back ({ Operation::remove, doomed.getFullPathName(), {} });
        request.operations.push_back ({ Operation::create, work.getChildFile ("to " + name).getFullPathName(), {} });
        // The move goes into the folder that the operation before it creates.
        request.operations.push_back ({ Operation::move, source.getFullPathName(), work.getChildFile ("to " + name).getChildFile (name + ".so").getFullPathName() });
    }

    // All the names travel in one request, so a single name that is handled wrongly turns the
    // result away from 0.
    EXPECT_EQ (runRequest (sandbox.root().getChildFile ("request.json"), request.toText()), 0);

    for (const auto& name : hostileNames)
    {
        EXPECT_FALSE (work.getChildFile ("delete " + name + ".vst3").exists()) << name;
        EXPECT_FALSE (work.getChildFile ("move " + name).getChildFile (name + ".so").exists()) << name;
        EXPECT_EQ (work.getChildFile ("to " + name).getChildFile (name + ".so").loadFileAsString(), name);
    }

    // A relative "touch pwned" lands in the working directory of whatever shell ran it, hence the
    // look in both places.
    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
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
    // Deleting what is not there counts as done and must not lead to a prompt.
    operation.addDelete (root.getChildFile ("never there").getFullPathName());
    operation.addCreateDirectory (root.getChildFile ("made/deep").getFullPathName());
    // Nothing creates "new" beforehand; the move has to make its target's folder. The next move
    // has the same target, so it meets the file this one has just put there.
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
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root ignores file permissions, so nothing needs elevation");

    Solvi::test::Sandbox sandbox;
    const auto locked = sandbox.root().getChildFile ("locked");
    const auto plugin = locked.getChildFile ("Zorvan.so");
    locked.createDirectory();

    struct Case
    {
        const char* elevation;
        bool unlocks;
        int result;
    };

    // pkexec itself exits with 126 when the user dismisses the prompt and with 127 when it cannot
    // authorise or start the program. In the fourth case the real elevated half runs but the
    // folder is still locked, so its own work fails. In the last the script kills itself and
    // leaves no exit code, which must count as a failure and not as success.
    const Case cases[] {
        { "exit 126", false, ElevatedFileOperation::declined },
        { "exit 127", false, ElevatedFileOperation::launchFailed },
        { runElevatedHalf, true, ElevatedFileOperation::done },
        { runElevatedHalf, false, ElevatedFileOperation::failed },
        { "kill -9 $$", false, ElevatedFileOperation::failed },
    };

    for (const auto& c : cases)
    {
        // The case before may have moved the plug-in away, and the folder may still be locked. It
        // is opened first so that the file can be written again, then locked for this case.
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
        plugin.replaceWithText ("x");
        chmod (locked.getFullPathName().toRawUTF8(), 0555);

        // The unlocking comes first in the script, so the folder is open by the time the elevated
        // half starts.
        StandInElevation elevation (sandbox.root(), juce::String (c.unlocks ? unlock (locked) + "\n" : "") + c.elevation);

        ElevatedFileOperation operation;
        operation.addMove (plugin.getFullPathName(), sandbox.root().getChildFile ("out/Zorvan.so").getFullPathName());
        EXPECT_EQ (operation.execute (false), c.result) << c.elevation;
        EXPECT_TRUE (elevation.launched());
        // The plug-in may leave its place only when the result is "done"; the other results must
        // leave it where it was.
        EXPECT_EQ (plugin.existsAsFile(), c.result != ElevatedFileOperation::done) << c.elevation;
    }

    // What the elevated half would refuse is never asked for.
    {
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
        locked.getChildFile ("notes.txt").replaceWithText ("x");
        chmod (locked.getFullPathName().toRawUTF8(), 0555);

        StandInElevation elevation (sandbox.root(), runElevatedHalf);
        ElevatedFileOperation operation;
        // The folder is locked, so the user cannot delete the file directly, and notes.txt is not
        // a plug-in, so the elevated half may not do it either.
        operation.addDelete (locked.getChildFile ("notes.txt").getFullPathName());
        EXPECT_EQ (operation.execute (false), ElevatedFileOperation::failed);
        EXPECT_FALSE (elevation.launched());
        EXPECT_TRUE (locked.getChildFile ("notes.txt").existsAsFile());
    }

    setenv ("SOLVI_ELEVATE", sandbox.root().getChildFile ("no such program").getFullPathName().toRawUTF8(), 1);
    ElevatedFileOperation operation;
    // The last case in the loop failed, so the plug-in is still in the locked folder. If it were
    // gone, the deletion would already count as done and nothing would be launched.
    operation.addDelete (plugin.getFullPathName());
    EXPECT_EQ (operation.execute (false), ElevatedFileOperation::launchFailed);
    unsetenv ("SOLVI_ELEVATE");

    // An ordinary user cannot delete entries from a folder with mode 0555, so the write bit is
    // given back at the end.
    chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

TEST (ElevatedFileOperation, AMoveIntoAnUncreatableFolderCreatesItThenMoves)
{
    if (Solvi::test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root ignores file permissions, so nothing needs elevation");

    Solvi::test::Sandbox sandbox;
    const auto locked = sandbox.root().getChildFile ("locked");
    const auto source = sandbox.root().getChildFile ("$(touch pwned) it's.so");
    // Two folder levels are missing here, one with a line break and a leading "-rf" in its name
    // and one with backticks.
    const auto target = locked.getChildFile ("new folder\n-rf/`touch pwned`").getChildFile (source.getFileName());
    locked.createDirectory();
    source.replaceWithText ("content");
    chmod (locked.getFullPathName().toRawUTF8(), 0555);

    StandInElevation elevation (sandbox.root(), unlock (locked) + "\n" + runElevatedHalf);

    ElevatedFileOperation operation;
    operation.addMove (source.getFullPathName(), target.getFullPathName());
    EXPECT_EQ (operation.execute (true), ElevatedFileOperation::done);

    EXPECT_EQ (target.loadFileAsString(), "content");
    EXPECT_FALSE (source.exists());
    EXPECT_FALSE (sandbox.root().getChildFile ("pwned").exists());

    const auto request = ElevatedRequest::fromText (elevation.request());
    ASSERT_TRUE (request.has_value()) << elevation.request();
    // The missing folders take a single create with the full path, and it has to come before the
    // move.
    const std::vector<Operation> expected {
        { Operation::create, target.getParentDirectory().getFullPathName(), {} },
        { Operation::move, source.getFullPathName(), target.getFullPathName() },
    };
    EXPECT_EQ (request->operations, expected);

    // The application beside this program is the elevated half, as the polkit action names
    // it, told the request's digest; the request sits in a private folder that is gone afterwards.
    const auto arguments = juce::StringArray::fromLines (elevation.recorded ("arguments").trimEnd());
    // The record holds one argument per line. The odd names, line breaks included, travel inside
    // the request file, so four lines mean four arguments: program, switch, request file and
    // digest.
    ASSERT_EQ (arguments.size(), 4);
    EXPECT_EQ (arguments[0], juce::File (SOLVI_BIN_DIR).getChildFile ("solvi-depot").getFullPathName());
    EXPECT_EQ (arguments[1], "--elevatedfilecopy");
    // Hashing the copy shows that the digest on the command line belongs to the very text the
    // elevated half was given.
    EXPECT_EQ (arguments[3], sha256Of (elevation.request()));
    EXPECT_EQ (elevation.recorded ("folder mode").trim(), "700");
    EXPECT_FALSE (juce::File (arguments[2]).getParentDirectory().exists());
}

// Tells three answers apart: no value when the call is not for the elevated half, 0 when all the
// work was done, and 1 when the call was meant for it but something was missing or failed.
TEST (ElevatedFileOperation, TheElevatedHalfDoesTheRequestAndSaysWhetherItAllWorked)
{
    Solvi::test::Sandbox sandbox;
    // The folder's name has a space in it, which gives the quoted form below something to protect.
    const auto file = sandbox.root().getChildFile ("request dir/request.json");
    const auto made = sandbox.root().getChildFile ("made");
    const auto text = ElevatedRequest { { { Operation::create, made.getFullPathName(), {} } } }.toText();

    EXPECT_FALSE (ElevatedFileOperation::runElevatedHalf ({ "--other" }).has_value());
    EXPECT_FALSE (ElevatedFileOperation::processCommandLine ({ "--other" }));
    EXPECT_EQ (runRequest (file, text), 0);
    EXPECT_TRUE (made.isDirectory());

    // The quoted form a shell would leave; requests that are not there are failures, since
    // the work asked for was not done; so is an operation that fails.
    const auto digest = sha256Of (text);
    // The same request runs a second time here, so creating a folder that already exists has to
    // count as done.
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", file.getFullPathName().quoted(), digest }), 0);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", "/nonexistent/request.json", digest }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", "request.json", digest }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy" }), 1);

    const auto missing = sandbox.root().getChildFile ("missing.so").getFullPathName();
    // Both paths are within bounds and the target's folder exists, so the 1 comes from the move
    // itself, whose source is missing.
    EXPECT_EQ (runRequest (file, ElevatedRequest { { { Operation::move, missing, made.getChildFile ("missing.so").getFullPathName() } } }.toText()), 1);
}

// Here the digest is always right, so the refusal has to come from the request's content.
TEST (ElevatedFileOperation, TheElevatedHalfDoesNothingItWasNotMadeFor)
{
    Solvi::test::Sandbox sandbox;
    const auto file = sandbox.root().getChildFile ("request.json");
    const auto marker = sandbox.root().getChildFile ("marker");
    const auto notes = sandbox.root().getChildFile ("notes.txt");
    const auto made = sandbox.root().getChildFile ("made");
    notes.replaceWithText ("keep");

    const juce::String asked[] {
        // A script with the right digest: the elevated half runs no scripts at all.
        "touch " + shellWord (marker.getFullPathName()) + "\nexit 0\n",
        R"({"operations": [{"do": "run", "path": "/bin/touch", "target": ")" + marker.getFullPathName() + "\"}]}",
        // Removing what is not a plug-in, with a harmless creation first: nothing is done.
        ElevatedRequest { { { Operation::create, made.getFullPathName(), {} },
                            { Operation::remove, notes.getFullPathName(), {} } } }.toText(),
        ElevatedRequest { { { Operation::create, made.getFullPathName(), {} },
                            { Operation::create, "/etc/solvi-test", {} } } }.toText(),
    };

    for (const auto& text : asked)
    {
        // The same file is written anew on each pass, with the digest of the new text.
        EXPECT_EQ (runRequest (file, text), 1) << text;
        EXPECT_FALSE (marker.exists());
        // In the last two requests the creation of "made" comes first and is allowed by itself. If
        // operations were checked one at a time while running, the folder would exist by now.
        EXPECT_FALSE (made.exists()) << "all or nothing";
        EXPECT_EQ (notes.loadFileAsString(), "keep");
    }
    EXPECT_FALSE (juce::File ("/etc/solvi-test").exists());
}

// The digest on the command line ties the elevated half to the text that was there when the
// elevation was asked for. The changed request is well-formed and within bounds, so the digest is
// the one thing that stops it.
TEST (ElevatedFileOperation, ARequestChangedBeforeTheElevatedHalfReadsItIsNotDone)
{
    Solvi::test::Sandbox sandbox;
    const auto file = sandbox.root().getChildFile ("request.json");
    const auto written = ElevatedRequest {}.toText();
    const auto made = sandbox.root().getChildFile ("made by the changed request");
    const auto changed = ElevatedRequest { { { Operation::create, made.getFullPathName(), {} } } }.toText();

    // Any process of the user may rewrite the file while the prompt is open.
    writeText (file, changed);
    // The file holds the changed text while the digest is that of the original one, so they do not
    // match.
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", file.getFullPathName(), sha256Of (written) }), 1);
    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", file.getFullPathName() }), 1)
        << "no digest, nothing done";
    // This has to be checked before the next call, which does create the folder.
    EXPECT_FALSE (made.exists());

    EXPECT_EQ (ElevatedFileOperation::runElevatedHalf ({ "--elevatedfilecopy", file.getFullPathName(), sha256Of (changed) }), 0);
    EXPECT_TRUE (made.isDirectory()) << "the same file is done when its digest is the one given";
}
} // namespace
