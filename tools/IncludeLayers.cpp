// SPDX-License-Identifier: GPL-3.0-or-later
// Checks that the sources keep to their layers: a file may include only from its own
// layer and from the layers its layer links (directly or through others). The layers come
// from the list the build writes (one line per layer: "<target> <folder> <below>,<below>").
//
//   solvi-include-layers SOURCE_DIR LAYERS_FILE [--max-cycle N] [--dot FILE]
//
// Prints each include that reaches up as "file:line: ..." and exits 1. With --max-cycle,
// also fails when more than N files include each other in a ring (a source and its header
// count as one unit of two files). With --dot, writes the layers and how many includes run
// between them as a Graphviz graph.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Reads the layer list, gathers the quoted includes of the layers' sources into a graph keyed by
// path relative to the source root, and tests each edge against the set of layers its owner may
// reach. The same graph feeds the search for include rings and the optional Graphviz output.
// Layers are keyed by target name, and layerOf is the one place that turns a file path into such a
// name. The exit code is 2 when arguments are missing or the list yields no layer.
struct Layer
{
    // Relative to the source root, with forward slashes and no slash at the end, because layerOf
    // appends one before comparing.
    std::string folder;
    // Direct links only; reachableLayers works out the rest.
    std::vector<std::string> below;
};

// The line "gui src/gui core,util" becomes layer gui in folder src/gui above core and util. Lines
// with fewer than two words are skipped, a repeated target replaces the earlier one, and a file
// that cannot be opened gives an empty map, which main rejects.
std::map<std::string, Layer> readLayers (const fs::path& file)
{
    std::map<std::string, Layer> layers;
    std::ifstream in (file);
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream words (line);
        std::string target, folder, below;
        if (! (words >> target >> folder))
            continue;
        // A layer at the bottom has no third word; the read then fails and leaves the string
        // empty. The list must not contain spaces, since just one word is taken.
        words >> below;
        Layer layer { folder, {} };
        std::istringstream names (below);
        for (std::string name; std::getline (names, name, ',');)
            if (! name.empty())
                layer.below.push_back (name);
        layers[target] = layer;
    }
    return layers;
}

/** Every layer a layer may include from: itself and all it links, directly or not. */
std::map<std::string, std::set<std::string>> reachableLayers (const std::map<std::string, Layer>& layers)
{
    std::map<std::string, std::set<std::string>> reachable;
    // A std::function and not a plain lambda, because it has to call itself by name.
    std::function<void (const std::string&, std::set<std::string>&)> visit = [&] (const std::string& name, std::set<std::string>& into)
    {
        // Stops at a layer already collected, which also ends the recursion should layers link
        // each other in a circle.
        if (! into.insert (name).second)
            return;
        // A linked name that has no line of its own stays in the set but leads no further.
        if (const auto found = layers.find (name); found != layers.end())
            for (const auto& below : found->second.below)
                visit (below, into);
    };
    for (const auto& [name, layer] : layers)
        visit (name, reachable[name]);
    return reachable;
}

/** The layer whose folder holds the file most closely; empty for files of no layer. */
std::string layerOf (const std::string& file, const std::map<std::string, Layer>& layers)
{
    std::string best;
    size_t bestLength = 0;
    for (const auto& [name, layer] : layers)
    {
        // The slash keeps folder "ui" from claiming "uikit/A.h".
        const auto prefix = layer.folder + "/";
        // The longest prefix wins: with folders "ui" and "ui/toolkit", the file
        // "ui/toolkit/Cover.h" matches 3 and 11 characters and goes to the second.
        if (file.compare (0, prefix.size(), prefix) == 0 && prefix.size() > bestLength)
        {
            best = name;
            bestLength = prefix.size();
        }
    }
    return best;
}

// One edge of the graph. The target has the same normalised, root-relative form as the graph's
// keys, so both ends can be passed to layerOf and unitOf; the line counts from 1.
struct Include
{
    std::string target;
    int line = 0;
};

