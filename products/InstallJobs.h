// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Sha256.h"
#include "products/JobHost.h"
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>

#include <optional>

/** Runs a downloaded installer silently, one at a time on the installer pool. */
class StartInstallerJob final : public juce::ThreadPoolJob,
                                private ProductStates,
                                private ProductRules
{
public:
    /** `sha256`: the installer's digest from its file list; with one, the file is hashed
        again just before it runs and not run unless it matches, whatever touched it since
        it was downloaded. */
    StartInstallerJob (JobHost& host, int productId, const juce::File& installer,
                       std::optional<Solvi::Sha256::Digest> sha256 = std::nullopt);
    JobStatus runJob() override;

private:
    JobHost& host;
    const int productId;
    const juce::File installer;
    const std::optional<Solvi::Sha256::Digest> expectedSha256;

    JUCE_DECLARE_NON_COPYABLE (StartInstallerJob)
};

/** Uninstalls a product: its content files, the folders they leave empty, its plug-in. */
class DeleteProductJob final : public juce::ThreadPoolJob,
                               private ProductStates,
                               private ProductRules
{
public:
    DeleteProductJob (JobHost& host, int productId);
    JobStatus runJob() override;

private:
    void animate (product::Instance& product);

    JobHost& host;
    const int productId;

    JUCE_DECLARE_NON_COPYABLE (DeleteProductJob)
};

/** Deletes the files the server lists for deletion; silent. */
class DeleteFilesJob final : public juce::ThreadPoolJob,
                             private ProductStates,
                             private ProductRules
{
public:
    DeleteFilesJob (JobHost& host, const juce::StringArray& paths);
    JobStatus runJob() override;

private:
    JobHost& host;
    const juce::StringArray paths;

    JUCE_DECLARE_NON_COPYABLE (DeleteFilesJob)
};

/** Hands a product's cached file list to the manager. */
class UpdateFileListJob final : public juce::ThreadPoolJob,
                                private ProductStates,
                                private ProductRules
{
public:
    UpdateFileListJob (JobHost& host, product::Instance& product, const juce::File& file);
    JobStatus runJob() override;

private:
    JobHost& host;
    product::Instance& product;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (UpdateFileListJob)
};

/** Asks the application to quit, once the general work queued before it has ended. */
class QuitJob final : public juce::ThreadPoolJob,
                      private ProductStates,
                      private ProductRules
{
public:
    QuitJob() : juce::ThreadPoolJob ("QuitJob") {}
    JobStatus runJob() override;
};
