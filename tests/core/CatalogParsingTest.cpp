// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CatalogParsing.h"

#include <gtest/gtest.h>

namespace
{
using nlohmann::json;

// Checks how catalogue entries and file lists in JSON become products. entry() supplies a valid
// entry that single tests bend with overrides, and instanceFromEntry() answers null for a refused
// one. File lists take two ways into a product: applied from a parsed document, or read straight
// from the text and then applied, and the last test holds the two against each other. Overrides
// replace or add whole top-level members, so taking one away needs erase().
json entry (json overrides = json::object())
{
    json e = { { "PRODUCT_ID", "1012" }, { "FAMILY", "zorvan" }, { "CATEGORY", "exp" },
               { "DISPLAY_NAME", "Bass_Pack_2" }, { "LAST_MODIFICATION", "2026-11-02 10:00" } };
    e.update (overrides);
    return e;
}

TEST (CatalogEntry, RequiredAndDefaultMembers)
{
    // 3000000000 is above 2147483647, so a requirement read as a signed 32-bit number would come
    // out wrong.
    const auto p = product::instanceFromEntry (entry ({ { "STATUS", "IN DEVELOPMENT" }, { "DEPOT_REQUIREMENTS", { 1000, 3000000000u } } }));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->id, 1012);
    // The literal is split before the 2 because a hex escape takes every hex digit that follows:
    // "\xa02" would be one escape, too large for a char.
    EXPECT_EQ (p->name, juce::String::fromUTF8 ("Bass\xc2\xa0Pack\xc2\xa0" "2")) << "no-break spaces";
    // entry() names no version, so this is the default; the same goes for FREE below.
    EXPECT_EQ (p->version, "0.0.0");
    EXPECT_FALSE (p->free);
    EXPECT_TRUE (p->inDevelopment);
    EXPECT_EQ (p->requirements, (std::vector<juce::uint32> { 1000, 3000000000u }));

    EXPECT_EQ (product::instanceFromEntry (entry ({ { "PRODUCT_ID", "v12" } }))->id, 0) << "atol: no leading digits";
    EXPECT_EQ (product::instanceFromEntry (entry ({ { "PRODUCT_ID", "42abc" } }))->id, 42);
    EXPECT_EQ (product::instanceFromEntry (entry ({ { "PRODUCT_ID", 42 } })), nullptr) << "an id must be text";

    auto missing = entry();
    missing.erase ("LAST_MODIFICATION");
    EXPECT_EQ (product::instanceFromEntry (missing), nullptr);
    // A missing FREE means false, but one of the wrong type refuses the whole entry instead of
    // falling back to the default.
    EXPECT_EQ (product::instanceFromEntry (entry ({ { "FREE", "yes" } })), nullptr);

    // A family name becomes folder and plug-in file names.
    for (const auto* family : { "../../../elsewhere/lib", "~", "~root", "a/b", "a\\b", "$zorvan$", "..", "" })
        EXPECT_EQ (product::instanceFromEntry (entry ({ { "FAMILY", family } })), nullptr) << family;
}

TEST (CatalogEntry, ColourAndPaymentDateRules)
{
    // The result is opaque whatever the text says: the 80 in front of "80112233" gives way to ff.
    // Empty, unreadable and all-zero texts end at the default 0xff505254.
    const std::pair<const char*, juce::uint32> colours[] = {
        { "#1a2b3c", 0xff1a2b3c }, { "", 0xff505254 }, { "80112233", 0xff112233 }, { "00000000", 0xff505254 },
        { "zz", 0xff505254 },
    };
    for (const auto& [textValue, argb] : colours)
        EXPECT_EQ (product::colourFromText (textValue).getARGB(), argb) << textValue;

    EXPECT_EQ (product::instanceFromEntry (entry())->primaryColour.getARGB(), 0xff505254u) << "missing key";

    // "0000-00-00" counts as no payment date, so the release date takes its place.
    const auto fallback = product::instanceFromEntry (entry ({ { "PAYMENT_DATE", "0000-00-00" }, { "RELEASEDATE", "2021-05-04" } }));
    EXPECT_EQ (fallback->paymentDate, "2021-05-04");
    const auto paid = product::instanceFromEntry (entry ({ { "PAYMENT_DATE", "2023-01-01" }, { "RELEASEDATE", "2021-05-04" } }));
    EXPECT_EQ (paid->paymentDate, "2023-01-01");
}

