// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogParsing.h"

#include "catalog/CompactJsonCopy.h"

#include "common/PlainName.h"
#include "common/ServerJson.h"

#include <cstdlib>

namespace product
{
namespace
{
    using Json = nlohmann::json;

    // get_ref() converts nothing: it throws a type_error when the value is no string. The parse
    // functions below rely on that throw to refuse wrong types.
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

    // Only an absent member gives the fallback. One that is present with another type, null
    // included, still throws through text(), so the whole entry is refused.
    juce::String optional (const Json& entry, const char* key, const char* fallback = "")
    {
        const auto it = entry.find (key);
        return it != entry.end() ? text (*it) : juce::String (fallback);
    }

    // A missing list is an empty one, but a present member must be an array of numbers, or this
    // throws like the string readers above.
    std::vector<juce::uint32> ids (const Json& entry, const char* key)
    {
        std::vector<juce::uint32> result;

        if (const auto it = entry.find (key); it != entry.end())
            for (const auto& element : it->get_ref<const Json::array_t&>())
                result.push_back (element.get<juce::uint32>());

        return result;
    }

    // Both ways of reading a file list leave these files out, so they never become part of a
    // product. The extension matches in any case, the folder name only as written here.
    bool isNksFile (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".nksf") || path.contains ("$nks_system$");
    }
} // namespace

// Shifts in each hex digit and passes over everything else: "#ff8000" gives 0xff8000, and
// "80ff8000" gives the same colour because the top byte is masked away at the end.
juce::Colour colourFromText (const juce::String& value)
{
    juce::uint32 number = 0;

    for (auto p = value.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            number = (number << 4) | (juce::uint32) digit;
    }

    // The test sees the whole number, before its top byte is dropped: "#000000" turns grey, while
    // "ff000000" is not zero and stays black.
    if (number == 0)
        return juce::Colour::fromRGB (80, 82, 84);

    return juce::Colour (0xff000000u | (number & 0x00ffffffu));
}

bool isPlainFamilyName (const juce::String& family)
{
    return Solvi::isPlainName (family) && ! family.containsChar ('$');
}

