// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedRequest.h"

#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
    // Carries file operations between the user's side and the root side as JSON and judges whether
    // they keep to the allowed places. compose() puts the work in order, toText() and write()
    // store it in a new file, and fromText() rebuilds it from the text. fromText() checks the
    // shape only, so refusal() has to be asked before anything is done. These names are indexed by
    // Operation::Kind and searched to get a kind back, so they must stay in the enum's order.
    const juce::StringArray kindNames { "create", "move", "remove" };

    /** Absolute, not the root, and every component a real name, so the path names one
        place however it is read: the rules below judge it by its text. */
    bool isPlainAbsolute (const juce::String& path)
    {
        if (! path.startsWithChar ('/') || path == "/")
            return false;

        // "/a//b" splits into "a", "" and "b", and the empty part refuses it.
        for (const auto& component : juce::StringArray::fromTokens (path.substring (1), "/", {}))
            if (component.isEmpty() || component == "." || component == "..")
                return false;

        return ! path.endsWithChar ('/');
    }

    bool isSameOrBelow (const juce::String& path, const juce::String& folder)
    {
        // The added slash keeps a longer name from passing as a child: "/usr/lib/vst3" is not
        // below "/usr/lib/vst".
        return path == folder || path.startsWith (folder + "/");
    }

    /** Where hosts look for plug-ins system-wide: the only places in system folders the
        elevated half may change. */
    bool liesInSystemPluginFolder (const juce::String& path)
    {
        for (const auto* lib : { "/usr/lib", "/usr/lib64", "/usr/local/lib", "/usr/local/lib64" })
            for (const auto* format : { "vst", "vst3", "clap", "lxvst" })
                if (isSameOrBelow (path, juce::String (lib) + "/" + format))
                    return true;

        return false;
    }

    bool liesInSystemFolder (const juce::String& path)
    {
        auto folders = Paths::systemFolders();
        folders.add (juce::File ("/root"));
        folders.add (juce::File ("/run"));

        for (const auto& folder : folders)
            if (isSameOrBelow (path, folder.getFullPathName()))
                return true;

        return false;
    }

    /** The path with the links above it resolved: the real path of the nearest folder
        above it that exists, then the rest as written. A link in the way would otherwise
        take a path that reads as a library's into a system folder. */
    juce::String resolvedAbove (const juce::String& path)
    {
        // With "/home/u/lib" a link to "/usr/lib", "/home/u/lib/x.so" becomes "/usr/lib/x.so". The
        // last name stays unresolved, because removing or moving a link acts on the link itself.
        auto above = path.upToLastOccurrenceOf ("/", false, false);
        auto rest = path.fromLastOccurrenceOf ("/", true, false);

        while (above.isNotEmpty())
        {
            char resolved[PATH_MAX];
            if (realpath (above.toRawUTF8(), resolved) != nullptr)
                return juce::String (resolved) == "/" ? rest : juce::String::fromUTF8 (resolved) + rest;

            // A folder that does not resolve moves its name over to the rest: if only "/a" exists,
            // "/a/b/c.so" is tried as "/a/b", then as "/a" with "/b/c.so" kept. Each round drops
            // one name, so the loop ends.
            rest = above.fromLastOccurrenceOf ("/", true, false) + rest;
            above = above.upToLastOccurrenceOf ("/", false, false);
        }

        return rest;
    }

    bool isPluginName (const juce::String& path)
    {
        const auto name = path.fromLastOccurrenceOf ("/", false, false);
        return name.endsWith (".so") || name.endsWith (".vst3") || name.endsWith (".clap");
    }

    /** Why `path` may not be touched; empty when it may. */
    juce::String placeRefusal (const juce::String& path)
    {
        if (! isPlainAbsolute (path))
            return "not a plain absolute path";

        // Both forms must pass, and each needs the plug-in exception for itself: a path written
        // inside "/usr/lib/vst3" is still refused when a link above it leads to "/etc".
        for (const auto& form : { path, resolvedAbove (path) })
            if (liesInSystemFolder (form) && ! liesInSystemPluginFolder (form))
                return "in a system folder";

        return {};
    }
} // namespace

