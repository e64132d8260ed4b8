// SPDX-License-Identifier: GPL-3.0-or-later
// Every question the controller asks before work on a product, what each answer does, and
// which questions "/confirmDestructive" switches off.
#include "diagnostics/Logging.h"
#include "gui/CatalogFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace Solvi::test;

/** A loopback port that takes connections and never answers them: work started against it
    stays at its first request until it is stopped. */
struct SilentPort
{
    // Binding with port 0 lets the system pick a free port, and getsockname() then writes the
    // chosen number back into the address, from which the url is built. Nothing here calls
    // accept(): the system completes connections into the backlog of 64, so a client connects and
    // then waits for an answer. If any step fails, the url keeps its default.
    SilentPort()
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (socketFd >= 0 && ::bind (socketFd, (sockaddr*) &address, length) == 0 && ::listen (socketFd, 64) == 0
            && ::getsockname (socketFd, (sockaddr*) &address, &length) == 0)
            url = "https://127.0.0.1:" + juce::String (ntohs (address.sin_port));
    }
    // Bases are destroyed in reverse order, so CatalogTest is gone before the port closes.
    ~SilentPort() { ::close (socketFd); }

    // Default member initialisers run before the constructor body, which therefore finds both the
    // socket and the fallback url in place. SOCK_CLOEXEC keeps the descriptor out of programs
    // started by this process.
    const int socketFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    juce::String url = "https://127.0.0.1:9";
};

// The port comes first among the bases, so that it exists when the manager is built on it.
class ControllerTest : private SilentPort, public CatalogTest
{
protected:
    ControllerTest() : CatalogTest (SilentPort::url) {}

    // GoogleTest builds a new fixture and calls this for each test, so the product states a test
    // sets by hand are set after the catalog is loaded.
    void SetUp() override { loadCatalog(); }

    /** Nothing appears within a moment: the controller acted at once. */
    bool noDialog()
    {
        // A dialog opened through the message loop would appear only once messages run, so looking
        // without pumping could miss it.
        pumpMessagesFor (100);
        return ! dialog().isShown();
    }

    // Used as a bookmark: a test notes the size first and later counts only the lines added after
    // it.
    static size_t logSize() { return Solvi::Logging::getInstance()->getEntries().size(); }

    /** Log lines written since `from` that contain the text. */
    static int logLines (size_t from, const juce::String& text)
    {
        // A copy, so that the loop walks one fixed list even if lines are added meanwhile.
        const auto entries = Solvi::Logging::getInstance()->getEntries();
        int n = 0;
        for (auto i = from; i < entries.size(); ++i)
            n += entries[i].text.contains (text) ? 1 : 0;
        return n;
    }
};

TEST_F (ControllerTest, InstallAllCountsTheMissingReleasedExpansionsOfTheFamilyAndTheirSize)
{
    manager.getProduct (101).inDevelopment = true;           // never offered
    manager.getProduct (102).installState = ProductManager::installed;
    // 103 and 104 remain on offer: 2,500,000 + 1,000,000 bytes make the 3.5 MB and the 2
    // expansions in the question. 101 is left out as in development, 102 as already installed.
    manager.getProduct (103).totalSize = 2500000;
    // 104 (1 MB) counts too; Tramor's expansion belongs to another family.

    const auto logFrom = Solvi::Logging::getInstance()->getEntries().size();
    controller.download (100);
    ASSERT_EQ (shownDialog(), "Install All?");
    // Spelled right for the reader; the log keeps the message exactly as support knows it.
    EXPECT_EQ (dialog().getText(), "Do you want to install all expansions for *Zorvan*?\n\nThis would require an additional "
                                   "*3.5 MB* of space for *2* expansions.");
    EXPECT_EQ (logLines (logFrom, "This would require an additoinal *3.5 MB*"), 1);
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Install required", "Install all" }));

    // Buttons are numbered in the order of their labels, so 0 is "Install required".
    dialog().pressButton (0);
    EXPECT_EQ (manager.getQueueSize(), 1) << "\"Install required\": the main product alone";
    EXPECT_GE (manager.getQueuePosition (100), 0);
    // A negative queue position means that the product is not queued.
    EXPECT_LT (manager.getQueuePosition (103), 0);
}

