// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/JobHost.h"
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>
#include "platform/ElevatedFileOperation.h"

/** Moves a family's library folder to another place, with every other job stopped;
    its progress thread counts what has arrived at the destination. */
class MoveContentFolderJob final : public juce::ThreadPoolJob,
                                   private ProductStates,
                                   private ProductRules
{
public:
    /** Stops all other work first. */
    MoveContentFolderJob (JobHost& host, const juce::String& family, const juce::File& destination);
    JobStatus runJob() override;

    /** Files below a folder, symbolic links not followed. */
    static juce::int64 countFiles (const juce::File& folder);

    /** The names below `source` that `destination` already holds as something they could
        not join (a file, or a folder in place of a file), relative to `source`. */
    static juce::StringArray namesInTheWay (const juce::File& source, const juce::File& destination);

    /** The fraction reported while a move runs: never 1 before every file is there. */
    static float progressFraction (juce::int64 arrived, juce::int64 total);

private:
    class ProgressThread;

    JobHost& host;
    const juce::String family;
    const juce::File destination;
    juce::int64 totalFiles = 0;

    JUCE_DECLARE_NON_COPYABLE (MoveContentFolderJob)
};

/** Creates, with one elevation, the content folders the start-up check found missing. */
class VerifyContentFolderJob final : public juce::ThreadPoolJob,
                                     private ProductStates,
                                     private ProductRules
{
public:
    VerifyContentFolderJob (JobHost& host, Solvi::ElevatedFileOperation operation);
    JobStatus runJob() override;

private:
    JobHost& host;
    const Solvi::ElevatedFileOperation operation;

    JUCE_DECLARE_NON_COPYABLE (VerifyContentFolderJob)
};

/** The one deep verification of a family's outdated products after its library folder
    was set up; reports its progress every 250 ms. */
class FirstRunJob final : public juce::ThreadPoolJob,
                          private ProductStates,
                          private juce::Timer
{
public:
    FirstRunJob (JobHost& host, const juce::String& family);
    ~FirstRunJob() override;
    JobStatus runJob() override;

private:
    void timerCallback() override;

    JobHost& host;
    const juce::String family;
    juce::CriticalSection progressLock;
    std::map<int, double> progress;

    JUCE_DECLARE_NON_COPYABLE (FirstRunJob)
};

/** Moves every file below `source` to the same place below `target`. A file that is
    already there with the same bytes is dropped; one that differs keeps its content
    under the first free numbered sibling name. Nothing moves when `target` is `source`
    (or lies in it) under another spelling. Returns the files that could not move. */
int mergeFolderInto (const juce::File& source, const juce::File& target);