using Graph = std::map<std::string, std::vector<Include>>;

/** The project's includes of every file of a layer, each resolved to a file of the tree. */
Graph readIncludes (const fs::path& root, const std::map<std::string, Layer>& layers)
{
    // Matches quoted names only, so includes in angle brackets stay out of the graph. Lines are
    // judged one at a time, so an include within a conditional block counts too.
    static const std::regex includeLine (R"(^\s*#\s*include\s+"([^"]+)\")");
    Graph graph;
    for (const auto& [name, layer] : layers)
    {
        const auto folder = root / layer.folder;
        if (! fs::is_directory (folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
        {
            const auto extension = entry.path().extension();
            if (! entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            // The generic form has forward slashes on every platform, as the prefix test in
            // layerOf needs.
            const auto file = fs::relative (entry.path(), root).generic_string();
            // The walk through an outer folder also meets the files of layers nested inside it;
            // those are read when their own layer has its turn, so no include is recorded twice.
            if (layerOf (file, layers) != name)
                continue;

            // Creates the entry even for a file without includes, so that it is counted in the
            // summary and known to the ring search.
            auto& includes = graph[file];
            std::ifstream in (entry.path());
            std::string text;
            for (int number = 1; std::getline (in, text); ++number)
            {
                std::smatch match;
                if (! std::regex_search (text, match, includeLine))
                    continue;
                const auto named = match[1].str();
                // A name is tried from the source root first and beside the including file second.
                // One found in neither place, such as a library's header, is dropped.
                const auto besideFile = (entry.path().parent_path() / named).lexically_normal();
                if (fs::exists (root / named))
                    includes.push_back ({ fs::path (named).lexically_normal().generic_string(), number });
                else if (fs::exists (besideFile))
                    includes.push_back ({ fs::relative (besideFile, root).generic_string(), number });
            }
        }
    }
    return graph;
}

// Drops the last extension: "ui/Cover.h" and "ui/Cover.cpp" both become "ui/Cover".
std::string unitOf (const std::string& file)
{
    return fs::path (file).replace_extension().generic_string();
}

/** The files of the largest ring of units that include each other (Tarjan's components). */
std::vector<std::string> largestCycle (const Graph& graph)
{
    std::map<std::string, std::set<std::string>> edges, filesOfUnit;
    for (const auto& [file, includes] : graph)
    {
        filesOfUnit[unitOf (file)].insert (file);
        // Edges within one unit are left out, so a source that includes its own header makes no
        // ring.
        for (const auto& include : includes)
            if (unitOf (include.target) != unitOf (file))
                edges[unitOf (file)].insert (unitOf (include.target));
    }

    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::string> largest;
    size_t largestFiles = 0;
    int counter = 0;

    // For A -> B -> C -> A the indices are 0, 1 and 2. C sees A on the stack and gets low 0, which
    // passes back to B and A; only A then has low equal to index, and it takes all three off the
    // stack.
    std::function<void (const std::string&)> connect = [&] (const std::string& unit)
    {
        index[unit] = low[unit] = counter++;
        stack.push_back (unit);
        onStack.insert (unit);
        // The reference stays valid during the recursion, because inserting into a std::map does
        // not move its other entries.
        for (const auto& next : edges[unit])
        {
            // A unit that has an index but has left the stack belongs to a finished component and
            // must not lower this one's value.
            if (! index.count (next))
            {
                connect (next);
                low[unit] = std::min (low[unit], low[next]);
            }
            else if (onStack.count (next))
                low[unit] = std::min (low[unit], index[next]);
        }
        // Not the first unit of its ring: it stays on the stack until that first unit collects it.
        if (low[unit] != index[unit])
            return;

        std::vector<std::string> files;
        std::string member;
        do
        {
            member = stack.back();
            stack.pop_back();
            onStack.erase (member);
            files.insert (files.end(), filesOfUnit[member].begin(), filesOfUnit[member].end());
        } while (member != unit);

        // The second test rejects a unit on its own: a header and its source are 2 files, no more
        // than the unit itself has. Among rings of equal size the first one found is kept.
        if (files.size() > largestFiles && files.size() > filesOfUnit[unit].size())
        {
            largestFiles = files.size();
            std::sort (files.begin(), files.end());
            largest = files;
        }
    };
    // Starts from each unit not reached yet, since the graph may fall into separate parts.
    for (const auto& [unit, files] : filesOfUnit)
        if (! index.count (unit))
            connect (unit);
    return largest;
}

void writeDot (const fs::path& file, const Graph& graph, const std::map<std::string, Layer>& layers)
{
    std::map<std::pair<std::string, std::string>, int> counts;
    for (const auto& [source, includes] : graph)
        for (const auto& include : includes)
        {
            const auto from = layerOf (source, layers), to = layerOf (include.target, layers);
            // Includes of files outside the layers are not drawn, nor those within one layer; the
            // ones that reach up are drawn like the others.
            if (! to.empty() && from != to)
                ++counts[{ from, to }];
        }

    std::ofstream out (file);
    out << "digraph layers {\n  rankdir=BT;\n  node [shape=box];\n";
    // The doubled backslash writes a literal \n into the label, which Graphviz turns into a line
    // break.
    for (const auto& [name, layer] : layers)
        out << "  \"" << name << "\" [label=\"" << name << "\\n" << layer.folder << "/\"];\n";
    for (const auto& [edge, count] : counts)
        out << "  \"" << edge.first << "\" -> \"" << edge.second << "\" [label=\"" << count << "\"];\n";
    out << "}\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: solvi-include-layers SOURCE_DIR LAYERS_FILE [--max-cycle N] [--dot FILE]\n";
        return 2;
    }
    const fs::path root (argv[1]);
    const auto layers = readLayers (argv[2]);
    if (layers.empty())
    {
        std::cerr << argv[2] << ": no layers\n";
        return 2;
    }

    // Negative means no limit; 0 is a real limit that fails on any ring.
    int maxCycle = -1;
    fs::path dotFile;
    // Options come in pairs, so a last word without a value is ignored, and an unknown option is
    // passed over together with its value.
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option (argv[i]);
        if (option == "--max-cycle")
            maxCycle = std::stoi (argv[i + 1]);
        else if (option == "--dot")
            dotFile = argv[i + 1];
    }

    const auto graph = readIncludes (root, layers);
    const auto reachable = reachableLayers (layers);

    int upward = 0, includes = 0;
    for (const auto& [file, fileIncludes] : graph)
    {
        const auto own = layerOf (file, layers);
        for (const auto& include : fileIncludes)
        {
            ++includes;
            const auto target = layerOf (include.target, layers);
            // The lookup cannot throw: readIncludes keeps a file only under the layer that layerOf
            // gives for it, and reachableLayers has an entry for each layer, which includes the
            // layer itself.
            if (target.empty() || reachable.at (own).count (target))
                continue;
            std::cout << file << ":" << include.line << ": includes \"" << include.target << "\" of layer " << target
                      << ", which layer " << own << " (" << layers.at (own).folder << "/) does not build on\n";
            ++upward;
        }
    }

    const auto cycle = largestCycle (graph);
    std::cout << graph.size() << " files in " << layers.size() << " layers, " << includes << " includes, "
              << upward << " reaching up; largest include cycle: " << cycle.size() << " files\n";
    for (const auto& file : cycle)
        std::cout << "  " << file << "\n";

    if (! dotFile.empty())
        writeDot (dotFile, graph, layers);

    // A ring of exactly the limit passes: with 4, four files are accepted and five fail.
    const bool cycleTooLarge = maxCycle >= 0 && (int) cycle.size() > maxCycle;
    if (cycleTooLarge)
        std::cout << "The largest include cycle has more than " << maxCycle << " files.\n";
    return upward > 0 || cycleTooLarge ? 1 : 0;
}
