// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "diagnostics/Logging.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "platform/Paths.h"
#include "products/ProductActionTexts.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/Sandbox.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Solvi::test
{
/** Everything the manager says, in the order it arrives on the message thread. */
struct EventRecorder final : ProductManager::Listener
{
    /** Each event also as the action text the window reads. */
    void recordActionTexts (ProductEvents& events)
    {
        actionTexts = std::make_unique<ProductActionTexts> (events, [this] (const juce::String& text) { messages.add (text); });
    }

    void productStateChanged (int id) override { states.push_back (id); }
    void productProgressChanged (int id) override { progressEvents.push_back (id); }
    void queueSizeChanged (int size) override { queueSizes.push_back (size); }
    void errorReported (const juce::String& message) override { errors.add (message); }
    void fileListUpdated (int id) override { fileLists.push_back (id); }
    void taskStateChanged (ProductManager::Task, ProductManager::State state, float progress) override
    {
        tasks.emplace_back ((int) state, progress);
    }

    void clear()
    {
        messages.clear();
        errors.clear();
        states.clear();
        progressEvents.clear();
        queueSizes.clear();
        fileLists.clear();
        tasks.clear();
    }

    bool has (const juce::String& message) const { return messages.contains (message); }
    int count (const juce::String& message) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m == message ? 1 : 0;
        return n;
    }
    int countStartingWith (const juce::String& prefix) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m.startsWith (prefix) ? 1 : 0;
        return n;
    }

    juce::StringArray messages, errors;
    std::vector<int> states, progressEvents, queueSizes, fileLists;
    std::vector<std::pair<int, float>> tasks;
    std::unique_ptr<ProductActionTexts> actionTexts;
};

/** A signed-in session against the reference server, a sandboxed HOME whose families
    keep their library folders in it, and a product manager built from the owned
    products. */
class ProductTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        sandbox = std::make_unique<Sandbox>();

        for (const auto* family : { "Zorvan", "Tramor" })
        {
            JsonFile familySettings (Paths::familySettingsFile (family));
            familySettings.set ("/library_folder", libraryFolder (family).getFullPathName());
            familySettings.set ("/deep_verified", true);
            ASSERT_TRUE (familySettings.save());
            libraryFolder (family).createDirectory();
        }

        login = std::make_unique<ServerLogin> (Paths::appDataFolder(), "depot", server->contentUrl());
        bool signedIn = false;
        login->loginWithCredentials (server->email(), server->password(), {}, [&signedIn] (auto&) { signedIn = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&signedIn] { return signedIn; }, 20000));
        ASSERT_FALSE (login->getCookieHeader().isEmpty());

        startManager();
    }

    void TearDown() override
    {
        stopManager();
        login.reset();
        sandbox.reset();
    }

    void startManager()
    {
        manager = std::make_unique<ProductManager> (*login, settings);
        manager->setShowNotifications (false);
        manager->addListener (&events);
        events.recordActionTexts (manager->getEvents());
        manager->refreshProducts();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("data_loaded") && manager->hasProduct (1000); }, 20000));
    }

    void stopManager()
    {
        if (manager == nullptr)
            return;
        events.actionTexts.reset();
        manager->removeListener (&events);
        manager.reset();
        pumpMessagesFor (50);
        events.clear();
    }

    juce::File libraryFolder (const juce::String& family) const
    {
        return sandbox->home().getChildFile ("Solvi").getChildFile (family + " library");
    }

    /** Loads the products' file lists as the user interface does (through the cache) and
        waits for the quick verification that follows. */
    void loadFileLists (std::initializer_list<int> ids)
    {
        Metadata metadata (*manager, *login);
        for (const auto id : ids)
            if (metadata.requestProductJson (manager->getProduct (id), {}))
                manager->cachedFileListArrived (id);

        // A quick check queues no entry and leaves the job state alone; its job's end is
        // the sign that it no longer writes to the products' files.
        ASSERT_TRUE (pumpMessagesUntil ([this, ids]
                                        {
                                            for (const auto id : ids)
                                            {
                                                const auto& p = manager->getProduct (id);
                                                if (p.files.empty() || p.installState == 0 || p.jobState != 0)
                                                    return false;
                                            }
                                            return manager->hasNoJobs();
                                        },
                                        20000));
    }

    /** Downloads and waits for the download end of every listed product. */
    void downloadAndWait (int id, std::initializer_list<int> ending, int timeoutMs = 60000)
    {
        manager->download (id, false);
        waitForEnds (ending, timeoutMs);
    }

    void waitForEnds (std::initializer_list<int> ids, int timeoutMs = 60000)
    {
        ASSERT_TRUE (pumpMessagesUntil ([this, ids]
                                        {
                                            for (const auto id : ids)
                                                if (events.countStartingWith ("flash:finished:" + juce::String (id))
                                                        + events.countStartingWith ("flash:cancel:" + juce::String (id))
                                                    == 0)
                                                    return false;
                                            return manager->getQueueSize() == 0;
                                        },
                                        timeoutMs));
    }

    /** Checks a product and waits for the check's end: its report of the product's state,
        then no verification queued and no job left. A quick check queues nothing and leaves the job state alone, so
        neither tells that it ran. */
    void verifyAndWait (int id, bool deep, bool autoRepair = false, int timeoutMs = 20000)
    {
        const auto reports = [this, id] { return std::count (events.states.begin(), events.states.end(), id); };
        const auto before = reports();
        manager->verifyProduct (id, deep, autoRepair);
        // A deep check's queue entry goes after its report, on the message thread.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return reports() > before && ! manager->isVerifying (id) && manager->hasNoJobs(); },
                                        timeoutMs))
            << "the check of " << id << " never ended";
    }

    /** Waits until a product has no job and its state update has come through. */
    void waitIdle (int id, int timeoutMs = 20000)
    {
        pumpMessagesFor (20);
        ASSERT_TRUE (pumpMessagesUntil ([this, id] { return manager->getProduct (id).jobState == 0 && manager->getQueueSize() == 0; },
                                        timeoutMs));
        pumpMessagesFor (50);
    }

    /** Log lines written since `fromIndex` that contain `text`. */
    static int countLogLines (size_t fromIndex, const juce::String& text)
    {
        const auto entries = Logging::getInstance()->getEntries();
        int n = 0;
        for (auto i = fromIndex; i < entries.size(); ++i)
            n += entries[i].text.contains (text) ? 1 : 0;
        return n;
    }

    static size_t logSize() { return Logging::getInstance()->getEntries().size(); }

    /** The requests the server has had for the product's files. */
    static int contentRequests (int id)
    {
        int n = 0;
        for (const auto& request : server->requests())
            n += juce::String (request.value ("path", std::string())).startsWith ("/content/" + juce::String (id) + "/") ? 1 : 0;
        return n;
    }

    /** Every file below the sandbox that is not below `folder`, with its size. */
    std::map<juce::String, juce::int64> filesOutside (const juce::File& folder) const
    {
        std::map<juce::String, juce::int64> result;
        for (const auto& entry : juce::RangedDirectoryIterator (sandbox->root(), true, "*", juce::File::findFiles))
            if (! entry.getFile().isAChildOf (folder))
                result[entry.getFile().getFullPathName()] = entry.getFileSize();
        return result;
    }

    std::unique_ptr<Sandbox> sandbox;
    JsonFile settings;
    std::unique_ptr<ServerLogin> login;
    std::unique_ptr<ProductManager> manager;
    EventRecorder events;
};
} // namespace Solvi::test
