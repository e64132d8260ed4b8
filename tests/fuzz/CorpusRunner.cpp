// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target once over every input it is given, files or folders of files, without
// libFuzzer: the normal build links each target with this, so that the tests run every seed
// and every input that once crashed a target. A folder without a file fails, so that a
// corpus that went missing cannot pass as one that ran clean.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
namespace fs = std::filesystem;

/** The files of a folder and its subfolders in name order, so that every run goes the same way. */
std::vector<fs::path> filesIn (const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.is_regular_file())
            files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    return files;
}

bool runInput (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        return false;

    const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

    // Named before it runs: when an input crashes the target, the last name printed is its.
    std::printf ("%s\n", file.c_str());
    std::fflush (stdout);

    // libFuzzer never hands over a null pointer, not even for an empty input.
    static const uint8_t none = 0;
    LLVMFuzzerTestOneInput (bytes.empty() ? &none : reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }

    size_t ran = 0;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        std::error_code error;
        const auto inputs = fs::is_directory (path, error) ? filesIn (path) : std::vector<fs::path> { path };

        if (inputs.empty())
        {
            std::fprintf (stderr, "%s holds no input\n", argv[i]);
            return 1;
        }

        for (const auto& input : inputs)
        {
            if (! runInput (input))
            {
                std::fprintf (stderr, "%s cannot be read\n", input.c_str());
                return 1;
            }

            ++ran;
        }
    }

    std::printf ("%zu inputs ran\n", ran);
    return 0;
}
