// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace Solvi
{
/** The file operations the elevated half may carry out, as data: folder creations, moves
    and removals, written by the user's side and read, checked and done by the root side.
    Nothing in it is ever handed to a shell, and the root side does nothing at all unless
    every operation keeps to what the program itself asks for:

    - every path is absolute and plain: no empty, "." or ".." component, not "/";
    - no path lies in a system folder (/usr, /etc, /var, /root, …), as written or with the
      links above it resolved, unless it lies inside one of the plug-in folders there
      (/usr/lib/vst, /usr/local/lib/vst3, …);
    - only plug-ins are removed or moved: a removal's or a move's source names a plug-in
      (".so", ".vst3" or ".clap"), and a move keeps the name.

    Library folders may be anywhere else the user chooses, so folder creations are held to
    the first two rules only.
*/
struct ElevatedRequest
{
    struct Operation
    {
        enum Kind
        {
            create, // make the folder `path` and the folders above it
            move,   // give `path` the name `target`, replacing what has that name
            remove  // remove `path`, a folder with everything in it; a link, not its target
        };

        Kind kind;
        juce::String path;
        juce::String target;

        bool operator== (const Operation& other) const
        {
            return kind == other.kind && path == other.path && target == other.target;
        }
    };

    /** The operations in the order they are done. */
    std::vector<Operation> operations;

    /** The request for what failed with the user's own rights: removals (of what is still
        there), folder creations (each listed folder, then each move target's parent that is
        not a folder and not yet listed), moves. */
    static ElevatedRequest compose (const juce::StringArray& removals,
                                    const juce::StringArray& folders,
                                    const std::vector<std::pair<juce::String, juce::String>>& moves);

    /** The request as JSON text: {"operations": [{"do": "create"|"move"|"remove",
        "path": …, "target": … (moves only)}, …]}. */
    juce::String toText() const;

    /** The request in `text`, or nothing when the text is not exactly such a request (an
        unknown member or operation, a missing or extra path, a value that is not text). */
    static std::optional<ElevatedRequest> fromText (const juce::String& text);

    /** Why the root side would refuse the request: the first operation that breaks a rule,
        and which. Empty when every operation keeps to the rules. */
    juce::String refusal() const;

    /** Writes `text` into a new file "request.json", or "request<N>.json" with the smallest
        free N from 2, created exclusively with mode 0600. Returns the file, or nothing on
        failure. */
    static juce::File write (const juce::File& folder, const juce::String& text);
};
} // namespace Solvi
