// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogParsing.h"

#include "common/PlainName.h"

#include <cstdlib>

namespace product
{
namespace
{
    using Json = nlohmann::json;

    juce::String text (const Json& value)
    {
        const auto& utf8 = value.get_ref<const std::string&>();
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    /** A required string member; throws when it is missing or not a string. */
    juce::String required (const Json& entry, const char* key)
    {
        return text (entry.at (key));
    }

    juce::String optional (const Json& entry, const char* key, const char* fallback = "")
    {
        const auto it = entry.find (key);
        return it != entry.end() ? text (*it) : juce::String (fallback);
    }

    std::vector<juce::uint32> ids (const Json& entry, const char* key)
    {
        std::vector<juce::uint32> result;

        if (const auto it = entry.find (key); it != entry.end())
            for (const auto& element : it->get_ref<const Json::array_t&>())
                result.push_back (element.get<juce::uint32>());

        return result;
    }

    bool isNksFile (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".nksf") || path.contains ("$nks_system$");
    }
} // namespace

juce::Colour colourFromText (const juce::String& value)
{
    juce::uint32 number = 0;

    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            number = (number << 4) | (juce::uint32) digit;
    }

    if (number == 0)
        return juce::Colour::fromRGB (80, 82, 84);

    return juce::Colour (0xff000000u | (number & 0x00ffffffu));
}

bool isPlainFamilyName (const juce::String& family)
{
    return Solvi::isPlainName (family) && ! family.containsChar ('$');
}

std::unique_ptr<Instance> instanceFromEntry (const Json& entry)
{
    try
    {
        auto instance = std::make_unique<Instance>();

        // Read like C's atol: leading digits, 0 when there are none.
        instance->id = (int) std::atol (entry.at ("PRODUCT_ID").get<std::string>().c_str());
        instance->family = required (entry, "FAMILY");
        if (! isPlainFamilyName (instance->family))
            return nullptr;

        instance->category = required (entry, "CATEGORY");

        const auto status = entry.find ("STATUS");
        instance->inDevelopment = status != entry.end() && *status == "IN DEVELOPMENT";

        instance->name = required (entry, "DISPLAY_NAME").replaceCharacter ('_', (juce::juce_wchar) 0x00a0);
        instance->version = optional (entry, "VERSION", "0.0.0");
        instance->free = entry.value ("FREE", false);
        instance->logo = optional (entry, "LOGO");
        instance->primaryColour = colourFromText (optional (entry, "PRIMARY_COLOR"));
        instance->minWindows = optional (entry, "MIN_WIN");
        instance->requirements = ids (entry, "DEPOT_REQUIREMENTS");
        instance->parents = ids (entry, "DEPOT_PARENTS");
        instance->depotLogo = optional (entry, "DEPOT_LOGO");
        instance->depotScreenshot = optional (entry, "DEPOT_SCREENSHOT");
        instance->depotDescription = optional (entry, "DEPOT_DESCRIPTION");
        instance->lastModification = required (entry, "LAST_MODIFICATION");
        instance->releaseDate = optional (entry, "RELEASEDATE");
        instance->paymentDate = optional (entry, "PAYMENT_DATE");

        if (instance->paymentDate.isEmpty() || instance->paymentDate.startsWith ("0000-"))
            instance->paymentDate = instance->releaseDate;

        return instance;
    }
    catch (const nlohmann::json::exception&)
    {
        return nullptr;
    }
}

bool applyFileList (Instance& instance, const Json& fileList)
{
    std::unordered_map<juce::uint32, juce::String> urls;
    std::vector<Filesystem::File> files;
    auto totalSize = instance.totalSize;

    try
    {
        // Sized once: a list of 100,000 files would otherwise grow them a dozen times each.
        if (const auto it = fileList.find ("urls"); it != fileList.end() && it->is_object())
            urls.reserve (it->size());
        if (const auto it = fileList.find ("files"); it != fileList.end() && it->is_array())
            files.reserve (it->size());

        if (const auto it = fileList.find ("urls"); it != fileList.end())
            for (const auto& [checksum, address] : it->items())
                urls[(juce::uint32) std::strtoul (checksum.c_str(), nullptr, 10)] = text (address);

        if (const auto it = fileList.find ("files"); it != fileList.end())
            for (const auto& element : it->get_ref<const Json::array_t&>())
            {
                const auto path = text (element.at ("NAME"));

                if (isNksFile (path))
                    continue;

                Filesystem::File file;
                file.path = path;
                file.size = element.at ("SIZE").get<juce::int64>();
                file.checksum = element.at ("CRC32C").get<juce::uint32>();

                if (const auto mtime = element.find ("MTIME"); mtime != element.end())
                    file.modificationTime = juce::Time::fromISO8601 (text (*mtime)).toMilliseconds();

                files.push_back (std::move (file));
            }

        if (const auto it = fileList.find ("total_length"); it != fileList.end())
            totalSize = it->get<juce::int64>();
    }
    catch (const nlohmann::json::exception&)
    {
        return false;
    }

    instance.downloadUrls = std::move (urls);
    instance.files = std::move (files);
    instance.totalSize = totalSize;
    return true;
}
} // namespace product
