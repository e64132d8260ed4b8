// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"

/** Runs a downloaded installer silently, one at a time on the installer pool. */
class ProductManager::StartInstallerJob final : public juce::ThreadPoolJob
{
public:
    StartInstallerJob (ProductManager& manager, int productId, const juce::File& installer);
    JobStatus runJob() override;

private:
    ProductManager& manager;
    const int productId;
    const juce::File installer;

    JUCE_DECLARE_NON_COPYABLE (StartInstallerJob)
};

/** Uninstalls a product: its content files, the folders they leave empty, its plug-in. */
class ProductManager::DeleteProductJob final : public juce::ThreadPoolJob
{
public:
    DeleteProductJob (ProductManager& manager, int productId);
    JobStatus runJob() override;

private:
    void animate (product::Instance& product);

    ProductManager& manager;
    const int productId;

    JUCE_DECLARE_NON_COPYABLE (DeleteProductJob)
};

/** Deletes the files the server lists for deletion; silent. */
class ProductManager::DeleteFilesJob final : public juce::ThreadPoolJob
{
public:
    DeleteFilesJob (ProductManager& manager, const juce::StringArray& paths);
    JobStatus runJob() override;

private:
    ProductManager& manager;
    const juce::StringArray paths;

    JUCE_DECLARE_NON_COPYABLE (DeleteFilesJob)
};

/** Hands a product's cached file list to the manager. */
class ProductManager::UpdateFileListJob final : public juce::ThreadPoolJob
{
public:
    UpdateFileListJob (ProductManager& manager, product::Instance& product, const juce::File& file);
    JobStatus runJob() override;

private:
    ProductManager& manager;
    product::Instance& product;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (UpdateFileListJob)
};

/** Asks the application to quit, once the general work queued before it has ended. */
class ProductManager::QuitJob final : public juce::ThreadPoolJob
{
public:
    QuitJob() : juce::ThreadPoolJob ("QuitJob") {}
    JobStatus runJob() override;
};