// The at(), get() and get_ref() calls throw on a missing or wrongly typed member, and the one
// catch below turns that into nullptr. The half-filled instance is freed by its unique_ptr, so a
// caller gets a complete product or none.
std::unique_ptr<Instance> instanceFromEntry (const Json& entry)
{
    try
    {
        auto instance = std::make_unique<Instance>();

        // Read like C's atol: leading digits, 0 when there are none.
        instance->id = (int) std::atol (entry.at ("PRODUCT_ID").get<std::string>().c_str());
        instance->family = required (entry, "FAMILY");
        // Gives the same answer as a malformed entry, so the caller cannot tell the two apart.
        if (! isPlainFamilyName (instance->family))
            return nullptr;

        instance->category = required (entry, "CATEGORY");

        const auto status = entry.find ("STATUS");
        // Compared as JSON values, so a STATUS of another type is merely unequal and does not
        // refuse the entry, unlike the members read through optional().
        instance->inDevelopment = status != entry.end() && *status == "IN DEVELOPMENT";

        // Underscores become no-break spaces (U+00A0), so the name shows as words but is not
        // broken across lines. Code that compares it with text using ordinary spaces will find no
        // match.
        instance->name = required (entry, "DISPLAY_NAME").replaceCharacter ('_', (juce::juce_wchar) 0x00a0);
        instance->version = optional (entry, "VERSION", "0.0.0");
        // value() gives the default only for an absent member; a FREE that is no boolean throws
        // and refuses the entry.
        instance->free = entry.value ("FREE", false);
        instance->logo = optional (entry, "LOGO");
        // An absent colour arrives as an empty text, which has no digits and so ends as the grey
        // of colourFromText().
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

        // A missing payment date, or a zero one such as "0000-00-00", falls back to the release
        // date. That must have been read by now, and may itself be empty.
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
    // Everything is collected in locals and moved into the product only after the last element has
    // been read, which is what keeps the product unchanged on failure.
    std::unordered_map<juce::uint32, juce::String> urls;
    std::vector<Filesystem::File> files;
    // Starts from the product's present size, so a list without "total_length" keeps it.
    auto totalSize = instance.totalSize;

    try
    {
        // Sized once: a list of 100,000 files would otherwise grow them a dozen times each.
        if (const auto it = fileList.find ("urls"); it != fileList.end() && it->is_object())
            urls.reserve (it->size());
        // The type test guards only the reservation. A "files" of another type is refused by
        // get_ref() in the loop further down.
        if (const auto it = fileList.find ("files"); it != fileList.end() && it->is_array())
            files.reserve (it->size());

        // The keys are checksums in decimal text, so "255" becomes 255, the number a file's CRC32C
        // is compared with. A key without leading digits becomes 0.
        if (const auto it = fileList.find ("urls"); it != fileList.end())
            for (const auto& [checksum, address] : it->items())
                urls[(juce::uint32) std::strtoul (checksum.c_str(), nullptr, 10)] = text (address);

        if (const auto it = fileList.find ("files"); it != fileList.end())
            for (const auto& element : it->get_ref<const Json::array_t&>())
            {
                const auto path = text (element.at ("NAME"));

                // Comes before SIZE and CRC32C are read, so an NKS entry is passed over here even
                // when it lacks them.
                if (isNksFile (path))
                    continue;

                Filesystem::File file;
                file.path = path;
                file.size = element.at ("SIZE").get<juce::int64>();
                file.checksum = element.at ("CRC32C").get<juce::uint32>();

                // Optional: without it the file keeps its default time. The ISO 8601 text becomes
                // milliseconds since the epoch, and one that cannot be read becomes 0.
                if (const auto mtime = element.find ("MTIME"); mtime != element.end())
                    file.modificationTime = juce::Time::fromISO8601 (text (*mtime)).toMilliseconds();

                // A digest that is not 64 hex digits is refused like any other wrong type.
                if (const auto sha = element.find ("SHA256"); sha != element.end())
                {
                    file.sha256 = Solvi::Sha256::fromHex (sha->get_ref<const std::string&>());
                    if (! file.sha256)
                        return false;
                }

                files.push_back (std::move (file));
            }

        if (const auto it = fileList.find ("total_length"); it != fileList.end())
            totalSize = it->get<juce::int64>();
    }
    catch (const nlohmann::json::exception&)
    {
        return false;
    }

    // Nothing from here on reads JSON, so no wrong type can interrupt the three assignments
    // halfway.
    instance.downloadUrls = std::move (urls);
    instance.files = std::move (files);
    instance.totalSize = totalSize;
    return true;
}

//==============================================================================
namespace
{
    /** Follows the parser's events through a file-list document, keeping only what
        applyFileList() reads; returning false ends the parse as refused. */
    class FileListReader final : public nlohmann::json_sax<Json>
    {
    public:
        // Filled while the parse runs, so it is complete only once sax_parse() has returned true.
        FileList list;

        bool null() override { return scalar (Scalar::null); }
        // A boolean counts as the number 1 or 0, as it does for nlohmann's get<juce::uint32>().
        bool boolean (bool value) override { return number (value ? 1 : 0, value ? 1u : 0u); }
        // Each number is handed on in signed and unsigned form, because which one is wanted
        // depends on the member: sizes are read signed, checksums unsigned.
        bool number_integer (number_integer_t value) override { return number (value, (std::uint64_t) value); }
        bool number_unsigned (number_unsigned_t value) override { return number ((std::int64_t) value, value); }
        // A fraction loses its decimals: 12.9 is taken as 12 in both forms.
        bool number_float (number_float_t value, const string_t&) override { return number ((std::int64_t) value, (std::uint64_t) value); }
        bool binary (binary_t&) override { return false; }

        bool string (string_t& value) override
        {
            // The string belongs to the parser and is good only during this event, so scalar()
            // must copy what it needs before returning.
            text = &value;
            return scalar (Scalar::text);
        }

        bool start_object (std::size_t) override { return open (true); }
        bool start_array (std::size_t) override { return open (false); }
        bool end_object() override { return close(); }
        bool end_array() override { return close(); }

        // A key only notes what the next value is for; scalar() or open() then acts on it. What a
        // name means depends on the place: "SIZE" counts inside a file entry but is an unknown
        // member at the top.
        bool key (string_t& name) override
        {
            if (skipped > 0)
                return true;
            // Any other name becomes Member::other, whose value is passed over with all it
            // contains.
            if (place == Place::top)
                member = name == "files" ? Member::files : name == "urls" ? Member::urls : name == "total_length" ? Member::totalLength : Member::other;
            else if (place == Place::entry)
                member = name == "NAME" ? Member::name : name == "SIZE" ? Member::size : name == "CRC32C" ? Member::checksum : name == "MTIME" ? Member::date : name == "SHA256" ? Member::sha256 : Member::other;
            else
                urlKey = (juce::uint32) std::strtoul (name.c_str(), nullptr, 10);
            return true;
        }

        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    private:
        // Booleans come as Scalar::number, through number().
        enum class Scalar { null, number, text };
        // A document moves from outside to top, from there into files or urls and back, and ends
        // in done. Within files, the place switches to entry and back for each file.
        enum class Place { outside, top, files, entry, urls, done };
        enum class Member { other, files, urls, totalLength, name, size, checksum, date, sha256 };

        /** A value that is no object or array. */
        bool scalar (Scalar kind)
        {
            // A scalar inside an ignored object or array means nothing here, whatever the last key
            // was.
            if (skipped > 0)
                return true;

            switch (place)
            {
                case Place::top:
                    // A null "urls" passes as an empty one, because looping over a null in
                    // applyFileList() finds nothing either. A null "files" is refused in both.
                    if (member == Member::files || (member == Member::urls && kind != Scalar::null))
                        return false;
                    if (member == Member::totalLength)
                    {
                        if (kind != Scalar::number)
                            return false;
                        list.totalLength = signedNumber;
                    }
                    return true;

                case Place::entry:
                    switch (member)
                    {
                        case Member::name:
                            if (kind != Scalar::text)
                                return false;
                            file.path = juce::String::fromUTF8 (text->data(), (int) text->size());
                            hasName = true;
                            return true;
                        // number() has just stored the value. For any other kind signedNumber is
                        // left over from an earlier event, which does no harm because returning
                        // false ends the parse.
                        case Member::size:
                            file.size = signedNumber;
                            hasSize = true;
                            return kind == Scalar::number;
                        case Member::checksum:
                            // Keeps the low 32 bits, the width of the keys in list.urls.
                            file.checksum = (juce::uint32) unsignedNumber;
                            hasChecksum = true;
                            return kind == Scalar::number;
                        case Member::date:
                            if (kind != Scalar::text)
                                return false;
                            file.modificationTime = juce::Time::fromISO8601 (juce::String::fromUTF8 (text->data(), (int) text->size())).toMilliseconds();
                            return true;
                        case Member::sha256:
                            // A SHA256 that is present must be a text fromHex() accepts; null is
                            // refused as well. Leaving the member out is allowed and leaves the
                            // digest empty.
                            file.sha256 = kind == Scalar::text ? Solvi::Sha256::fromHex (*text) : std::nullopt;
                            return file.sha256.has_value();
                        case Member::other:
                        // key() never chooses these three inside an entry; they are listed so that
                        // the switch covers every enumerator.
                        case Member::files:
                        case Member::urls:
                        case Member::totalLength:
                            return true;
                    }
                    return true;

                case Place::urls:
                    if (kind != Scalar::text)
                        return false;
                    // When a checksum comes twice, the later address replaces the earlier one.
                    list.urls[urlKey] = juce::String::fromUTF8 (text->data(), (int) text->size());
                    return true;

                case Place::outside:
                case Place::files:
                case Place::done:
                    return false; // a document that is no object, or a file that is no object
            }
            return false;
        }

        // Both forms must be stored before scalar() runs, since it reads them from the fields.
        bool number (std::int64_t asSigned, std::uint64_t asUnsigned)
        {
            signedNumber = asSigned;
            unsignedNumber = asUnsigned;
            return scalar (Scalar::number);
        }

        bool open (bool object)
        {
            // Counted before the skip test, so deep nesting inside an ignored member is refused
            // too.
            if (++depth > Solvi::maximumJsonDepth)
                return false;
            if (skipped > 0)
            {
                // Counts the levels open inside an ignored value. For "extra": {"a": [1]} the
                // object sets 1 and the array makes it 2; the two closes bring it back to 0, and
                // reading goes on with the next key.
                ++skipped;
                return true;
            }

            switch (place)
            {
                case Place::outside:
                    // Returning `object` refuses a document whose outermost value is an array.
                    place = Place::top;
                    return object;
                case Place::top:
                    if (member == Member::files && ! object)
                    {
                        // A repeated "files" starts over, so the last array counts, as in a parsed
                        // document.
                        list.files.clear();
                        place = Place::files;
                        return true;
                    }
                    if (member == Member::urls && object)
                    {
                        list.urls.clear();
                        place = Place::urls;
                        return true;
                    }
                    // What is left here is a known member in the wrong shape: "files" as an
                    // object, "urls" as an array, or "total_length" as either.
                    if (member != Member::other)
                        return false;
                    skipped = 1;
                    return true;
                case Place::files:
                    if (! object)
                        return false;
                    // The last entry was moved from or dropped. Without this reset its MTIME or
                    // SHA256 could carry over to a file that has none, and the flags would hide a
                    // missing member.
                    file = {};
                    hasName = hasSize = hasChecksum = false;
                    place = Place::entry;
                    return true;
                case Place::entry:
                    // All the known members of an entry are scalars, so only an unknown one may
                    // hold an object or array.
                    if (member != Member::other)
                        return false;
                    skipped = 1;
                    return true;
                case Place::urls:
                case Place::done:
                    return false;
            }
            return false;
        }

        // Mirrors open(): the levels of an ignored value are counted down first, and only a close
        // outside of one changes the place.
        bool close()
        {
            --depth;
            if (skipped > 0)
            {
                --skipped;
                return true;
            }

            switch (place)
            {
                case Place::top:
                    place = Place::done;
                    return true;
                case Place::files:
                case Place::urls:
                    place = Place::top;
                    member = Member::other;
                    return true;
                case Place::entry:
                    place = Place::files;
                    // Checked for every entry before the NKS test below, so here an NKS entry
                    // needs its three members too.
                    if (! (hasName && hasSize && hasChecksum))
                        return false;
                    if (! isNksFile (file.path))
                        list.files.push_back (std::move (file));
                    return true;
                case Place::outside:
                case Place::done:
                    return false;
            }
            return false;
        }

        Place place = Place::outside;
        // Which member the coming value belongs to, set by the last key outside an ignored value.
        Member member = Member::other;
        // `depth` counts every open object and array, `skipped` only those within an ignored
        // value; 0 means events are being read.
        int depth = 0, skipped = 0;
        std::int64_t signedNumber = 0;
        std::uint64_t unsignedNumber = 0;
        // Points into the parser during a string event and is stale afterwards; read it only when
        // the kind is Scalar::text.
        const string_t* text = nullptr;
        // The checksum whose address comes next, while in "urls".
        juce::uint32 urlKey = 0;
        Filesystem::File file;
        bool hasName = false, hasSize = false, hasChecksum = false;
    };

    /** Hands every event to the reader and to a copy; the reader alone decides. */
    class ReadingAndCopying final : public nlohmann::json_sax<Json>
    {
    public:
        // Holds references only, so the reader and the copy must outlive the parse.
        ReadingAndCopying (FileListReader& r, CompactJsonCopy& c) : reader (r), copy (c) {}

        // The copy goes first and answers true to each event passed to it, so && always reaches
        // the reader and gives its verdict. When the reader refuses, the copy already holds that
        // event, and readFileList() clears it.
        bool null() override { return copy.null() && reader.null(); }
        bool boolean (bool v) override { return copy.boolean (v) && reader.boolean (v); }
        bool number_integer (number_integer_t v) override { return copy.number_integer (v) && reader.number_integer (v); }
        bool number_unsigned (number_unsigned_t v) override { return copy.number_unsigned (v) && reader.number_unsigned (v); }
        bool number_float (number_float_t v, const string_t& s) override { return copy.number_float (v, s) && reader.number_float (v, s); }
        bool string (string_t& v) override { return copy.string (v) && reader.string (v); }
        bool binary (binary_t& v) override { return reader.binary (v); }
        bool start_object (std::size_t n) override { return copy.start_object (n) && reader.start_object (n); }
        bool start_array (std::size_t n) override { return copy.start_array (n) && reader.start_array (n); }
        bool end_object() override { return copy.end_object() && reader.end_object(); }
        bool end_array() override { return copy.end_array() && reader.end_array(); }
        bool key (string_t& name) override { return copy.key (name) && reader.key (name); }
        bool parse_error (std::size_t at, const std::string& token, const nlohmann::detail::exception& e) override
        {
            return reader.parse_error (at, token, e);
        }

    private:
        FileListReader& reader;
        CompactJsonCopy& copy;
    };
} // namespace

// `text` must not point into `withoutUrls`, which is emptied before the parse begins.
std::optional<FileList> readFileList (const char* text, std::size_t size, std::string* withoutUrls)
{
    FileListReader reader;

    if (withoutUrls == nullptr)
    {
        // False for malformed text as well as for an event the reader refused, so both end as no
        // list.
        if (! Json::sax_parse (text, text + size, &reader))
            return std::nullopt;
        // A member of a local object is not moved on its own, so without std::move the whole list
        // would be copied.
        return std::move (reader.list);
    }

    // The copy is never longer than the text, and taking that room at once spares the
    // reallocations of a growing string, which for a moment hold it twice.
    withoutUrls->clear();
    withoutUrls->reserve (size);
    // Only the outermost "urls" is left out of the copy; the reader still receives it, so the
    // returned list has its addresses.
    CompactJsonCopy copy (*withoutUrls, "urls");
    ReadingAndCopying both (reader, copy);
    if (! Json::sax_parse (text, text + size, &both))
    {
        // The copy was written as the parse went along and is cut off where it stopped; cleared,
        // it cannot be taken for a whole document.
        withoutUrls->clear();
        return std::nullopt;
    }
    return std::move (reader.list);
}

// Needs no check and cannot fail, because readFileList() gives a list only when every element was
// right. Addresses and files are replaced even by empty ones, while the size stays when the
// document named none.
void applyFileList (Instance& instance, FileList&& list)
{
    instance.downloadUrls = std::move (list.urls);
    instance.files = std::move (list.files);
    if (list.totalLength)
        instance.totalSize = *list.totalLength;
}
} // namespace product