TEST (FileList, AppliesUrlsFilesAndTotalSkippingNksFiles)
{
    product::Instance p;
    const auto list = json::parse (R"({
        "last_modification": "x",
        "urls": { "4000000000": "https://h/c/a", "17": "https://h/c/b" },
        "files": [
            { "NAME": "$zorvan$/Samples/a.wav", "SIZE": 10, "CRC32C": 4000000000, "MTIME": "2024-12-11T22:15:30Z" },
            { "NAME": "$zorvan$/Samples/copy of a.wav", "SIZE": 10, "CRC32C": 4000000000 },
            { "NAME": "$zorvan$/Presets/x.NKSF", "SIZE": 1, "CRC32C": 17 },
            { "NAME": "$nks_system$/y.png", "SIZE": 1, "CRC32C": 17 }
        ],
        "total_length": 22 })");

    // Four files go in and two stay: x.NKSF falls out although its ending is in capitals, and
    // y.png because of the $nks_system$ it starts with.
    ASSERT_TRUE (product::applyFileList (p, list));
    ASSERT_EQ (p.files.size(), 2u);
    EXPECT_EQ (p.files[0].checksum, 4000000000u);
    // Milliseconds since 1970 in UTC: 1733955330 seconds times 1000. The second file has no MTIME
    // and gets 0.
    EXPECT_EQ (p.files[0].modificationTime, 1733955330000);
    EXPECT_EQ (p.files[1].modificationTime, 0);
    EXPECT_EQ (p.downloadUrls.at (p.files[0].checksum), p.downloadUrls.at (p.files[1].checksum)) << "same content, one URL";
    EXPECT_EQ (p.downloadUrls.at (4000000000u), "https://h/c/a");
    // The total is the list's own figure, 10 + 10 + 1 + 1, and still counts the two skipped files;
    // those kept add up to 20.
    EXPECT_EQ (p.totalSize, 22);

    auto broken = list;
    // The first file stays valid and only the second is broken, so a version that filled the
    // product while reading would already have touched it when it failed.
    broken["files"][1]["SIZE"] = "ten";
    EXPECT_FALSE (product::applyFileList (p, broken));
    EXPECT_EQ (p.files.size(), 2u) << "a broken list changes nothing";
}

TEST (FileList, ReadFromTheTextAsTheDocumentIsApplied)
{
    // Each text read straight into a list, and parsed into a document then applied: the
    // same product, or both refused.
    const char* const texts[] = {
        R"({"urls":{"4000000000":"https://h/c/a","17":"https://h/c/b"},"extra":{"deep":[1,{"x":[]}]},
            "files":[{"NAME":"$zorvan$/a.wav","SIZE":10,"CRC32C":4000000000,"MTIME":"2024-12-11T22:15:30Z","MORE":[1,2]},
                     {"NAME":"$zorvan$/b.nksf","SIZE":1,"CRC32C":17},{"SIZE":2.0,"CRC32C":17,"NAME":"$zorvan$/c.wav"}],
            "total_length":13})",
        R"({"files":[],"urls":null})",
        R"({"urls":{"5":"https://h/a?b=\"c\""},"files":[{"NAME":"$zorvan$/\u00e9 \"q\"\\\t\u0001.wav","SIZE":1,"CRC32C":5,
            "X":2.5,"Y":[true,false,null,{},[]],"Z":{"urls":1}}],"total_length":1})",
        R"({"files":[{"NAME":"$zorvan$/a.wav","SIZE":1}]})",              // no checksum
        R"({"files":[{"NAME":7,"SIZE":1,"CRC32C":1}]})",                  // a name that is no text
        R"({"files":[{"NAME":"$zorvan$/a.wav","SIZE":1,"CRC32C":1,"MTIME":null}]})",
        R"({"files":[[]]})",                                              // a file that is no object
        R"({"files":{}})",
        R"({"urls":{"1":2}})",
        R"({"total_length":"22"})",
        R"([{"files":[]}])",                                              // no object
        R"({"files":[}])",                                                // no JSON
    };

    for (const std::string text : texts)
    {
        product::Instance fromDocument, fromText;
        // With exceptions switched off, broken JSON gives a discarded value. That is no object, so
        // the next line counts it as refused without calling applyFileList().
        const auto document = json::parse (text, nullptr, false);
        const auto applied = document.is_object() && product::applyFileList (fromDocument, document);

        auto list = product::readFileList (text.data(), text.size());
        // An assertion, since the code below dereferences the list on the strength of this
        // agreement.
        ASSERT_EQ (list.has_value(), applied) << text;

        // The cached copy, made by the same read: the document without its "urls" (inner
        // members of that name stay), as compact as dump() writes it.
        std::string copy;
        // Asking for the copy must not change the verdict, so the same text is read a second time
        // with it.
        ASSERT_EQ (product::readFileList (text.data(), text.size(), &copy).has_value(), applied) << text;
        if (! list)
        {
            // A refusal may come after part of the text was already copied; nothing of that may
            // remain, or half a list could be cached.
            EXPECT_TRUE (copy.empty()) << text;
            continue;
        }
        auto withoutUrls = document;
        withoutUrls.erase ("urls");
        EXPECT_EQ (json::parse (copy), withoutUrls) << copy;
        EXPECT_EQ (copy.size(), withoutUrls.dump().size()) << copy;
        product::applyFileList (fromText, std::move (*list));

        // Must hold before the loop, which uses one index for both vectors.
        ASSERT_EQ (fromText.files.size(), fromDocument.files.size()) << text;
        for (size_t i = 0; i < fromText.files.size(); ++i)
        {
            const auto &a = fromText.files[i], &b = fromDocument.files[i];
            EXPECT_EQ (a.path, b.path) << text;
            EXPECT_EQ (a.size, b.size) << text;
            EXPECT_EQ (a.checksum, b.checksum) << text;
            EXPECT_EQ (a.modificationTime, b.modificationTime) << text;
        }
        EXPECT_EQ (fromText.downloadUrls, fromDocument.downloadUrls) << text;
        EXPECT_EQ (fromText.totalSize, fromDocument.totalSize) << text;
    }

    // Deeper than any server nests is refused before it is read.
    const auto deep = "{\"x\":" + std::string (100, '[') + std::string (100, ']') + "}";
    // 100 arrays inside an object make 101 levels, and the brackets balance, so this is not a
    // refusal of broken JSON.
    EXPECT_FALSE (product::readFileList (deep.data(), deep.size()));
}
} // namespace
