// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductQuestions.h"

#include "common/ByteFormat.h"

namespace ProductQuestions
{
namespace
{
// The label that goes ahead must come last, because ProductQuestion::buttons gives the last one
// that meaning; swapped, " Stop " would start the work.
constexpr const char* understandButtons = " Stop | I understand ";

bool isExpansionInDevelopment (const product::Instance& product)
{
    // Any category other than "main" counts as an expansion here, whereas
    // ProductSet::missingExpansions accepts "exp" alone.
    return product.inDevelopment && product.category != "main";
}
} // namespace

std::optional<ProductQuestion> beforeUpdate (const product::Instance& product)
{
    // Both conditions must hold for a question; std::nullopt tells the caller that there is
    // nothing to ask, not that the update is refused.
    if (! isExpansionInDevelopment (product) || product.installState != 4)
        return std::nullopt;

    return ProductQuestion { "Update",
                             product.name.quoted() + " is in development. Are you sure you want to update? "
                                                     "This may overwrite files you are working on.",
                             understandButtons, true };
}

ProductQuestion installAll (const product::Instance& mainProduct, int count, juce::int64 bytes)
{
    // Both labels start an install, so the answer is a choice of scope rather than a yes or no.
    // That is why confirmSetting cannot skip it, although no product in development is involved.
    return { "Install All?",
             "Do you want to install all expansions for *" + mainProduct.name + "*?\n\nThis would require an additoinal *"
                 + Solvi::formatBytes (bytes, 1000, 1, true) + "* of space for *" + juce::String (count) + "* expansions.",
             "Install required|Install all", true };
}

ProductQuestion beforeUninstall (const product::Instance& product)
{
    // The flag alone decides, so a main product in development gets this warning too, while
    // beforeUpdate and beforeVerify ask nothing for it.
    if (product.inDevelopment)
        return { "Uninstall",
                 "This product is under development. Are you sure you want to uninstall " + product.name.quoted()
                     + "? This will delete files you are working on.",
                 understandButtons, true };

    return { "Uninstall", "Are you sure you want to uninstall " + product.name.quoted() + "?", " Keep | Uninstall ", false };
}

ProductQuestion beforeUninstallAll (int count)
{
    return { "Uninstall", "Are you sure you want to uninstall all " + juce::String (count) + " expansions shown?",
             " Keep | Uninstall ", false };
}

std::optional<ProductQuestion> beforeVerify (const product::Instance& product)
{
    // Unlike beforeUpdate, this does not look at installState: a repair may overwrite files
    // whatever state the product is in.
    if (! isExpansionInDevelopment (product))
        return std::nullopt;

    return ProductQuestion { "Verify",
                             product.name.quoted() + " is in development. Are you sure you want to verify? "
                                                     "This may overwrite files you are working on.",
                             understandButtons, true };
}

ProductQuestion beforeCancel (const product::Instance& product)
{
    // " Stop " is the label that goes ahead here, the opposite of its role in understandButtons,
    // so it stands last.
    return { "Cancel", "Stop downloading " + product.name.quoted() + "?", " Continue | Stop ", false };
}

ProductQuestion beforeStopAll()
{
    return { "Cancel", "Stop all downloads?", " Continue | Stop ", false };
}
} // namespace ProductQuestions
