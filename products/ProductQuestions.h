// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <optional>

/** A question put to the user before work on a product starts. The application shows it
    in its dialog; `depot`, which asks nobody, refuses the work without --yes where the
    application would always ask. */
struct ProductQuestion
{
    juce::String title, text;

    /** The button labels as one text split at "|"; the last one goes ahead. */
    juce::String buttons;

    /** True when the setting "/confirmDestructive" cannot switch the question off: the
        warnings about products in development. */
    bool alwaysAsked = false;
};

/** The questions worded once, for the application's dialogs and for `depot`. */
namespace ProductQuestions
{
/** The setting that switches off the questions not marked `alwaysAsked`. */
inline constexpr const char* confirmSetting = "/confirmDestructive";

/** Updating an outdated expansion that is in development; none for any other product. */
std::optional<ProductQuestion> beforeUpdate (const product::Instance& product);

/** Installing a main product while `count` expansions of its family, `bytes` in all, are
    not installed: "Install required" (0) or "Install all" (1). */
ProductQuestion installAll (const product::Instance& mainProduct, int count, juce::int64 bytes);

/** Uninstalling: the warning for a product in development, else the plain question. */
ProductQuestion beforeUninstall (const product::Instance& product);

/** Uninstalling every product of a list at once. */
ProductQuestion beforeUninstallAll (int count);

/** A deep check of an expansion in development, which may repair files; none otherwise. */
std::optional<ProductQuestion> beforeVerify (const product::Instance& product);

/** Stopping the product's queued or running download. */
ProductQuestion beforeCancel (const product::Instance& product);

/** Stopping every download. */
ProductQuestion beforeStopAll();
} // namespace ProductQuestions
