// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoCatalog.h"

#include "DepotVersionHistory.h"
#include "IconImages.h"
#include "PluginBinary.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace Depot
{
namespace fs = std::filesystem;

namespace
{
    // Builds a complete demo content tree from one fixed table of products. writeDemoContent walks
    // the table once: a product's files are filled with generated bytes, main products also get an
    // installer, and a logo is written whose path goes into the catalog entry. The catalog grows
    // in memory during that walk and reaches the disk after it, followed by the version histories
    // and download files. Table order matters, since it decides the seeds of the file contents and
    // the image format of each logo. The first failed write ends the run with false and leaves
    // earlier files in place.
    constexpr std::uint64_t KB = 1024, MB = 1024 * 1024;

    struct DemoFile
    {
        std::string path; // below the product folder, starting with the variable's folder
        std::uint64_t size;
    };

    // Filled by position in demoProducts, so the field order is part of the table: swapping two of
    // the three flags would still compile and silently change what the entries mean.
    struct DemoProduct
    {
        std::uint32_t id;
        // Family and category become the keys under "data" in the catalog. A "main" entry has no
        // parent; the others get their family's main product as parent.
        std::string family, category, name, version;
        std::uint32_t colour;
        std::string releaseDate;
        std::vector<DemoFile> files;
        bool installer = false;
        bool free = false;
        bool inDevelopment = false;
        std::vector<std::uint32_t> requirements;
        std::string description;
    };

    // Adding or moving an entry shifts the index and seeds of those after it, so their files
    // change content and their logos may change format.
    std::vector<DemoProduct> demoProducts()
    {
        std::vector<DemoProduct> products;

        products.push_back ({ 1000, "zorvan", "main", "Zorvan", "2.4.1", 0x57c6f6, "2019-03-12",
                              { { "zorvan/Zorvan/Wavetables/Factory Wavetables.bank", 100 * MB },
                                { "zorvan/Zorvan/Samples/Noise Library.bank", 24 * MB },
                                { "zorvan/Zorvan/Presets/Factory/Init.zpreset", 1 * KB },
                                { "zorvan/Zorvan/Presets/Factory/Basses.zpreset", 48 * KB },
                                { "zorvan/Zorvan/Presets/Factory/Leads.zpreset", 36 * KB },
                                { "zorvan/Zorvan/Manual.pdf", 3 * MB } },
                              true, false, false, {}, "The flagship wavetable synthesizer." });

        const char* packs[] = { "Bass_Foundations", "Cinematic_Textures", "Analog_Dreams", "Future_Pop",
                                "Deep_House_Keys", "Modular_Sequences", "Vocal_Atmospheres", "Retro_Leads" };
        const std::uint32_t colours[] = { 0xe0525b, 0x7d5ce0, 0xe0a052, 0x52e0a8, 0x5290e0, 0xc4e052, 0xe052c1, 0x52d6e0 };
        for (std::uint32_t i = 0; i < 8; ++i)
        {
            const std::string name = packs[i];
            const std::string folder = "zorvan/Expansions/" + name + "/";
            // For i = 4 this gives id 1005, Zorvan_Deep_House_Keys, version 1.1.0 (4 % 3 = 1),
            // release date 2020-05-15, 18 MB of samples, 5 MB of wavetables and 80 KB of presets.
            // The ids end at 1008, just below the hand-written 1009, and the month is a zero plus
            // one digit, which holds for at most nine packs.
            products.push_back ({ 1001 + i, "zorvan", "exp", std::string ("Zorvan_") + name, "1." + std::to_string (i % 3) + ".0",
                                  colours[i], "2020-0" + std::to_string (1 + i) + "-15",
                                  { { folder + "Samples.bank", (6 + 3 * i) * MB },
                                    { folder + "Wavetables.bank", (1 + i) * MB },
                                    { folder + "Presets.zpack", (16 + 16 * i) * KB } },
                                  false, false, false, {}, "An expansion pack for Zorvan." });
        }

        products.push_back ({ 1009, "zorvan", "exp", "Zorvan_Free_Essentials", "1.0.0", 0x9aa5b1, "2019-03-12",
                              { { "zorvan/Expansions/Free_Essentials/Presets.zpack", 64 * KB },
                                { "zorvan/Expansions/Free_Essentials/Samples.bank", 2 * MB } },
                              false, true, false, {}, "Free presets for every Zorvan owner." });
        products.push_back ({ 1010, "zorvan", "exp", "Zorvan_Neon_Nights", "1.0.0", 0xff3fa4, "2026-11-20",
                              { { "zorvan/Expansions/Neon_Nights/Samples.bank", 18 * MB },
                                { "zorvan/Expansions/Neon_Nights/Presets.zpack", 96 * KB } },
                              false, false, false, {}, "New: synthwave basses, arps and pads." });
        products.push_back ({ 1011, "zorvan", "exp", "Zorvan_Granular_Lab", "0.9.0", 0x46c28e, "2026-12-01",
                              { { "zorvan/Expansions/Granular_Lab/Samples.bank", 8 * MB } },
                              false, false, true, {}, "In development: granular sound design." });
        // The required 1001 is Bass_Foundations, the first pack of the loop above, so it must be
        // changed too if the packs are reordered.
        products.push_back ({ 1012, "zorvan", "exp", "Zorvan_Bass_Foundations_Extra", "1.0.0", 0xb0424a, "2021-06-01",
                              { { "zorvan/Expansions/Bass_Foundations_Extra/Presets.zpack", 128 * KB } },
                              false, false, false, { 1001 }, "More presets; needs Bass Foundations." });

        products.push_back ({ 2000, "tramor", "main", "Tramor", "1.8.0", 0xf2a93b, "2021-09-01",
                              { { "tramor/Tramor/Oscillators.bank", 40 * MB },
                                { "tramor/Tramor/Presets/Factory.tpreset", 256 * KB },
                                { "tramor/Tramor/Manual.pdf", 2 * MB } },
                              true, false, false, {}, "An analog-modelled polysynth." });
        const char* tramorPacks[] = { "Warm_Pads", "Drum_Machines", "Lofi_Tapes", "Brass_Sections" };
        for (std::uint32_t i = 0; i < 4; ++i)
        {
            const std::string name = tramorPacks[i];
            // Each step takes 0x10 off red and green and leaves blue alone: i = 3 gives 0xf2a93b -
            // 0x303000 = 0xc2793b.
            products.push_back ({ 2001 + i, "tramor", "exp", std::string ("Tramor_") + name, "1.0." + std::to_string (i),
                                  0xf2a93b - 0x101000 * i, "2022-0" + std::to_string (2 + i) + "-10",
                                  { { "tramor/Expansions/" + name + "/Samples.bank", (5 + 4 * i) * MB },
                                    { "tramor/Expansions/" + name + "/Presets.tpack", (8 + 8 * i) * KB } },
                                  false, false, false, {}, "An expansion pack for Tramor." });
        }
        return products;
    }

    // Replaces an existing file. A folder that cannot be created is not reported separately; it
    // shows as a stream that fails to open, and so as false.
    bool writeBytes (const fs::path& file, const std::string& bytes, bool executable = false)
    {
        std::error_code error;
        fs::create_directories (file.parent_path(), error);
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
        // Closing flushes the buffer, so a late error such as a full disk is still part of the
        // state returned below.
        out.close();
        if (executable)
            ::chmod (file.c_str(), 0755);
        return static_cast<bool> (out);
    }

    // Incompressible, deterministic content, written in pieces.
    bool writeContent (const fs::path& file, std::uint64_t size, std::uint64_t seed)
    {
        std::error_code error;
        fs::create_directories (file.parent_path(), error);
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        std::vector<std::uint64_t> piece (128 * 1024);
        // The state carries on from piece to piece, so a large file does not repeat its first
        // megabyte. The same seed and size give the same bytes.
        std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
        for (std::uint64_t written = 0; written < size;)
        {
            for (auto& word : piece)
            {
                state += 0x9e3779b97f4a7c15ull;
                auto z = state;
                z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
                z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
                word = z ^ (z >> 31);
            }
            // The last piece is generated whole but cut to what remains: 1.5 MB is written as 1 MB
            // and then 512 KB. A size of 0 skips the loop and leaves an empty file.
            const auto n = std::min<std::uint64_t> (size - written, piece.size() * 8);
            out.write (reinterpret_cast<const char*> (piece.data()), static_cast<std::streamsize> (n));
            written += n;
        }
        return static_cast<bool> (out);
    }

    // Takes the newest version from the product table, so the page agrees with the catalog:
    // "Zorvan" gives "## 2.4.1" above the fixed 1.0.0 entry. The match is on the display name and
    // case-sensitive; "zorvan" would give a title and nothing else.
    std::string versionHistory (const std::string& familyName, const std::vector<DemoProduct>& products)
    {
        std::string text = "# " + familyName + " Version History\n\n";
        for (const auto& product : products)
            if (product.category == "main" && product.name == familyName)
                text += "## " + product.version + "\n\n- Faster wavetable morphing\n- Fixed clicks when "
                        "switching presets\n\n## 1.0.0\n\n- First release\n";
        return text;
    }
} // namespace

bool writeDemoContent (const fs::path& root, const std::string& size, const std::string& installerStub,
                       const std::string& appVersion)
{
    // Any other value means full sizes, so callers have to reject unknown names themselves.
    const bool small = size == "small";
    const auto products = demoProducts();

    // The JSON library reads a list of pairs that start with a string as an object and other lists
    // as arrays, so the brace nesting decides the type. Empty values carry no such hint, hence the
    // explicit object() and array().
    nlohmann::json catalog = { { "families", { "zorvan", "tramor" } },
                               { "familyNames", { { "zorvan", "Zorvan" }, { "tramor", "Tramor" } } },
                               { "categories", { { "zorvan", { "main", "exp" } }, { "tramor", { "main", "exp" } } } },
                               { "data", nlohmann::json::object() },
                               { "auto-downloads", { { { "URL", "/downloads/zorvan-tags.json" },
                                                       { "NAME", "$zorvan$/factory-tags.json" } } } },
                               { "delete-list", { "$zorvan$/Zorvan/Presets/Factory/Obsolete.zpreset" } },
                               { "rename-list", nlohmann::json::array() } };

    const char* imageFormats[] = { "svg", "png", "jpg", "webp" };
    const auto imageStamp = (long long) std::time (nullptr);
    std::uint64_t seed = 1;
    for (std::size_t index = 0; index < products.size(); ++index)
    {
        const auto& product = products[index];
        // The folder name is the bare decimal id, because the server parses the names below
        // "products" back into ids for its checksums.
        const auto folder = root / "products" / std::to_string (product.id);
        // In the small catalog the 100 MB bank becomes 512 KB, while a 48 KB preset file, 245
        // bytes after the division, is raised to 1 KB.
        for (const auto& file : product.files)
        {
            // The small catalog keeps every file but shrinks it, down to 1 KB.
            const auto bytes = small ? std::max<std::uint64_t> (KB, file.size / 200) : file.size;
            if (! writeContent (folder / file.path, bytes, seed++))
                return false;
        }

        if (product.installer)
        {
            const auto plugin = pluginFile (product.name, product.version);
            // The installer writes the plug-in under this name and refuses one containing a slash,
            // so the family must stay a plain file name.
            const auto installer = packInstaller (installerStub, product.family + ".so", plugin);
            if (! installer || ! writeBytes (folder / "app" / "Installers" / (product.name + " Setup.exe"), *installer, true))
                return false;
        }

        // Image names carry their version after the last "_": the client keeps a cached
        // copy until the number grows, and caches it under the name without it.
        const std::string format = imageFormats[index % 4];
        const auto logo = "/images/" + std::to_string (product.id) + "_logo" + std::to_string (product.id) + "_"
                        + std::to_string (imageStamp) + "." + format;
        const auto image = format == "svg" ? iconSvg (product.colour, product.name.substr (0, 1))
                           : format == "png" ? iconPng (product.colour)
                           : format == "jpg" ? iconJpeg (product.colour)
                                             : iconWebp (product.colour);
        // The leading slash belongs to the URL. Joined with it, the absolute path would replace
        // root instead of extending it.
        if (! writeBytes (root / logo.substr (1), image))
            return false;

        // Exactly fits "#", six hex digits and the terminating zero; the mask keeps the number to
        // six digits.
        char colour[8];
        std::snprintf (colour, sizeof (colour), "#%06x", product.colour & 0xffffffu);
        // Expansions refer to their family's main product by number, so the main entries in
        // demoProducts must keep the ids 1000 and 2000.
        const auto parent = product.category == "main" ? nlohmann::json::array()
                                                       : nlohmann::json::array ({ product.family == "zorvan" ? 1000 : 2000 });
        // The first product of a category creates its array: a missing key yields null, and
        // push_back turns null into an array. PRODUCT_ID is text here, while the ids in
        // requirements and parents are numbers.
        catalog["data"][product.family][product.category].push_back (
            { { "PRODUCT_ID", std::to_string (product.id) },
              { "FAMILY", product.family },
              { "CATEGORY", product.category },
              { "STATUS", product.inDevelopment ? "IN DEVELOPMENT" : "RELEASED" },
              { "DISPLAY_NAME", product.name },
              { "VERSION", product.version },
              { "FREE", product.free },
              { "LOGO", logo },
              { "PRIMARY_COLOR", colour },
              { "MIN_WIN", "" },
              { "DEPOT_REQUIREMENTS", product.requirements },
              { "DEPOT_PARENTS", parent },
              { "DEPOT_LOGO", logo },
              { "DEPOT_SCREENSHOT", logo },
              { "DEPOT_DESCRIPTION", product.description },
              { "LAST_MODIFICATION", "" },
              { "RELEASEDATE", product.releaseDate },
              { "PAYMENT_DATE", product.free ? "0000-00-00" : product.releaseDate } });
    }

    return writeBytes (root / "catalog.json", catalog.dump (4))
           && writeBytes (root / "version" / "zorvan.md", versionHistory ("Zorvan", products))
           && writeBytes (root / "version" / "tramor.md", versionHistory ("Tramor", products))
           && writeBytes (root / "version" / "depot.md", depotVersionHistory())
           && writeBytes (root / "downloads" / "zorvan-tags.json", "{\"tags\": [\"bass\", \"lead\", \"pad\"]}\n")
           && writeBytes (root / "downloads" / "update.json",
                          nlohmann::json ({ { "version", appVersion }, { "file", "Solvi Depot Setup.run" } }).dump (4))
           && writeBytes (root / "downloads" / "Solvi Depot Setup.run",
                          "#!/bin/sh\n# Stand-in for the application's installer: accepts /VERYSILENT and does nothing.\nexit 0\n",
                          true);
}
} // namespace Depot