TEST_F (ControllerTest, InstallAllQueuesTheOfferedExpansionsAndAFamilyWithoutThemAsksNothing)
{
    // No product state was changed here, so all four expansions are on offer: 1 + 4 = 5 entries in
    // the queue.
    controller.download (100);
    ASSERT_EQ (shownDialog(), "Install All?");
    dialog().pressButton (1);
    EXPECT_EQ (manager.getQueueSize(), 5) << "the main product and its four expansions";
    EXPECT_LT (manager.getQueuePosition (201), 0);

    // With its expansion installed, the family of 200 has nothing left to offer.
    manager.getProduct (201).installState = ProductManager::installed;
    controller.download (200);
    EXPECT_TRUE (noDialog()) << "nothing to offer: installed at once";
    EXPECT_GE (manager.getQueuePosition (200), 0);
}

TEST_F (ControllerTest, ProductsInDevelopmentWarnEvenWithConfirmationsOff)
{
    // With ordinary confirmations off, any question that still appears is a development warning.
    // That is why 201, which is not in development, is uninstalled without one.
    settings.set ("/confirmDestructive", false);
    const auto log = logSize();

    struct Case
    {
        // Being in development is not enough for a warning: 102, not installed, downloads without
        // one, and so does the verification of the main product 100.
        int id;
        int installState;
        bool inDevelopment;
        std::function<void()> action;
        const char* expectedTitle; // empty: no question, the work starts at once
        // Tells whether the work began: by queue position, by the verifying state, or, for a
        // removal, by a log line written since the test started.
        std::function<bool()> started;
    };
    const Case cases[] = {
        { 101, ProductManager::outdated, true, [this] { controller.download (101); }, "Update",
          [this] { return manager.getQueuePosition (101) >= 0; } },
        { 102, ProductManager::notInstalled, true, [this] { controller.download (102); }, "",
          [this] { return manager.getQueuePosition (102) >= 0; } },
        { 103, ProductManager::installed, true, [this] { controller.deepVerify (103); }, "Verify",
          [this] { return manager.isVerifying (103); } },
        { 100, ProductManager::installed, true, [this] { controller.deepVerify (100); }, "",
          [this] { return manager.isVerifying (100); } },
        { 104, ProductManager::installed, true, [this] { controller.deleteProduct (104); }, "Uninstall",
          [log] { return logLines (log, "Deleting product: Zorvan Pack 4") > 0; } },
        { 201, ProductManager::installed, false, [this] { controller.deleteProduct (201); }, "",
          [log] { return logLines (log, "Deleting product: Tramor Pads") > 0; } },
    };

    for (const auto& c : cases)
    {
        // Ends what the previous case started, since work against the silent port does not finish
        // by itself.
        manager.stopAll();
        auto& product = manager.getProduct (c.id);
        product.installState = c.installState;
        product.inDevelopment = c.inDevelopment;
        c.action();

        if (juce::String (c.expectedTitle).isEmpty())
        {
            // The start is awaited first and the dialog checked afterwards, so a question that
            // comes late is noticed too.
            EXPECT_TRUE (pumpMessagesUntil (c.started, 2000)) << c.id << " starts without a question";
            EXPECT_TRUE (noDialog()) << c.id;
            continue;
        }

        ASSERT_EQ (shownDialog(), c.expectedTitle) << c.id;
        EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Stop", "I understand" })) << c.id;
        dialog().pressButton (0);
        EXPECT_FALSE (c.started()) << c.id << ": \"Stop\" starts nothing";

        // The same action again: answering "Stop" is not remembered, so the question must come
        // back before the other button can be tried.
        c.action();
        ASSERT_EQ (shownDialog(), c.expectedTitle) << c.id;
        dialog().pressButton (1);
        EXPECT_TRUE (c.started()) << c.id << ": \"I understand\" goes ahead";
    }
}

