// SPDX-License-Identifier: GPL-3.0-or-later
// The installer of a demo product: "<installer> /verysilent /sp- /DIR=<folder>" writes the
// plug-in file packed into this executable into <folder> and exits 0.
#include "PluginBinary.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main (int argc, char** argv)
{
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("/DIR=", 0) == 0)
            folder = argument.substr (5);
    }
    // The folder may arrive in double quotes, as on the Windows command line.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
        folder = folder.substr (1, folder.size() - 2);
    if (folder.empty())
    {
        std::fprintf (stderr, "usage: %s /verysilent /sp- /DIR=<folder>\n", argv[0]);
        return 2;
    }

    const auto payload = Depot::readInstallerPayload ("/proc/self/exe");
    if (! payload || payload->fileName.find ('/') != std::string::npos)
    {
        std::fprintf (stderr, "installer is damaged\n");
        return 3;
    }

    std::error_code error;
    std::filesystem::create_directories (folder, error);
    const auto target = std::filesystem::path (folder) / payload->fileName;
    const auto temporary = target.string() + ".part";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out.write (payload->plugin.data(), static_cast<std::streamsize> (payload->plugin.size()));
        if (! out)
            return 1;
    }
    std::filesystem::rename (temporary, target, error);
    if (error)
        return 1;

    std::printf ("installed %s\n", target.c_str());
    return 0;
}
