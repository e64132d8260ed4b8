// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>

class ContentFolders;
class ProgressReports;

/** Compares a product's files on disk with its file list: quick (size and date) or with
    their content (CRC-32C). Sets each entry's ok flag and local size, removes strays from
    the sample folder and the part files of files that are right. Any thread.

    Files whose content a content check found wrong while size and date looked right are
    remembered: a later quick check (a repair download's) cannot see that, so it calls
    them wrong until they are written again.
*/
class FileCheck
{
public:
    struct Result
    {
        juce::int64 presentBytes = 0;
        int correctFiles = 0;
        int brokenFiles = 0;
    };

    FileCheck (const ContentFolders& folders, ProgressReports& progress);

    /** `quiet`: no progress is told (the product is not installed yet). */
    Result check (product::Instance& product, bool contentCheck, bool quiet, const std::function<bool()>& shouldStop);

    void setContentDamaged (int id, const juce::String& path, bool damaged);
    bool isContentDamaged (int id, const juce::String& path) const;

private:
    const ContentFolders& folders;
    ProgressReports& progress;

    mutable juce::CriticalSection damagedLock;
    std::map<int, std::set<juce::String>> damagedFiles;

    JUCE_DECLARE_NON_COPYABLE (FileCheck)
};