TEST_F (ControllerTest, UninstallAsksAndKeepKeepsIt)
{
    const auto log = logSize();
    manager.getProduct (104).installState = ProductManager::installed;
    controller.deleteProduct (104);
    ASSERT_EQ (shownDialog(), "Uninstall");
    EXPECT_EQ (dialog().getText(), "Are you sure you want to uninstall \"Zorvan Pack 4\"?");
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Keep", "Uninstall" }));
    dialog().pressButton (0);
    // Checked before the second attempt, so that the single line expected at the end can come only
    // from "Uninstall".
    EXPECT_EQ (logLines (log, "Deleting product: Zorvan Pack 4"), 0);

    controller.deleteProduct (104);
    ASSERT_EQ (shownDialog(), "Uninstall");
    dialog().pressButton (1);
    EXPECT_EQ (logLines (log, "Deleting product: Zorvan Pack 4"), 1);
}

TEST_F (ControllerTest, CancellingADownloadAsksWhileTheSpeedIsSilencedAndIdleWorkStopsAtOnce)
{
    // The state is set by hand, with no transfer behind it, which is enough to bring up the
    // question.
    manager.getProduct (101).jobState = ProductManager::downloading;
    controller.cancelDownload (101);
    ASSERT_EQ (shownDialog(), "Cancel");
    EXPECT_EQ (dialog().getText(), "Stop downloading \"Zorvan Pack 1\"?");
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Continue", "Stop" }));
    EXPECT_TRUE (manager.isStopRequestPending()) << "the speed reads \"-\" while the question is open";
    dialog().pressButton (0);
    EXPECT_FALSE (manager.isStopRequestPending()) << "any answer lowers the request";

    // Nothing downloading (job state 0), or a verification only: no question.
    manager.getProduct (102).jobState = ProductManager::idle;
    controller.cancelDownload (102);
    EXPECT_TRUE (noDialog());

    // A real download, held at its first request by a server that never answers.
    const auto log = logSize();
    // Back to idle, so that the queued state asserted below comes from download() itself.
    manager.getProduct (101).jobState = ProductManager::idle;
    // Goes straight to the manager, past the questions the controller might ask.
    manager.download (101, false);
    ASSERT_EQ (manager.getProduct (101).jobState, ProductManager::queued);
    settings.set ("/confirmDestructive", false);
    controller.cancelDownload (101);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return logLines (log, "Zorvan Pack 1: cancelled") == 1; }, 4000))
        << "stopped at once, long before the server's silence ends it";
    // No extra pumping is needed, as the wait above already ran the message loop.
    EXPECT_FALSE (dialog().isShown()) << "confirmations off: no question";
    EXPECT_FALSE (manager.isStopRequestPending());
    EXPECT_EQ (manager.getProduct (101).jobState, ProductManager::idle);
}

TEST_F (ControllerTest, StopAllAsksAndShiftOnlyTogglesTheRequest)
{
    // With true, each call flips the request and asks nothing: the first raises it, the second
    // lowers it again. The question below therefore starts with the request down.
    controller.stopAllDownloads (true);
    EXPECT_TRUE (manager.isStopRequestPending());
    EXPECT_TRUE (noDialog());
    controller.stopAllDownloads (true);
    EXPECT_FALSE (manager.isStopRequestPending());

    controller.stopAllDownloads (false);
    ASSERT_EQ (shownDialog(), "Cancel");
    EXPECT_EQ (dialog().getText(), "Stop all downloads?");
    EXPECT_TRUE (manager.isStopRequestPending());
    // Confirming lowers the request just as declining does: it marks an open question, not work
    // being stopped.
    dialog().pressButton (1);
    EXPECT_FALSE (manager.isStopRequestPending());
}
} // namespace