// The order matters because the operations are done one after the other: removals clear the way,
// and a move needs its target's parent to exist by then.
ElevatedRequest ElevatedRequest::compose (const juce::StringArray& removals,
                                          const juce::StringArray& folders,
                                          const std::vector<std::pair<juce::String, juce::String>>& moves)
{
    ElevatedRequest request;

    for (const auto& path : removals)
    {
        const juce::File file (path);
        // exists() follows links, so a link whose target is gone is found only by the second test.
        if (file.exists() || file.isSymbolicLink())
            request.operations.push_back ({ Operation::remove, path, {} });
    }

    auto folderList = folders;

    for (const auto& [source, target] : moves)
    {
        const auto parent = juce::File (target).getParentDirectory();

        // Two moves into the same missing folder add it once.
        if (! parent.isDirectory() && ! folderList.contains (parent.getFullPathName()))
            folderList.add (parent.getFullPathName());
    }

    for (const auto& folder : folderList)
        request.operations.push_back ({ Operation::create, folder, {} });

    for (const auto& [source, target] : moves)
        request.operations.push_back ({ Operation::move, source, target });

    return request;
}

juce::String ElevatedRequest::toText() const
{
    juce::Array<juce::var> list;

    for (const auto& operation : operations)
    {
        // The juce::var built from this object shares its ownership by reference count, so nothing
        // here deletes it.
        auto* item = new juce::DynamicObject();
        item->setProperty ("do", kindNames[operation.kind]);
        item->setProperty ("path", operation.path);
        if (operation.kind == Operation::move)
            item->setProperty ("target", operation.target);
        list.add (juce::var (item));
    }

    auto* request = new juce::DynamicObject();
    request->setProperty ("operations", list);
    return juce::JSON::toString (juce::var (request), true);
}

std::optional<ElevatedRequest> ElevatedRequest::fromText (const juce::String& text)
{
    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed())
        return std::nullopt;

    auto* root = parsed.getDynamicObject();
    if (root == nullptr || root->getProperties().size() != 1 || ! root->getProperty ("operations").isArray())
        return std::nullopt;

    ElevatedRequest request;

    for (const auto& item : *root->getProperty ("operations").getArray())
    {
        auto* object = item.getDynamicObject();
        if (object == nullptr)
            return std::nullopt;

        const auto& members = object->getProperties();
        const auto kind = kindNames.indexOf (members["do"].toString());
        const auto expected = kind == Operation::move ? 3 : 2;

        // The required members are each tested by name, so the exact count leaves no room for an
        // unknown one: a move has "do", "path" and "target", the others two. An unknown name gives
        // -1 and is refused here, before the cast to Kind.
        if (kind < 0 || ! members["do"].isString() || ! members["path"].isString() || members.size() != expected
            || (kind == Operation::move && ! members["target"].isString()))
            return std::nullopt;

        request.operations.push_back ({ (Operation::Kind) kind, members["path"].toString(),
                                        kind == Operation::move ? members["target"].toString() : juce::String() });
    }

    return request;
}

juce::String ElevatedRequest::refusal() const
{
    for (const auto& operation : operations)
    {
        const auto refuse = [&operation] (const juce::String& path, const juce::String& why)
        {
            return kindNames[operation.kind] + " " + path.quoted() + ": " + why;
        };

        juce::StringArray paths { operation.path };
        if (operation.kind == Operation::move)
            paths.add (operation.target);

        for (const auto& path : paths)
            if (const auto why = placeRefusal (path); why.isNotEmpty())
                return refuse (path, why);

        // This also keeps the plug-in folders themselves from being removed or moved:
        // "/usr/lib/vst3" passes the place rules, but "vst3" has no ".vst3" ending.
        if (operation.kind != Operation::create && ! isPluginName (operation.path))
            return refuse (operation.path, "not a plug-in");

        // With equal last names the target has a plug-in's ending too, so only the source is
        // tested for it above.
        if (operation.kind == Operation::move
            && operation.path.fromLastOccurrenceOf ("/", false, false) != operation.target.fromLastOccurrenceOf ("/", false, false))
            return refuse (operation.target, "a move keeps the plug-in's name");
    }

    return {};
}

juce::File ElevatedRequest::write (const juce::File& folder, const juce::String& text)
{
    for (int number = 1; number < 10000; ++number)
    {
        const auto file = folder.getChildFile (number == 1 ? juce::String ("request.json")
                                                           : "request" + juce::String (number) + ".json");
        // O_EXCL makes the call fail with EEXIST when the name is taken, even by a link, so an
        // existing file is never opened and the next number is tried.
        const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return {};
        }

        const auto* bytes = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        // One call has to take all the bytes: a short write counts as a failure. The descriptor is
        // closed before the result is judged, so it is released either way, and an error reported
        // by close counts too.
        const auto written = ::write (fd, bytes, size);
        const auto closed = close (fd) == 0;

        if (written == (ssize_t) size && closed)
            return file;

        // A partly written request must not stay behind under a name that looks complete.
        file.deleteFile();
        return {};
    }

    return {};
}
} // namespace Solvi
